// Writes progressive JPEGs with libjpeg under full control of the scan script, restart interval,
// sampling factors and colour space, for the DC reader's fixtures and tests.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace quenmoor::imaging::testing {

struct Scan {
  int components[4];
  int count;
  int ss, se, ah, al;
};

struct ProgressiveLayout {
  std::uint32_t width = 203, height = 131;
  J_COLOR_SPACE colour =
      JCS_YCbCr;                 // as stored: JCS_GRAYSCALE, JCS_YCbCr, JCS_RGB, JCS_CMYK, JCS_YCCK
  int hY = 2, vY = 2;            // luma (first component) sampling; the others are 1 x 1
  unsigned restartInterval = 0;  // in MCUs
  std::vector<Scan> scans;       // empty: libjpeg's own progression
  bool progressive = true;
  int quality = 90;
  int noise = 0;  // amplitude of grain over the picture, for many non-zero high terms
};

inline std::vector<std::uint8_t> WriteProgressive(const ProgressiveLayout& layout) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  const bool grey = layout.colour == JCS_GRAYSCALE;
  const bool four = layout.colour == JCS_CMYK || layout.colour == JCS_YCCK;
  const int components = grey ? 1 : four ? 4 : 3;
  cinfo.image_width = layout.width;
  cinfo.image_height = layout.height;
  cinfo.input_components = components;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : four ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, layout.colour);
  jpeg_set_quality(&cinfo, layout.quality, TRUE);
  cinfo.comp_info[0].h_samp_factor = layout.hY;
  cinfo.comp_info[0].v_samp_factor = layout.vY;
  for (int i = 1; i < components; ++i)
    cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  if (layout.colour == JCS_CMYK || layout.colour == JCS_YCCK) {
    // K at full resolution like luma, as Photoshop writes it.
    cinfo.comp_info[3].h_samp_factor = layout.hY;
    cinfo.comp_info[3].v_samp_factor = layout.vY;
  }
  cinfo.restart_interval = layout.restartInterval;
  std::vector<jpeg_scan_info> script;
  if (layout.progressive || !layout.scans.empty()) {  // a sequential file may have a script too
    if (layout.scans.empty()) {
      jpeg_simple_progression(&cinfo);
    } else {
      for (const Scan& s : layout.scans) {
        jpeg_scan_info info{};
        info.comps_in_scan = s.count;
        for (int i = 0; i < s.count; ++i) info.component_index[i] = s.components[i];
        info.Ss = s.ss, info.Se = s.se, info.Ah = s.ah, info.Al = s.al;
        script.push_back(info);
      }
      cinfo.scan_info = script.data();
      cinfo.num_scans = static_cast<int>(script.size());
    }
  }
  jpeg_start_compress(&cinfo, TRUE);
  // A smooth, colourful picture (gradients and slow waves), as photographs are at 1/8 scale.
  std::vector<double> u(layout.width), sinU(layout.width), cosU(layout.width), cos5U(layout.width);
  for (std::uint32_t x = 0; x < layout.width; ++x) {
    u[x] = static_cast<double>(x) / layout.width;
    sinU[x] = std::sin(4 * u[x]), cosU[x] = std::cos(4 * u[x]), cos5U[x] = std::cos(5 * u[x]);
  }
  const auto clip = [](double v) {
    return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
  };
  std::vector<std::uint8_t> row(std::size_t{layout.width} * static_cast<std::size_t>(components));
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint32_t y = cinfo.next_scanline;
    const double v = static_cast<double>(y) / layout.height;
    const double sin7V = std::sin(7 * v), sinV = std::sin(4 * v), cosV = std::cos(4 * v);
    std::uint8_t* p = row.data();
    for (std::uint32_t x = 0; x < layout.width; ++x) {
      const double values[4] = {40 + 180 * u[x] + 25 * sin7V, 30 + 190 * v + 20 * cos5U[x],
                                128 + 100 * (sinU[x] * cosV + cosU[x] * sinV), 20 + 60 * u[x] * v};
      for (int c = 0; c < components; ++c) {
        double grain = 0;
        if (layout.noise != 0) {
          std::uint32_t h =
              (x * 73856093u) ^ (y * 19349663u) ^ (static_cast<std::uint32_t>(c) * 83492791u);
          h = (h ^ (h >> 13)) * 0x5bd1e995u;
          grain = static_cast<double>(static_cast<int>(h >> 24) - 128) * layout.noise / 128.0;
        }
        *p++ = clip(values[c] + grain);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace quenmoor::imaging::testing
