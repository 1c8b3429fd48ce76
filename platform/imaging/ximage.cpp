#include "platform/imaging/ximage.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/imaging/byte_source.h"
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
    minLongSide_ = other.minLongSide_;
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
  store_.reset();
  type_ = kTypeUnknown;
  width_ = height_ = 0;
  orientation_ = 0;
  art_[0] = art_[1] = {};
  density_ = 1;
  other_.reset();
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

cairo_surface_t* CxImage::StoreFor(double deviceScale) const {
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
  return other_ != nullptr ? other_.get() : store_.get();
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
    ShrinkSink sink(minLongSide);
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
      store_ = sink.TakeSurface();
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

bool CxImage::DrawScaled(cairo_t* cr, int x, int y, int cx, int cy, const ClipRect* clip,
                         bool smooth) const {
  if (cr == nullptr || store_ == nullptr) return false;
  const double width = cx < 0 ? width_ : cx;
  const double height = cy < 0 ? height_ : cy;
  if (width == 0 || height == 0) return false;
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &scaleX, &scaleY);
  cairo_surface_t* store = StoreFor(std::max(scaleX, scaleY));
  const int storeWidth = cairo_image_surface_get_width(store);
  const int storeHeight = cairo_image_surface_get_height(store);

  const CairoSaved saved(cr);
  if (clip) {
    if (clip->right <= clip->left || clip->bottom <= clip->top) return false;
    const double left = clip->left;
    const double top = clip->top;
    cairo_rectangle(cr, left, top, clip->right - left, clip->bottom - top);
    cairo_clip(cr);
  }
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, width / storeWidth, height / storeHeight);
  // A reduction averages the store's pixels under each device pixel (cairo's GOOD filter is a
  // box filter below three quarters): picking one pixel of several would show moiré on fine
  // detail that the picture does not have. Enlargements keep plain pixels unless asked to smooth.
  double deviceX = width / storeWidth;
  double deviceY = height / storeHeight;
  cairo_user_to_device_distance(cr, &deviceX, &deviceY);
  deviceX *= scaleX;  // the surface's own device scale comes on top of the matrix
  deviceY *= scaleY;
  const bool reduces = std::fabs(deviceX) < 1.0 || std::fabs(deviceY) < 1.0;
  cairo_set_source_surface(cr, store, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_filter(pattern, smooth || reduces ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  // Padding keeps the edges solid when smoothing samples past them.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint(cr);
  return true;
}

}  // namespace quenmoor::imaging
