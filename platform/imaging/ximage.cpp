/*
 * Loads a picture into a CxImage by one of two paths: LoadFromFile sends a DecodeJob to a confined
 * decoder process, and LoadFromMemory decodes in this process. Both hand the DecodeAnswer to Take,
 * which keeps either the picture or the failure's reason. For artwork, LoadArtwork keeps both
 * encoded renders but decodes only one. StoreFor decodes the other render on the first draw that
 * needs it and caches it in the mutable other_.
 */
#include "platform/imaging/ximage.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/colour.h"
#include "platform/imaging/confined.h"
#include "platform/imaging/decode_job.h"
#include "platform/text/wide_text.h"

namespace quenmoor::imaging {

CxImage::~CxImage() {
  Clear();
}

// Members start from their defaults, so the move assignment's Clear and swaps act on a valid empty
// image.
CxImage::CxImage(CxImage&& other) noexcept {
  *this = std::move(other);
}

CxImage& CxImage::operator=(CxImage&& other) noexcept {
  if (this != &other) {
    Clear();
    store_ = std::move(other.store_);
    type_ = std::exchange(other.type_, kTypeUnknown);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    orientation_ = std::exchange(other.orientation_, 0);
    xDpi_ = std::exchange(other.xDpi_, 0.0);
    yDpi_ = std::exchange(other.yDpi_, 0.0);
    colourProfile_ = std::exchange(other.colourProfile_, {});
    bitDepth_ = std::exchange(other.bitDepth_, 0);
    colourProblem_ = std::exchange(other.colourProblem_, {});
    // These are load settings rather than picture state, so they are copied and the source keeps
    // them.
    minLongSide_ = other.minLongSide_;
    keepPixels_ = other.keepPixels_;
    error_ = std::exchange(other.error_, {});
    art_[0] = std::exchange(other.art_[0], {});
    art_[1] = std::exchange(other.art_[1], {});
    density_ = std::exchange(other.density_, 1);
    other_ = std::move(other.other_);
    otherTried_ = std::exchange(other.otherTried_, false);
  }
  return *this;
}

void CxImage::Clear() {
  store_ = PixelStore();
  type_ = kTypeUnknown;
  width_ = height_ = 0;
  orientation_ = 0;
  xDpi_ = yDpi_ = 0.0;
  colourProfile_.clear();
  bitDepth_ = 0;
  colourProblem_.clear();
  art_[0] = art_[1] = {};
  density_ = 1;
  other_ = PixelStore();
  otherTried_ = false;
}

bool CxImage::LoadArtwork(std::span<const std::uint8_t> normal, std::span<const std::uint8_t> dense,
                          std::uint32_t type, int scale) {
  bool loaded = false;
  if (scale >= 2 && !dense.empty()) {
    CxImage render;
    // The dense render is used only when both sides are even, so halving gives the normal size
    // exactly. For example, 64x48 reports 32x24. An odd side falls back to the normal render.
    if (render.LoadFromMemory(dense, type) && render.width_ % 2 == 0 && render.height_ % 2 == 0) {
      *this = std::move(render);
      width_ /= 2;
      height_ /= 2;
      density_ = 2;
      loaded = true;
    }
  }
  if (!loaded) {
    // A failure keeps whatever picture was held before, because Take clears only on success.
    if (!LoadFromMemory(normal, type)) return false;
    density_ = 1;
  }
  // This must come after the move above, which replaced art_ with the render's empty spans.
  // StoreFor needs both spans to decode the other density later.
  art_[0] = normal;
  art_[1] = dense;
  return true;
}

const PixelStore& CxImage::StoreFor(double deviceScale) const {
  if (art_[0].empty() || art_[1].empty()) return store_;
  // A device scale of 1.5 or more wants the dense render. For example, 1.25 gives 1 and 2.0 gives
  // 2.
  const int wanted = deviceScale >= 1.5 ? 2 : 1;
  if (wanted == density_) return store_;
  // The other render is decoded at most once. A failed or mismatched decode is not retried, and
  // store_ is drawn instead.
  if (!otherTried_) {
    otherTried_ = true;
    CxImage render;
    const auto factor = static_cast<std::uint32_t>(wanted);
    // The normal render must match width_ exactly (factor 1), and the dense render must be exactly
    // twice it. Otherwise it is discarded.
    if (render.LoadFromMemory(art_[wanted - 1], type_) && render.width_ == width_ * factor &&
        render.height_ == height_ * factor) {
      other_ = std::move(render.store_);
    }
  }
  return !other_.Empty() ? other_ : store_;
}

bool CxImage::LoadFromFile(const wchar_t* path, std::uint32_t type, LoadControl* control) {
  // The held picture stays untouched; only the reason changes.
  if (path == nullptr) {
    error_ = "no path";
    return false;
  }
  DecodeJob job;
  job.type = type;
  job.minLongSide = minLongSide_;
  job.keepPixels = keepPixels_;
  // A file's picture is a preview: it is shown in the display's colours.
  const std::shared_ptr<const std::vector<std::uint8_t>> display =
      keepPixels_ ? DisplayProfile() : nullptr;
  // Without kept pixels no display profile is fetched, and the empty span leaves the store in
  // sRGB.
  return Take(DecodeFileConfined(BytesFromWide(path), job, control),
              display ? std::span<const std::uint8_t>(*display) : std::span<const std::uint8_t>());
}

bool CxImage::LoadFromMemory(std::span<const std::uint8_t> bytes, std::uint32_t type,
                             std::uint32_t minLongSide) {
  MemoryByteSource source(bytes);
  DecodeJob job;
  job.type = type;
  job.minLongSide = minLongSide;
  job.keepPixels = keepPixels_;
  return Take(DecodeHere(source, job), {});
}

bool CxImage::Take(DecodeAnswer answer, std::span<const std::uint8_t> display) {
  // The previous picture survives a failed load; only error_ is replaced.
  if (!answer.ok) {
    error_ = std::move(answer.reason);
    return false;
  }
  // Clearing first also drops artwork spans, density and any cached other render, so nothing from
  // an earlier load mixes with this one.
  Clear();
  width_ = answer.width;
  height_ = answer.height;
  orientation_ = answer.orientation;
  xDpi_ = answer.xDpi;
  yDpi_ = answer.yDpi;
  colourProfile_ = std::move(answer.colourProfile);
  bitDepth_ = answer.bitDepth;
  store_ = std::move(answer.store);
  // The store is converted here, where lcms2 may be loaded (a decoder process loads no module
  // once confined); the profile was checked in the decoder process and is checked again before
  // any transform is built. Only a store that will be drawn pays for it.
  if (keepPixels_ && !store_.Empty())
    ConvertToDisplay(answer.colour, display, store_, &colourProblem_);
  type_ = answer.type;
  error_.clear();
  return true;
}

}  // namespace quenmoor::imaging
