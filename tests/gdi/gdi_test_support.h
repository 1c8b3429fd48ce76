// A white in-memory surface with a device context on it, and pixel reading straight from the
// surface (independent of the GetPixel under test).
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/owners/cairo_owners.h"
#include "platform/win/gdi_surface.h"

namespace quenmoor::win::test {

inline COLORREF SurfacePixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  std::uint32_t p = 0;
  std::memcpy(&p, row + x * 4, sizeof p);
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

// Bounding box of the pixels that differ from `background` (within `area`, when given);
// empty (0,0,0,0) when there are none.
inline RECT InkBounds(cairo_surface_t* surface, COLORREF background, const RECT* area = nullptr) {
  RECT r{0, 0, 0, 0};
  bool any = false;
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const RECT all = area != nullptr ? *area : RECT{0, 0, w, h};
  for (int y = std::max<LONG>(all.top, 0); y < std::min<LONG>(all.bottom, h); ++y) {
    for (int x = std::max<LONG>(all.left, 0); x < std::min<LONG>(all.right, w); ++x) {
      if (SurfacePixel(surface, x, y) == background) continue;
      if (!any) r = RECT{x, y, x + 1, y + 1};
      r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
      r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
      any = true;
    }
  }
  return r;
}

inline int CountPixels(cairo_surface_t* surface, COLORREF color) {
  int n = 0;
  for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
    for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
      n += SurfacePixel(surface, x, y) == color ? 1 : 0;
    }
  }
  return n;
}

class SurfaceTest : public ::testing::Test {
 protected:
  static constexpr COLORREF kWhite = RGB(255, 255, 255);
  static constexpr COLORREF kBlack = RGB(0, 0, 0);

  void SetUp() override { Make(40, 30); }
  void TearDown() override { Release(); }

  void Release() {
    ReleaseSurfaceDC(dc_);
    dc_ = nullptr;
    surface_.reset();
  }

  // A white surface of width x height logical pixels, `scale` device pixels each way apiece.
  void Make(int width, int height, cairo_format_t format = CAIRO_FORMAT_RGB24, int scale = 1) {
    Release();
    surface_.reset(cairo_image_surface_create(format, width * scale, height * scale));
    if (scale != 1) cairo_surface_set_device_scale(surface_, scale, scale);
    {
      const CairoContext cr{cairo_create(surface_)};
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
    }
    dc_ = CreateSurfaceDC(surface_, POINT{0, 0}, nullptr);
    ASSERT_NE(dc_, nullptr);
  }

  COLORREF At(int x, int y) const { return SurfacePixel(surface_, x, y); }
  RECT Ink() const { return InkBounds(surface_, kWhite); }

  CairoSurface surface_;
  HDC dc_ = nullptr;
};

// A rectangle as {left, top, right, bottom}, so that EXPECT_EQ can compare and print it.
inline std::array<LONG, 4> Edges(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace quenmoor::win::test
