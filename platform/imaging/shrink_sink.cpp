/*
 * A RowSink that writes a decoder's RGBA rows into a PixelStore as premultiplied words. When the
 * picture is large it box-averages them down by a whole-number factor, and it places them turned
 * by the EXIF orientation. Orientation and resolution are taken only before Begin. Begin fixes the
 * factor, allocates the store and sets origin_, stepX_ and stepY_. At factor 1, Row writes pixels
 * straight into the store; otherwise it adds them to per-block sums, which CloseBlock averages
 * once a block has all its rows. Finish closes any blocks left open, and TakeStore hands out the
 * store only after Finish.
 */
#include "platform/imaging/shrink_sink.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace quenmoor::imaging {

namespace {

// Rounds to nearest: c 200 with a 128 gives (25600 + 127) / 255 = 100.
inline std::uint32_t Premultiply(std::uint32_t c, std::uint32_t a) {
  return (c * a + 127) / 255;
}

inline std::uint32_t Pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// CeilDiv(10, 4) is 3, so a last partial block still gets its own stored pixel.
std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) {
  return a / b + (a % b != 0);
}

}  // namespace

ShrinkSink::ShrinkSink(std::uint32_t minLongSide, bool keepPixels)
    : minLongSide_(minLongSide), keepPixels_(keepPixels) {}

ShrinkSink::~ShrinkSink() = default;

// A negative count releases bytes; peakBytes_ only ever rises.
void ShrinkSink::Track(std::ptrdiff_t bytes) {
  bytes_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(bytes_) + bytes);
  peakBytes_ = std::max(peakBytes_, bytes_);
}

void ShrinkSink::SetOrientation(std::uint8_t exifOrientation) {
  // Ignored once Begin has built the store, because the placement is already fixed. Values outside
  // 1 to 8 become 1.
  if (!store_.Empty()) return;
  orientation_ = exifOrientation >= 1 && exifOrientation <= 8 ? exifOrientation : 1;
}

void ShrinkSink::SetResolution(double xDpi, double yDpi) {
  if (!store_.Empty() || !UsableResolution(xDpi, yDpi)) return;
  xDpi_ = xDpi;
  yDpi_ = yDpi;
}

void ShrinkSink::SetColour(const ColourInfo& colour, std::uint8_t bitDepth) {
  // Used only once the store is finished, so a library that hands the profile over with the
  // pixels (OpenJPEG) may still tell it after Begin.
  if (finished_) return;
  colour_ = colour;
  if (bitDepth > 0) bitDepth_ = bitDepth;
}

