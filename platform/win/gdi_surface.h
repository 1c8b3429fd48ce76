// Where GDI meets cairo: device contexts on a cairo image surface (the window system's paint
// code makes one per paint or GetDC), and the cairo context that the imaging kit draws with.
#pragma once

#include <cairo.h>

#include "platform/win/gdi.h"

namespace quenmoor::win {

// A device context whose logical 0,0 lies at `origin` on `surface`, clipped to `clip` (surface
// pixels; null: the whole surface). Holds a reference to the surface until released. Returns
// null for a null or failed surface.
HDC CreateSurfaceDC(cairo_surface_t* surface, POINT origin, const RECT* clip);
// Ends a context made by CreateSurfaceDC (DeleteDC does the same); its selected objects are
// let go and may then be deleted. A stale or unknown handle is ignored.
void ReleaseSurfaceDC(HDC dc);

// A cairo context on the DC's surface, translated to the DC's origin and viewport origin and
// clipped to its clip region, so that user space equals the DC's logical pixels. Owned by the
// DC: valid until the next CairoFromDC on the same DC, a SelectObject of a bitmap, or the end
// of the DC. The caller saves and restores any state it changes. Null for an unknown DC.
cairo_t* CairoFromDC(HDC dc);

// The surface a DC draws on (a memory DC's selected bitmap), not referenced; null if none.
cairo_surface_t* SurfaceFromDC(HDC dc);

}  // namespace quenmoor::win
