#include "platform/imaging/ximage.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/colour.h"
#include "platform/imaging/load_control.h"
#include "platform/imaging/shrink_sink.h"
#include "platform/text/wide_text.h"

namespace quenmoor::imaging {

CxImage::~CxImage() {
  Clear();
}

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
    colourProfile_ = std::exchange(other.colourProfile_, {});
    bitDepth_ = std::exchange(other.bitDepth_, 0);
    colourProblem_ = std::exchange(other.colourProblem_, {});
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
    if (render.LoadFromMemory(dense, type) && render.width_ % 2 == 0 && render.height_ % 2 == 0) {
      *this = std::move(render);
      width_ /= 2;
      height_ /= 2;
      density_ = 2;
      loaded = true;
    }
  }
  if (!loaded) {
    if (!LoadFromMemory(normal, type)) return false;
    density_ = 1;
  }
  art_[0] = normal;
  art_[1] = dense;
  return true;
}

const PixelStore& CxImage::StoreFor(double deviceScale) const {
  if (art_[0].empty() || art_[1].empty()) return store_;
  const int wanted = deviceScale >= 1.5 ? 2 : 1;
  if (wanted == density_) return store_;
  if (!otherTried_) {
    otherTried_ = true;
    CxImage render;
    const auto factor = static_cast<std::uint32_t>(wanted);
    if (render.LoadFromMemory(art_[wanted - 1], type_) && render.width_ == width_ * factor &&
        render.height_ == height_ * factor) {
      other_ = std::move(render.store_);
    }
  }
  return !other_.Empty() ? other_ : store_;
}

bool CxImage::LoadFromFile(const wchar_t* path, std::uint32_t type, LoadControl* control) {
  if (path == nullptr) {
    error_ = "no path";
    return false;
  }
  FileByteSource source;
  if (!source.Open(BytesFromWide(path))) {
    error_ = "the file cannot be opened";
    return false;
  }
  if (control != nullptr) source.StopWhen(&control->stop);
  return Load(source, type, minLongSide_, control);
}

bool CxImage::LoadFromMemory(std::span<const std::uint8_t> bytes, std::uint32_t type,
                             std::uint32_t minLongSide) {
  MemoryByteSource source(bytes);
  return Load(source, type, minLongSide);
}

bool CxImage::Load(ByteSource& source, std::uint32_t type, std::uint32_t minLongSide,
                   LoadControl* control) {
  std::uint8_t headBytes[64];
  const std::size_t headLength = source.Read(headBytes, sizeof headBytes);
  const std::span<const std::uint8_t> head(headBytes, headLength);

  const std::vector<const Decoder*> order = DecodersToTry(type, head);

  std::string firstError;
  bool failed = false;
  DecodeOptions options;
  options.minLongSide = minLongSide;
  options.control = control;
  for (const Decoder* d : order) {
    // A stopped load tries no other decoder.
    if (control != nullptr && control->Stopped()) break;
    if (!source.Seek(0)) break;
    ShrinkSink sink(minLongSide, keepPixels_);
    DecodeResult result;
    if (control != nullptr) {
      CountingSink counted(sink, *control);
      result = d->Decode(source, counted, options);
      if (control->Stopped()) break;
    } else {
      result = d->Decode(source, sink, options);
    }
    if (result.ok && sink.Finish() && sink.Complete()) {
      Clear();
      width_ = sink.FullWidth();
      height_ = sink.FullHeight();
      orientation_ = sink.Orientation();
      store_ = sink.TakeStore();
      colourProfile_ = ColourName(sink.Colour());
      bitDepth_ = sink.BitDepth();
      // Only a store that will be drawn pays for the conversion.
      if (keepPixels_ && NeedsConversion(sink.Colour()))
        ConvertToSrgb(sink.Colour(), store_, &colourProblem_);
      type_ = d->type;
      error_.clear();
      return true;
    }
    if (!failed) {
      firstError = !result.ok     ? result.reason
                   : sink.Begun() ? "the picture data ends before its last row"
                                  : "the decoder delivered no picture";
    }
    failed = true;
  }
  if (control != nullptr && control->Stopped()) {
    error_ = "the load was stopped";
  } else {
    error_ = failed ? std::move(firstError) : "no decoder accepts the file";
  }
  return false;
}

}  // namespace quenmoor::imaging
