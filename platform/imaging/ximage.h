// CxImage: one decoded picture, as a photo viewer shows it (the file's EXIF orientation applied).
// It keeps the picture's true pixel size and a premultiplied ARGB store, upright, that is no
// larger than what the preview draws.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/imaging/decode_job.h"
#include "platform/imaging/decoder.h"
#include "platform/imaging/pixel_store.h"

// Drawing takes a cairo context, but loading a picture needs no drawing library: only DrawScaled
// (ximage_draw.cpp, in quenmoor_imaging_draw) includes cairo.
typedef struct _cairo cairo_t;

namespace quenmoor::imaging {

// Long side the preview's store keeps: twice the 350-pixel pane, for high-density screens.
inline constexpr std::uint32_t kPreviewLongSide = 700;

// A clip rectangle in the drawing context's units; right and bottom are exclusive.
struct ClipRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

class CxImage {
 public:
  CxImage() = default;
  ~CxImage();
  CxImage(const CxImage&) = delete;
  CxImage& operator=(const CxImage&) = delete;
  CxImage(CxImage&& other) noexcept;
  CxImage& operator=(CxImage&& other) noexcept;

  // Decodes the file at `path` as `type`; when that fails, tries every decoder by content, those
  // whose signature matches first. The file is read only in confined decoder processes
  // (confined.h), within their memory and time budget. False when the file cannot be opened or no
  // decoder accepts it; the picture is replaced only on success. The store keeps MinLongSide()
  // pixels on its long side. With a `control`, another thread can follow the rows and stop the
  // load (load_control.h); a stopped load fails.
  bool LoadFromFile(const wchar_t* path, std::uint32_t type, LoadControl* control = nullptr);
  // The same for bytes in memory (a resource, the program's own artwork), decoded in this
  // process, at full size unless `minLongSide` asks for less.
  bool LoadFromMemory(std::span<const std::uint8_t> bytes, std::uint32_t type,
                      std::uint32_t minLongSide = 0);
  bool LoadFromResource(std::span<const std::uint8_t> bytes, std::uint32_t type) {
    return LoadFromMemory(bytes, type);
  }
  // Artwork drawn from one source at two densities: `normal` at its own size, `dense` at twice
  // that size each way. Only the render for `scale` (device pixels per logical pixel; 2 and more
  // pick the dense one) is decoded now, so a start-up pays for one; a draw at the other density
  // decodes the other render then. Sizes (PixelWidth, a negative cx of DrawScaled) are always the
  // normal render's. Both spans must outlive the image (embedded resources do). Without a usable
  // dense render the normal one serves every density.
  bool LoadArtwork(std::span<const std::uint8_t> normal, std::span<const std::uint8_t> dense,
                   std::uint32_t type, int scale);

  // The long side below which file loads stop shrinking; 0 keeps every pixel.
  void SetMinLongSide(std::uint32_t pixels) { minLongSide_ = pixels; }
  std::uint32_t MinLongSide() const { return minLongSide_; }
  // Off for callers that only need to know whether a picture loads and its sizes: the decode is
  // the same, but the store keeps one pixel, so no memory is touched for pixels never drawn.
  void SetKeepPixels(bool keep) { keepPixels_ = keep; }

  bool IsValid() const { return !store_.Empty(); }
  // The type of the decoder that accepted the picture (0 when empty).
  std::uint32_t GetType() const { return type_; }
  // The full size as displayed, whatever the store keeps: orientations 5 to 8 swap the file's
  // stored width and height.
  std::uint32_t PixelWidth() const { return width_; }
  std::uint32_t PixelHeight() const { return height_; }
  // The EXIF orientation (1 to 8) the picture was turned by; 1 when the file has none (0 empty).
  std::uint8_t Orientation() const { return orientation_; }
  // The resolution the file states for printing, in dots per inch as displayed (a quarter turn
  // swaps x and y); 0 when it states none.
  double XDpi() const { return xDpi_; }
  double YDpi() const { return yDpi_; }
  // The name of the colour the file states (colour.h's ColourName: a profile's description such
  // as "Display P3", "BT.2100 PQ" for a description, "sRGB" when it states nothing); empty when
  // the image is. The store shows the picture converted to sRGB, or for a file's picture to the
  // display's profile when one is set (colour.h's SetDisplayProfile): artwork and pictures from
  // memory keep sRGB, as the rest of the window is drawn in.
  const std::string& ColourProfile() const { return colourProfile_; }
  // Bits per sample as the file stores them (0 empty).
  std::uint8_t BitDepth() const { return bitDepth_; }
  // Why the file's colour could not be used (the picture then shows as sRGB); empty when it was.
  const std::string& ColourProblem() const { return colourProblem_; }
  // The store (premultiplied ARGB32), owned by the image; empty when the image is.
  const PixelStore& Store() const { return store_; }
  // Store pixels per picture pixel of artwork: 2 while Store() holds a dense render, else 1.
  int ArtDensity() const { return density_; }
  // Why the last load failed, for developers; empty after a success.
  const char* LastError() const { return error_.c_str(); }

  // Draws the whole picture with its top left at (x, y), scaled to cx by cy; a negative cx or cy
  // stands for the picture's own width or height. A reduction (in device pixels, counting the
  // target surface's device scale) averages the pixels it covers; an enlargement takes the
  // nearest pixel unless `smooth`. Artwork comes from the render that suits the target's
  // density. Blended over
  // what `cr` shows; limited to `clip` when given; `cr`'s state is kept. False when nothing was
  // drawn (empty picture, zero size). Defined in quenmoor_imaging_draw.
  bool DrawScaled(cairo_t* cr, int x, int y, int cx, int cy, const ClipRect* clip,
                  bool smooth) const;

 private:
  // Keeps a successful load's picture, in `display`'s colours (sRGB when empty), or a failed
  // one's reason.
  bool Take(DecodeAnswer answer, std::span<const std::uint8_t> display);
  void Clear();
  // The store to draw on a surface of `deviceScale`: artwork's render for that density.
  const PixelStore& StoreFor(double deviceScale) const;

  PixelStore store_;
  std::uint32_t type_ = kTypeUnknown;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint8_t orientation_ = 0;
  double xDpi_ = 0.0;
  double yDpi_ = 0.0;
  std::string colourProfile_;
  std::uint8_t bitDepth_ = 0;
  std::string colourProblem_;
  std::uint32_t minLongSide_ = kPreviewLongSide;
  bool keepPixels_ = true;
  std::string error_;
  // Artwork: the encoded normal and dense renders, the density of store_, and the render of the
  // other density once a draw needed it.
  std::span<const std::uint8_t> art_[2];
  int density_ = 1;
  mutable PixelStore other_;
  mutable bool otherTried_ = false;
};

}  // namespace quenmoor::imaging