bool ShrinkSink::Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t rowWidth,
                       std::uint32_t rowCount) {
  if (!store_.Empty()) return false;  // once per decode
  if (fullWidth == 0 || fullHeight == 0 || rowWidth == 0 || rowCount == 0) return false;
  if (fullWidth > kMaxSide || fullHeight > kMaxSide || rowWidth > kMaxSide || rowCount > kMaxSide) {
    return false;
  }
  if (std::uint64_t{fullWidth} * fullHeight > kMaxPixels ||
      std::uint64_t{rowWidth} * rowCount > kMaxPixels) {
    return false;
  }

  // For rows 8000 wide and 6000 high with minLongSide_ 1000, the factor is 8 and the stored long
  // side is 1000. Because the division rounds down, the stored long side never falls below
  // minLongSide_ unless the store limits below raise the factor. A minLongSide_ of 0 keeps full
  // size unless those limits force shrinking.
  const std::uint32_t longSide = std::max(rowWidth, rowCount);
  std::uint32_t factor = minLongSide_ == 0 ? 1 : std::max(1u, longSide / minLongSide_);
  factor = std::max(factor, CeilDiv(longSide, kMaxStoreSide));
  while (std::uint64_t{CeilDiv(rowWidth, factor)} * CeilDiv(rowCount, factor) > kMaxStorePixels) {
    ++factor;
  }

  // Without keepPixels_ the store is 1x1; only the size and which rows arrived are kept.
  const std::uint32_t width = keepPixels_ ? CeilDiv(rowWidth, factor) : 1;
  const std::uint32_t height = keepPixels_ ? CeilDiv(rowCount, factor) : 1;
  // Orientations 5 to 8 swap the sides, so the store is height by width.
  const bool swapped = orientation_ >= 5;
  PixelStore store = PixelStore::Make(swapped ? height : width, swapped ? width : height);
  if (store.Empty()) return false;
  // Taken before the move; moving the unique_ptr keeps the same buffer, so these stay valid.
  pixels_ = reinterpret_cast<std::uint8_t*>(store.Data());
  stride_ = static_cast<int>(store.Stride());
  store_ = std::move(store);
  fullWidth_ = fullWidth;
  fullHeight_ = fullHeight;
  rowWidth_ = rowWidth;
  rowCount_ = rowCount;
  factor_ = factor;
  storeWidth_ = width;
  storeHeight_ = height;
  // Where stored position (x, y) lands as displayed, as EXIF defines the eight orientations
  // (6: the stored top row becomes the right column).
  const std::ptrdiff_t s = stride_ / 4;
  const std::ptrdiff_t w = width, h = height;
  // For orientation 6 with stored width 4 and height 3, the store is 3 wide, so s is 3 and origin_
  // is 2. Stored (0,0) lands at the top-right, and each further stored column steps down one
  // displayed row.
  switch (orientation_) {
    // Covers orientation 1; orientation_ is already limited to 1 to 8.
    default:
      origin_ = 0, stepX_ = 1, stepY_ = s;
      break;
    case 2:
      origin_ = w - 1, stepX_ = -1, stepY_ = s;
      break;
    case 3:
      origin_ = (h - 1) * s + w - 1, stepX_ = -1, stepY_ = -s;
      break;
    case 4:
      origin_ = (h - 1) * s, stepX_ = 1, stepY_ = -s;
      break;
    case 5:
      origin_ = 0, stepX_ = s, stepY_ = 1;
      break;
    case 6:
      origin_ = h - 1, stepX_ = s, stepY_ = -1;
      break;
    case 7:
      origin_ = (w - 1) * s + h - 1, stepX_ = -s, stepY_ = -1;
      break;
    case 8:
      origin_ = (w - 1) * s, stepX_ = -s, stepY_ = 1;
      break;
  }
  // The store's bytes: stride times its row count, which is the stored width when the sides are
  // swapped.
  Track(
      static_cast<std::ptrdiff_t>(static_cast<std::size_t>(stride_) * (swapped ? width : height)));
  // rowCount / 8 approximates the bits arrived_ takes.
  arrived_.assign(rowCount, false);
  Track(static_cast<std::ptrdiff_t>(rowCount / 8));
  // At factor 1 rows are written straight into the store, so no sums or per-block bookkeeping are
  // made.
  if (factor > 1 && keepPixels_) {
    sums_.resize(height);
    rowsIn_.assign(height, 0);
    restarted_.assign(height, false);
    seen_.assign(rowCount, false);
    Track(static_cast<std::ptrdiff_t>(height * (sizeof(void*) + sizeof(std::uint32_t)) +
                                      rowCount / 8));
  }
  return true;
}

void ShrinkSink::Row(std::uint32_t y, const std::uint8_t* rgba) {
  // Drops rows that come before Begin, after Finish, beyond rowCount_, or as null.
  if (store_.Empty() || finished_ || y >= rowCount_ || rgba == nullptr) return;
  // delivered_ counts distinct rows, so a second interlacing pass adds nothing.
  if (!arrived_[y]) {
    arrived_[y] = true;
    ++delivered_;
  }
  if (!keepPixels_) return;
  if (factor_ == 1) {
    std::uint32_t* const row = PixelAt(0, y);
    // Fully opaque and fully clear pixels skip the multiply. A clear pixel becomes 0 whatever its
    // colour.
    for (std::uint32_t x = 0; x < rowWidth_; ++x, rgba += 4) {
      std::uint32_t* const out = row + static_cast<std::ptrdiff_t>(x) * stepX_;
      const std::uint32_t a = rgba[3];
      if (a == 255) {
        *out = Pack(255, rgba[0], rgba[1], rgba[2]);
      } else if (a == 0) {
        *out = 0;
      } else {
        *out = Pack(a, Premultiply(rgba[0], a), Premultiply(rgba[1], a), Premultiply(rgba[2], a));
      }
    }
    return;
  }

  // At factor 4, rows 8 to 11 form block 2.
  const std::uint32_t block = y / factor_;
  if (seen_[y]) {
    // The row comes again: the block starts over so that the new row replaces the old one.
    const std::uint32_t first = block * factor_;
    const std::uint32_t last = std::min(first + factor_, rowCount_);
    for (std::uint32_t r = first; r < last; ++r) seen_[r] = false;
    if (sums_[block]) std::fill_n(sums_[block].get(), std::size_t{storeWidth_} * 4, 0u);
    rowsIn_[block] = 0;
    restarted_[block] = true;
  }
  // A row whose sums could not be allocated is neither marked seen nor counted in rowsIn_.
  if (!AddToBlock(block, rgba)) return;
  seen_[y] = true;
  // The last block may be short: rowCount 10 at factor 4 leaves block 2 only rows 8 and 9, so
  // blockRows is 2.
  const std::uint32_t blockRows = std::min(factor_, rowCount_ - block * factor_);
  if (++rowsIn_[block] == blockRows) CloseBlock(block, blockRows);
}

