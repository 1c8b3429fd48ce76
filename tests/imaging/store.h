// Reading pixels of the kit's stores in tests.
#pragma once

#include <cstdint>

#include "platform/imaging/pixel_store.h"

namespace quenmoor::imaging::testing {

// The premultiplied pixel at (x, y) as 0xAARRGGBB.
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
