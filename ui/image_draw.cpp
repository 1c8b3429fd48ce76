#include "ui/image_draw.h"

#include "platform/win/gdi_surface.h"

namespace quenmoor::ui {

bool DrawImage(win::HDC dc, const imaging::CxImage& image, int x, int y, int cx, int cy,
               const win::RECT* clip, bool smooth) {
  cairo_t* cr = win::CairoFromDC(dc);
  if (cr == nullptr) return false;
  // The kit saves and restores the context around its drawing.
  imaging::ClipRect box;
  if (clip != nullptr) box = {clip->left, clip->top, clip->right, clip->bottom};
  return image.DrawScaled(cr, x, y, cx, cy, clip != nullptr ? &box : nullptr, smooth);
}

}  // namespace quenmoor::ui