bool ShrinkSink::AddToBlock(std::uint32_t block, const std::uint8_t* rgba) {
  auto& sums = sums_[block];
  // Four sums per stored pixel, in A, R, G, B order, zeroed on allocation.
  const std::size_t count = std::size_t{storeWidth_} * 4;
  if (!sums) {
    sums.reset(new (std::nothrow) std::uint32_t[count]());
    if (!sums) return false;  // the row is lost; the block averages over the others
    Track(static_cast<std::ptrdiff_t>(count * sizeof(std::uint32_t)));
  }
  std::uint32_t* sum = sums.get();
  std::uint32_t x = 0;
  // Each stored column gathers factor_ source pixels, fewer at the right edge. Clear pixels add
  // nothing to the sums.
  for (std::uint32_t ox = 0; ox < storeWidth_; ++ox, sum += 4) {
    const std::uint32_t end = std::min(x + factor_, rowWidth_);
    std::uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
    for (; x < end; ++x, rgba += 4) {
      const std::uint32_t a = rgba[3];
      if (a == 255) {
        sa += 255, sr += rgba[0], sg += rgba[1], sb += rgba[2];
      } else if (a != 0) {
        sa += a, sr += Premultiply(rgba[0], a), sg += Premultiply(rgba[1], a),
            sb += Premultiply(rgba[2], a);
      }
    }
    sum[0] += sa, sum[1] += sr, sum[2] += sg, sum[3] += sb;
  }
  return true;
}

void ShrinkSink::CloseBlock(std::uint32_t block, std::uint32_t rowsIn) {
  auto& sums = sums_[block];
  // Nothing is written when the block has no sums.
  if (!sums || rowsIn == 0) return;
  std::uint32_t* const row = PixelAt(0, block);
  const std::uint32_t* sum = sums.get();
  for (std::uint32_t ox = 0; ox < storeWidth_; ++ox, sum += 4) {
    std::uint32_t* const out = row + static_cast<std::ptrdiff_t>(ox) * stepX_;
    // The right edge takes fewer columns: rowWidth 10 at factor 4 gives 2 columns at ox 2, so n is
    // 2 times rowsIn.
    const std::uint32_t columns = std::min(factor_, rowWidth_ - ox * factor_);
    const std::uint32_t n = columns * rowsIn;
    // Rounds to nearest: a sum of 1000 over n 8 gives (1000 + 4) / 8 = 125.
    const auto avg = [n](std::uint32_t s) { return (s + n / 2) / n; };
    *out = Pack(avg(sum[0]), avg(sum[1]), avg(sum[2]), avg(sum[3]));
  }
  // Releasing the sums also marks the block closed, so Finish skips it.
  sums.reset();
  Track(-static_cast<std::ptrdiff_t>(std::size_t{storeWidth_} * 4 * sizeof(std::uint32_t)));
}

bool ShrinkSink::Finish() {
  if (store_.Empty()) return false;
  if (!finished_) {
    // Rows a decoder left out are transparent and count in the average; a restarted block
    // averages over the rows that came after its restart.
    for (std::uint32_t block = 0; block < sums_.size(); ++block) {
      if (!sums_[block]) continue;
      const std::uint32_t blockRows = std::min(factor_, rowCount_ - block * factor_);
      CloseBlock(block, restarted_[block] ? rowsIn_[block] : blockRows);
    }
    finished_ = true;
  }
  return true;
}

PixelStore ShrinkSink::TakeStore() {
  // Nothing is handed out before Finish. Afterwards store_ is empty, so later rows are dropped,
  // and pixels_ no longer points into the handed-out store.
  if (!finished_) return {};
  pixels_ = nullptr;
  return std::move(store_);
}

}  // namespace quenmoor::imaging
