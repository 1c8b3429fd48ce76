// The pixels the kit keeps of a picture: premultiplied ARGB, one 32-bit word per pixel in the
// machine's byte order, rows of exactly Width() words. That is cairo's ARGB32 layout, so drawing
// (ximage_draw.cpp) wraps the store without a copy, while loading needs no drawing library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace quenmoor::imaging {

class PixelStore {
 public:
  PixelStore() = default;

  // width x height transparent pixels; empty when a side is zero or memory runs out.
  static PixelStore Make(std::uint32_t width, std::uint32_t height) {
    PixelStore store;
    if (width == 0 || height == 0) return store;
    // calloc: the zero pages of a large store are only touched when a row lands on them.
    store.pixels_.reset(static_cast<std::uint32_t*>(
        std::calloc(std::size_t{width} * height, sizeof(std::uint32_t))));
    if (store.pixels_ != nullptr) {
      store.width_ = width;
      store.height_ = height;
    }
    return store;
  }

  bool Empty() const { return pixels_ == nullptr; }
  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  // Bytes from one row to the next.
  std::size_t Stride() const { return std::size_t{width_} * sizeof(std::uint32_t); }
  std::uint32_t* Data() { return pixels_.get(); }
  const std::uint32_t* Data() const { return pixels_.get(); }
  // The pixel at (x, y) as 0xAARRGGBB, premultiplied; both inside the store.
  std::uint32_t At(std::uint32_t x, std::uint32_t y) const {
    return pixels_[std::size_t{y} * width_ + x];
  }

 private:
  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint32_t[], Free> pixels_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

}  // namespace quenmoor::imaging
