// Reading pixels of the kit's stores and of cairo ARGB32 surfaces in tests.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstring>

#include "platform/imaging/pixel_store.h"

namespace quenmoor::imaging::testing {

// The premultiplied pixel at (x, y) as 0xAARRGGBB.
inline std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::uint32_t v = 0;
  std::memcpy(&v, data + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
  return v;
}

inline std::uint32_t PixelAt(const PixelStore& store, int x, int y) {
  return store.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

inline std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

inline int Channel(std::uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xFF);
}

}  // namespace quenmoor::imaging::testing
