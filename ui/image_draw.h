// Drawing a picture of the imaging kit on a device context: the preview, the main dialog's
// background and the picture buttons all draw this way.
#pragma once

#include "platform/imaging/ximage.h"
#include "platform/win/gdi.h"

namespace quenmoor::ui {

// Draws the whole of `image` on `dc` with its top left at (x, y), scaled to cx by cy (a negative
// cx or cy stands for the picture's own width or height), in the DC's logical pixels. Nearest
// pixel unless `smooth`; transparent pixels blend over what the DC shows; limited to `clip`
// (logical pixels) when given and always to the DC's own clipping. The DC's state is left as it
// was. False when nothing was drawn: an empty picture, a zero size, an empty clip or an unknown DC.
bool DrawImage(win::HDC dc, const imaging::CxImage& image, int x, int y, int cx, int cy,
               const win::RECT* clip = nullptr, bool smooth = false);

// Loads the program's picture resource `id` (a PNG) for drawing in `window`: the render at twice
// the size where the window's screen has twice the density and the program has one, else the
// picture itself. False when the resource is missing or does not decode.
bool LoadArtwork(imaging::CxImage& image, int id, win::HWND window);

}  // namespace quenmoor::ui
