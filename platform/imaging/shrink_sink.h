// The RowSink of the kit: takes straight RGBA rows in any order and keeps them as a premultiplied
// ARGB32 store, shrunk by a whole factor (area average) so that the store is no larger than
// what will be drawn. The store is kept as the picture is displayed: an EXIF orientation told
// before Begin turns and mirrors each pixel as it is stored, so no second copy is ever made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imaging/decoder.h"
#include "platform/imaging/pixel_store.h"

namespace quenmoor::imaging {

class ShrinkSink final : public RowSink {
 public:
  // The store keeps at least `minLongSide` pixels on its long side (or all rows when there are
  // fewer); 0 keeps every pixel. Without `keepPixels` the sink only checks that every row
  // arrives and keeps a single transparent pixel: for callers that test whether a picture loads.
  explicit ShrinkSink(std::uint32_t minLongSide, bool keepPixels = true);
  ~ShrinkSink() override;
  ShrinkSink(const ShrinkSink&) = delete;
  ShrinkSink& operator=(const ShrinkSink&) = delete;

  bool Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t rowWidth,
             std::uint32_t rowCount) override;
  void Row(std::uint32_t y, const std::uint8_t* rgba) override;
  // Values outside 1 to 8 read as 1; ignored after Begin.
  void SetOrientation(std::uint8_t exifOrientation) override;
  // Kept when usable; ignored after Begin.
  void SetResolution(double xDpi, double yDpi) override;
  // Kept for the kit, which converts the finished store (colour.h); ignored after Begin.
  void SetColour(const ColourInfo& colour, std::uint8_t bitDepth) override;

  // Completes the store after the decoder finished: blocks that received only part of their rows
  // are averaged over what arrived. False when Begin was never accepted.
  bool Finish();
  // Whether every row from 0 to rowCount - 1 arrived. The kit fails a picture whose rows stop
  // early, whatever its decoder said.
  bool Complete() const { return !store_.Empty() && delivered_ == rowCount_; }
  // The finished store, handed over; empty before Finish succeeded.
  PixelStore TakeStore();

  bool Begun() const { return !store_.Empty(); }
  // Sizes as displayed: orientations 5 to 8 swap the stored width and height.
  std::uint32_t FullWidth() const { return Swapped() ? fullHeight_ : fullWidth_; }
  std::uint32_t FullHeight() const { return Swapped() ? fullWidth_ : fullHeight_; }
  std::uint32_t Factor() const { return factor_; }
  std::uint32_t StoreWidth() const { return Swapped() ? storeHeight_ : storeWidth_; }
  std::uint32_t StoreHeight() const { return Swapped() ? storeWidth_ : storeHeight_; }
  std::uint8_t Orientation() const { return orientation_; }
  // The resolution the file states, as displayed (a quarter turn swaps it); 0 when none.
  double XDpi() const { return Swapped() ? yDpi_ : xDpi_; }
  double YDpi() const { return Swapped() ? xDpi_ : yDpi_; }
  // The colour the decoder told (nothing stated: sRGB) and the bits per sample it stores (8 when
  // the decoder did not tell).
  const ColourInfo& Colour() const { return colour_; }
  std::uint8_t BitDepth() const { return bitDepth_; }
  // The most memory the sink held at once (store, open blocks, row bookkeeping), in bytes.
  std::size_t PeakBytes() const { return peakBytes_; }

  // Largest store side cairo accepts, and the most the store may hold when every pixel is kept.
  static constexpr std::uint32_t kMaxStoreSide = 32767;
  static constexpr std::uint64_t kMaxStorePixels = 1ull << 26;  // 256 MiB

 private:
  bool AddToBlock(std::uint32_t blockRow, const std::uint8_t* rgba);
  void CloseBlock(std::uint32_t blockRow, std::uint32_t rowsIn);
  void Track(std::ptrdiff_t bytes);
  bool Swapped() const { return orientation_ >= 5; }
  // The store pixel of stored position (x, y): at `origin_ + x * stepX_ + y * stepY_` words.
  std::uint32_t* PixelAt(std::uint32_t x, std::uint32_t y) const {
    return reinterpret_cast<std::uint32_t*>(pixels_) + origin_ +
           static_cast<std::ptrdiff_t>(x) * stepX_ + static_cast<std::ptrdiff_t>(y) * stepY_;
  }

  std::uint32_t minLongSide_;
  bool keepPixels_;
  std::uint8_t orientation_ = 1;
  double xDpi_ = 0.0;
  double yDpi_ = 0.0;
  ColourInfo colour_;
  std::uint8_t bitDepth_ = 8;
  // Sizes as stored in the file (rows run along the width).
  std::uint32_t fullWidth_ = 0;
  std::uint32_t fullHeight_ = 0;
  std::uint32_t rowWidth_ = 0;
  std::uint32_t rowCount_ = 0;
  std::uint32_t factor_ = 1;
  std::uint32_t storeWidth_ = 0;
  std::uint32_t storeHeight_ = 0;
  PixelStore store_;
  std::uint8_t* pixels_ = nullptr;
  int stride_ = 0;
  std::ptrdiff_t origin_ = 0;
  std::ptrdiff_t stepX_ = 1;
  std::ptrdiff_t stepY_ = 0;
  bool finished_ = false;

  // Shrinking: per store row, the channel sums of its block while rows are still arriving, how
  // many rows it has, and which source rows arrived (a repeated row restarts its block). Rows
  // never delivered are transparent.
  std::vector<std::unique_ptr<std::uint32_t[]>> sums_;
  std::vector<std::uint32_t> rowsIn_;
  std::vector<bool> seen_;
  std::vector<bool> restarted_;
  // Which rows arrived at least once, and how many.
  std::vector<bool> arrived_;
  std::uint32_t delivered_ = 0;
  std::size_t bytes_ = 0;
  std::size_t peakBytes_ = 0;
};

}  // namespace quenmoor::imaging
