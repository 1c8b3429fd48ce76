// A top-level window of a known colour on the headless host, pictures written at test time, and
// reference drawings made with GDI on in-memory surfaces.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/print_analysis.h"
#include "platform/host/headless/headless_host.h"
#include "platform/owners/cairo_owners.h"
#include "platform/win/gdi_surface.h"
#include "platform/win/win.h"

namespace quenmoor::ui::test {

using namespace quenmoor::win;

// What the parent paints under its children; no view draws this colour.
inline constexpr COLORREF kParentColour = RGB(250, 0, 250);

// Handles the parent's erase by filling its whole client area with kParentColour, so every pixel
// that no child paints reads back as that colour; returning 1 reports the erase as done, and all
// other messages go to the default procedure.
inline LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) {
    RECT r{};
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(kParentColour);
    FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A one-colour PNG written row by row, so that large pictures cost little.
inline bool WriteSolidPng(const std::string& path, std::uint32_t width, std::uint32_t height,
                          COLORREF colour) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // One row of pixels serves for every row of the picture, so memory grows with the width only: a
  // 3000-pixel row takes 9000 bytes whatever the height.
  std::vector<png_byte> row(std::size_t{width} * 3);
  for (std::uint32_t x = 0; x < width; ++x) {
    row[x * 3] = GetRValue(colour);
    row[x * 3 + 1] = GetGValue(colour);
    row[x * 3 + 2] = GetBValue(colour);
  }
  bool ok = false;
  // libpng jumps back here on an error, so `ok` stays false and the structures are still destroyed
  // and the file closed below.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    // The lowest compression level keeps large solid pictures quick to write.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return ok;
}

// A directory of its own for one test's files, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // The process id and a per-process counter give each directory its own name, e.g. the second
    // TempDir in process 42 uses quenmoor_ui_views_42_1.
    path_ = std::filesystem::temp_directory_path() /
            ("quenmoor_ui_views_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// Each char is widened on its own, so the result spells the same path only for ASCII text.
inline std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// An in-memory surface with a device context on it: the reference a view's drawing is held to.
class Reference {
 public:
  Reference(int width, int height, COLORREF fill)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
    // The whole surface is painted with `fill` before the device context is made on it.
    const CairoContext cr{cairo_create(surface_)};
    cairo_set_source_rgb(cr, GetRValue(fill) / 255.0, GetGValue(fill) / 255.0,
                         GetBValue(fill) / 255.0);
    cairo_paint(cr);
    dc_ = CreateSurfaceDC(surface_, POINT{0, 0}, nullptr);
  }
  ~Reference() { ReleaseSurfaceDC(dc_); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  // Flushes pending drawing first, then reads the 32-bit pixel in native order, where RGB24 keeps
  // red in bits 16 to 23: 0x00FF0000 gives RGB(255, 0, 0).
  COLORREF At(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t p = 0;
    std::memcpy(&p, row + x * 4, sizeof p);
    return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
  }

 private:
  CairoSurface surface_;
  HDC dc_ = nullptr;
};

inline HFONT VardenaFont(int height, LONG weight) {
  return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                     L"VARDENA");
}

// Integer mean of the three channels, truncated: pure red gives (255 + 0 + 0) / 3 = 85.
inline int Luminance(COLORREF c) {
  return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
}

// A top-level window of 800 x 600 client pixels painted kParentColour, to put a view in.
class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared analysis state is reset here and again in TearDown, so no test sees what an
    // earlier one left.
    PrintAnalysis = PrintAnalysisState{};
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = L"ViewsTestParent";
    // The result is not checked, so a class already registered by an earlier test does not stop
    // SetUp.
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, L"ViewsTestParent", L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 800,
                              600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    PrintAnalysis = PrintAnalysisState{};
  }

  // Everything repainted, parent first, as after an analysis.
  void Repaint() {
    // RDW_ERASE with RDW_ALLCHILDREN has the parent fill kParentColour before its children paint;
    // the pump then delivers those messages.
    RedrawWindow(parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    host_.Pump();
  }

  // Coordinates are relative to `origin` in the parent's client area: with kOrigin (40, 70), (5,
  // 5) reads window pixel (45, 75).
  COLORREF PixelAt(POINT origin, int x, int y) const {
    return host_.Pixel(parent_, origin.x + x, origin.y + y);
  }

  // Saves the part `area` of the window as PNG, to look at.
  bool SaveArea(const RECT& area, const std::string& path) const {
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    const CairoSurface s{cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)};
    // The flush comes before writing to the data directly, and mark_dirty after, as cairo asks for
    // direct access.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const COLORREF c = host_.Pixel(parent_, area.left + x, area.top + y);
        const std::uint32_t p =
            (std::uint32_t{GetRValue(c)} << 16) | (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
        std::memcpy(data + y * stride + x * 4, &p, sizeof p);
      }
    }
    cairo_surface_mark_dirty(s);
    // False when cairo cannot write the file.
    return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  }

  host::HeadlessHost host_;
  HWND parent_ = nullptr;
};

}  // namespace quenmoor::ui::test
