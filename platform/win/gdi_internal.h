// Shared inside the GDI sources only: the object and device-context tables and the region
// arithmetic. Handles are keys into these tables, never pointers, so a stale handle finds
// nothing.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/owners/cairo_owners.h"
#include "platform/win/gdi.h"

namespace quenmoor::win::gdi {

// Device coordinates are kept within the classic 27-bit range, so that products of two of them
// fit in 64 bits and nothing overflows on the way to cairo.
constexpr long long kCoordLimit = 1LL << 27;
long long ClampCoord(long long v);

// --- Regions: sets of non-overlapping rectangles (right and bottom exclusive) --------------
struct Box {
  long long left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};
using Region = std::vector<Box>;

Box Intersect(const Box& a, const Box& b);
Region IntersectRegion(const Region& r, const Box& b);
Region IntersectRegions(const Region& a, const Region& b);
Region SubtractBox(const Region& r, const Box& b);
Region SubtractRegion(const Region& a, const Region& b);
Region UnionRegions(const Region& a, const Region& b);
Box Bounds(const Region& r);
int Complexity(const Region& r);  // NULLREGION, SIMPLEREGION or COMPLEXREGION

// --- Surfaces ------------------------------------------------------------------------------
// Surfaces are measured in logical pixels; a surface for a high-density screen has cairo's device
// scale set to the screen's whole-number scale, so that everything drawn on it in logical pixels
// lands at device resolution.
// The densest surface drawn: a scale of 4 covers every desktop's integer scale.
constexpr int kMaxSurfaceScale = 4;
int SurfaceScale(cairo_surface_t* surface);  // device pixels per logical pixel, at least 1
// An image surface of width x height logical pixels at `scale` device pixels per logical pixel.
CairoSurface NewImageSurface(cairo_format_t format, int width, int height, int scale);
// A surface's size in logical pixels (huge for a surface whose size cairo cannot tell).
Box SurfaceExtent(cairo_surface_t* surface);

// --- Objects -------------------------------------------------------------------------------
struct FontData;  // Pango side of a font, gdi_text.cpp

struct Object {
  DWORD type = 0;  // OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_REGION
  bool stock = false;
  int selections = 0;  // how many DC states hold it; deletion waits until none does
  LOGPEN pen{};
  LOGBRUSH brush{};
  LOGFONTW font{};
  std::shared_ptr<FontData> fontData;
  CairoSurface bitmap;
  Region region;
};

Object* FindObject(HGDIOBJ handle);
Object* FindObject(HGDIOBJ handle, DWORD type);
HGDIOBJ AddObject(std::unique_ptr<Object> object);
HGDIOBJ StockObject(int index);      // never null for the indexes the program uses
constexpr int kStockBitmap = 0x100;  // the 1 x 1 bitmap of a new memory DC

// --- Device contexts -----------------------------------------------------------------------
struct DcState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  int bkMode = OPAQUE;
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  UINT textAlign = TA_LEFT | TA_TOP;
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT position{0, 0};  // current position, logical
  Region clip;           // surface pixels; always inside the base clip
};

struct DeviceContext {
  bool memory = false;
  cairo_surface_t* surface = nullptr;  // surface DC: ownSurface; memory DC: the bitmap's
  CairoSurface ownSurface;
  HBITMAP bitmap = nullptr;  // memory DC: the selected bitmap
  POINT origin{0, 0};        // device 0,0 on the surface
  Region baseClip;           // surface pixels
  DcState state;
  std::vector<DcState> saved;
  CairoContext exported;  // the context handed out by CairoFromDC
};

DeviceContext* FindDC(HDC dc);
HDC AddDC(std::unique_ptr<DeviceContext> dc);
bool RemoveDC(HDC dc);  // lets go of its selected objects
// Selection bookkeeping of a whole state (its pen, brush and font).
void HoldState(const DcState& state);
void ReleaseState(const DcState& state);

// Logical point to surface pixel.
long long SurfaceX(const DeviceContext& dc, long long x);
long long SurfaceY(const DeviceContext& dc, long long y);
Box SurfaceBox(const DeviceContext& dc, long long left, long long top, long long right,
               long long bottom);

// A fresh cairo context on the DC's surface, identity matrix (surface pixels), clipped to the
// DC's clip region, anti-aliasing off. Null when the DC has nothing to draw on or the clip is
// empty.
CairoContext BeginDraw(const DeviceContext& dc);
void SetSourceColor(cairo_t* cr, COLORREF color);
// Fills the boxes (surface pixels) with a colour.
void FillBoxes(const DeviceContext& dc, const Region& boxes, COLORREF color);

}  // namespace quenmoor::win::gdi
