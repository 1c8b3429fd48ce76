// Memory bounds of the TIFF and PNG readers: pictures whose strips or interlacing would make a
// reader hold the whole picture more than once load within 256 MiB above the process, and
// headers that claim huge strips over a little data fail without taking the memory they claim.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/imaging/ximage.h"
#include "tests/imaging/child_limit.h"
#include "tests/imaging/encode.h"
#include "tests/imaging/store.h"

namespace quenmoor::imaging {
namespace {

using testing::Bytes;
using testing::InChildWithin;

// Deflates what `row` gives for rows 0 to count - 1 as one zlib stream.
Bytes Deflated(std::uint32_t count, const std::function<const Bytes&(std::uint32_t)>& row) {
  z_stream z{};
  deflateInit(&z, 1);
  Bytes out;
  std::vector<unsigned char> chunk(1 << 16);
  const auto pump = [&](int flush) {
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.insert(out.end(), chunk.begin(), chunk.end() - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const Bytes& r = row(i);
    z.next_in = const_cast<unsigned char*>(r.data());
    z.avail_in = static_cast<uInt>(r.size());
    pump(Z_NO_FLUSH);
  }
  pump(Z_FINISH);
  deflateEnd(&z);
  return out;
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  const auto be32 = [&](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  be32(static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  be32(static_cast<std::uint32_t>(crc));
}

// An interlaced RGB PNG of one colour, written pass by pass.
Bytes InterlacedSolidPng(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b) {
  std::vector<std::pair<int, std::uint32_t>> rows;  // (pass, row in pass)
  for (int pass = 0; pass < 7; ++pass) {
    if (PNG_PASS_COLS(width, pass) == 0) continue;
    for (std::uint32_t j = 0; j < PNG_PASS_ROWS(height, pass); ++j) rows.emplace_back(pass, j);
  }
  Bytes line;
  const Bytes idat =
      Deflated(static_cast<std::uint32_t>(rows.size()), [&](std::uint32_t i) -> const Bytes& {
        const std::uint32_t cols = PNG_PASS_COLS(width, rows[i].first);
        if (line.size() != 1 + std::size_t{cols} * 3) {
          line.assign(1 + std::size_t{cols} * 3, 0);
          for (std::uint32_t x = 0; x < cols; ++x) {
            line[1 + x * 3] = r, line[2 + x * 3] = g, line[3 + x * 3] = b;
          }
        }
        return line;
      });
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr(13, 0);
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  ihdr[8] = 8, ihdr[9] = 2, ihdr[12] = 1;  // 8 bits, RGB, Adam7
  PutChunk(png, "IHDR", ihdr);
  PutChunk(png, "IDAT", idat);
  PutChunk(png, "IEND", {});
  return png;
}

// A TIFF whose picture is one deflated strip of `samples` x `bits` per pixel, every pixel
// `pixel`; the strip cut to `keep` bytes when `keep` is not 0.
Bytes OneStripTiff(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                   std::uint16_t bits, std::uint16_t photometric, const Bytes& pixel,
                   std::size_t keep = 0) {
  Bytes row;
  for (std::uint32_t x = 0; x < width; ++x) row.insert(row.end(), pixel.begin(), pixel.end());
  Bytes strip = Deflated(height, [&](std::uint32_t) -> const Bytes& { return row; });
  if (keep != 0) strip.resize(keep);
  return testing::WriteTiff([&](TIFF* tif) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (samples == 4 && photometric == PHOTOMETRIC_RGB) {
      const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFWriteRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  });
}

// At full resolution an interlaced PNG's odd rows come whole in its last pass: only the even rows
// wait for the passes to complete, beside the store that keeps every pixel (32 MP: 128 MiB of
// store and 64 MiB of even rows, within 224 MiB; holding every row as well takes 256 MiB).
TEST(MemoryBounds, AFullSizeInterlacedPngHoldsOnlyItsEvenRows) {
  const Bytes png = InterlacedSolidPng(8192, 4096, 10, 120, 230);
  ASSERT_LT(png.size(), 2u << 20);
  EXPECT_TRUE(InChildWithin(224, [&] {
    CxImage image;
    if (!image.LoadFromMemory(png, kTypePng, 0)) return false;
    return image.PixelWidth() == 8192 && image.PixelHeight() == 4096 &&
           image.Store().Width() == 8192 &&
           testing::PixelAt(image.Store(), 8191, 4094) == testing::Argb(255, 10, 120, 230) &&
           testing::PixelAt(image.Store(), 77, 4095) == testing::Argb(255, 10, 120, 230);
  }));
  // A small interlaced picture at full size is the same picture as its plain twin.
  const testing::Picture p = testing::Gradient(37, 29);
  CxImage interlaced, plain;
  ASSERT_TRUE(interlaced.LoadFromMemory(testing::EncodePng(p, {6, 8, true}), kTypePng, 0));
  ASSERT_TRUE(plain.LoadFromMemory(testing::EncodePng(p, {6, 8, false}), kTypePng, 0));
  for (int y = 0; y < 29; ++y) {
    for (int x = 0; x < 37; ++x) {
      ASSERT_EQ(testing::PixelAt(interlaced.Store(), x, y), testing::PixelAt(plain.Store(), x, y))
          << x << ", " << y;
    }
  }
}

// One strip of 256 MiB (4096 x 8192, 16-bit RGBA) in about a megabyte of deflate data: it loads
// within the bound, read a row at a time; cut to 300 bytes, it fails by its data, not by memory.
TEST(MemoryBounds, AHugeTiffStripCostsOnlyWhatTheFileSupplies) {
  const Bytes pixel = {0x00, 0x40, 0x00, 0x80, 0x00, 0xC0, 0xFF, 0xFF};  // 16-bit, little-endian
  const Bytes whole = OneStripTiff(4096, 8192, 4, 16, PHOTOMETRIC_RGB, pixel);
  const Bytes cut = OneStripTiff(4096, 8192, 4, 16, PHOTOMETRIC_RGB, pixel, 300);
  ASSERT_LT(whole.size(), 4u << 20);
  EXPECT_TRUE(InChildWithin(256, [&] {
    CxImage image;
    if (!image.LoadFromMemory(whole, kTypeTiff, 700)) return false;
    return image.PixelWidth() == 4096 && image.PixelHeight() == 8192 &&
           testing::PixelAt(image.Store(), 100, 300) == testing::Argb(255, 64, 128, 191);
  }));
  EXPECT_TRUE(InChildWithin(256, [&] {
    CxImage image;
    return !image.LoadFromMemory(cut, kTypeTiff, 700) &&
           std::string(image.LastError()).find("memory") == std::string::npos;
  }));
}

// A CMYK strip past the row-band size is read a row at a time, with its colours.
TEST(MemoryBounds, ALargeCmykStripIsReadByRows) {
  const Bytes tiff =
      OneStripTiff(3000, 3000, 4, 8, PHOTOMETRIC_SEPARATED, {0, 255, 255, 0});  // 34 MiB: red
  CxImage image;
  ASSERT_TRUE(image.LoadFromMemory(tiff, kTypeTiff, 700)) << image.LastError();
  EXPECT_EQ(image.PixelWidth(), 3000u);
  EXPECT_EQ(testing::PixelAt(image.Store(), 100, 200), testing::Argb(255, 255, 0, 0));
}

}  // namespace
}  // namespace quenmoor::imaging
