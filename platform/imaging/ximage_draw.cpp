// Drawing a picture of the kit with cairo: the only part of the kit that needs a drawing library.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/imaging/ximage.h"
#include "platform/owners/cairo_owners.h"

namespace quenmoor::imaging {

bool CxImage::DrawScaled(cairo_t* cr, int x, int y, int cx, int cy, const ClipRect* clip,
                         bool smooth) const {
  if (cr == nullptr || store_.Empty()) return false;
  const double width = cx < 0 ? width_ : cx;
  const double height = cy < 0 ? height_ : cy;
  if (width == 0 || height == 0) return false;
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &scaleX, &scaleY);
  const PixelStore& pixels = StoreFor(std::max(scaleX, scaleY));
  const int storeWidth = static_cast<int>(pixels.Width());
  const int storeHeight = static_cast<int>(pixels.Height());
  // The store has cairo's ARGB32 layout; cairo only reads it here.
  const CairoSurface store{cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.Data())),
      CAIRO_FORMAT_ARGB32, storeWidth, storeHeight, static_cast<int>(pixels.Stride()))};
  if (cairo_surface_status(store) != CAIRO_STATUS_SUCCESS) return false;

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
