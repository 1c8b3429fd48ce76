// Device contexts: creation on a cairo surface or as memory contexts, their drawing state,
// coordinate mapping and clipping.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/win/gdi_internal.h"
#include "platform/win/gdi_surface.h"

namespace quenmoor::win {
namespace gdi {

namespace {

// 2^20 (1048576) units. SurfaceExtent reports this width and height for any surface that is not an
// image surface, so such a surface's clip, and GetDeviceCaps' HORZRES and VERTRES, use this bound.
constexpr long long kUnbounded = 1LL << 20;  // extent of a surface whose size cairo cannot tell

}  // namespace

// Only the horizontal device scale is read. It is rounded and kept within 1..kMaxSurfaceScale, so
// a null surface or a scale of 0.4 both give 1.
int SurfaceScale(cairo_surface_t* surface) {
  if (surface == nullptr) return 1;
  double x = 1, y = 1;
  cairo_surface_get_device_scale(surface, &x, &y);
  return std::clamp(static_cast<int>(std::lround(x)), 1, kMaxSurfaceScale);
}

// The pixel buffer is the logical size times the scale, and the device scale maps it back. At
// scale 2, a 100x50 surface holds 200x100 pixels but is still drawn on in 100x50 units.
CairoSurface NewImageSurface(cairo_format_t format, int width, int height, int scale) {
  scale = std::clamp(scale, 1, kMaxSurfaceScale);
  CairoSurface surface{cairo_image_surface_create(format, width * scale, height * scale)};
  if (scale != 1) cairo_surface_set_device_scale(surface, scale, scale);
  return surface;
}

// Image surfaces report their pixel size divided by their scale, with integer division. At scale
// 2, a width of 201 pixels gives 100. All other surface types are treated as unbounded.
Box SurfaceExtent(cairo_surface_t* surface) {
  if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
    const int scale = SurfaceScale(surface);
    return Box{0, 0, cairo_image_surface_get_width(surface) / scale,
               cairo_image_surface_get_height(surface) / scale};
  }
  return Box{0, 0, kUnbounded, kUnbounded};
}

namespace {

// The rest of DcState keeps its member defaults. Only the selected objects start as the stock
// black pen, white brush and system font.
DcState DefaultState() {
  DcState state;
  state.pen = StockObject(BLACK_PEN);
  state.brush = StockObject(WHITE_BRUSH);
  state.font = StockObject(SYSTEM_FONT);
  return state;
}

}  // namespace

// Maps a logical x to surface space: x - windowOrg + viewportOrg + the DC's origin on its surface.
// It clamps before and after so extreme inputs cannot overflow. For example, x 10 with windowOrg
// 5, viewportOrg 0 and origin 100 gives 105.
long long SurfaceX(const DeviceContext& dc, long long x) {
  return ClampCoord(ClampCoord(x) - dc.state.windowOrg.x + dc.state.viewportOrg.x + dc.origin.x);
}

long long SurfaceY(const DeviceContext& dc, long long y) {
  return ClampCoord(ClampCoord(y) - dc.state.windowOrg.y + dc.state.viewportOrg.y + dc.origin.y);
}

Box SurfaceBox(const DeviceContext& dc, long long left, long long top, long long right,
               long long bottom) {
  return Box{SurfaceX(dc, left), SurfaceY(dc, top), SurfaceX(dc, right), SurfaceY(dc, bottom)};
}

// Returns an empty context when there is no surface or the clip is empty, so callers can skip
// drawing. The clip boxes are added as one path and clipped together. Anti-aliasing is switched
// off to keep the pixel-exact rules.
CairoContext BeginDraw(const DeviceContext& dc) {
  if (dc.surface == nullptr || dc.state.clip.empty()) return {};
  CairoContext cr{cairo_create(dc.surface)};
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return {};
  for (const Box& b : dc.state.clip) {
    cairo_rectangle(cr, static_cast<double>(b.left), static_cast<double>(b.top),
                    static_cast<double>(b.right - b.left), static_cast<double>(b.bottom - b.top));
  }
  cairo_clip(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  return cr;
}

// Each COLORREF channel (0..255) is scaled to cairo's 0..1 range.
void SetSourceColor(cairo_t* cr, COLORREF color) {
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                       GetBValue(color) / 255.0);
}

// The boxes are in surface coordinates. Cutting them to the clip's bounding box first lets work
// that falls fully outside return early. BeginDraw's clip still trims to the exact clip boxes, and
// every box is filled in one cairo_fill.
void FillBoxes(const DeviceContext& dc, const Region& boxes, COLORREF color) {
  const Region visible = IntersectRegion(boxes, Bounds(dc.state.clip));
  if (visible.empty()) return;
  const CairoContext cr = BeginDraw(dc);
  if (cr == nullptr) return;
  SetSourceColor(cr, color);
  for (const Box& b : visible) {
    cairo_rectangle(cr, static_cast<double>(b.left), static_cast<double>(b.top),
                    static_cast<double>(b.right - b.left), static_cast<double>(b.bottom - b.top));
  }
  cairo_fill(cr);
}

}  // namespace gdi

using namespace gdi;

// The DC takes its own reference to the surface. The optional clip is in surface coordinates and
// is cut to the surface extent. An empty result leaves baseClip empty, so nothing is ever drawn.
// SelectClipRgn(nullptr) later resets the clip to this base clip.
HDC CreateSurfaceDC(cairo_surface_t* surface, POINT origin, const RECT* clip) {
  if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->ownSurface.reset(cairo_surface_reference(surface));
  dc->surface = dc->ownSurface;
  dc->origin = origin;
  Box base = SurfaceExtent(surface);
  if (clip != nullptr)
    base = Intersect(base, Box{clip->left, clip->top, clip->right, clip->bottom});
  if (!base.Empty()) dc->baseClip.push_back(base);
  dc->state = DefaultState();
  dc->state.clip = dc->baseClip;
  return AddDC(std::move(dc));
}

// Removing the DC from the table drops the surface reference taken in CreateSurfaceDC.
void ReleaseSurfaceDC(HDC dc) {
  RemoveDC(dc);
}

cairo_surface_t* SurfaceFromDC(HDC handle) {
  DeviceContext* dc = FindDC(handle);
  return dc == nullptr ? nullptr : dc->surface;
}

// Each call builds a new cairo context and stores it in exported, replacing the one from the
// previous call. The context carries the current clip and is translated so that the caller's (0,0)
// is logical (0,0).
cairo_t* CairoFromDC(HDC handle) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr || dc->surface == nullptr) return nullptr;
  dc->exported.reset(cairo_create(dc->surface));
  cairo_t* cr = dc->exported;
  for (const Box& b : dc->state.clip) {
    cairo_rectangle(cr, static_cast<double>(b.left), static_cast<double>(b.top),
                    static_cast<double>(b.right - b.left), static_cast<double>(b.bottom - b.top));
  }
  // A zero-size rectangle makes the clip empty when the DC has no clip boxes.
  if (dc->state.clip.empty()) cairo_rectangle(cr, 0, 0, 0, 0);  // nothing may be drawn
  cairo_clip(cr);
  cairo_translate(cr, static_cast<double>(SurfaceX(*dc, 0)), static_cast<double>(SurfaceY(*dc, 0)));
  return cr;
}

// other may be null; a non-null handle must be a known DC. Like the classic memory DC, it starts
// with the 1x1 stock bitmap selected, and its clip is that single pixel.
HDC CreateCompatibleDC(HDC other) {
  if (other != nullptr && FindDC(other) == nullptr) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->memory = true;
  dc->bitmap = StockObject(kStockBitmap);
  dc->surface = FindObject(dc->bitmap)->bitmap;
  dc->baseClip = {Box{0, 0, 1, 1}};
  dc->state = DefaultState();
  dc->state.clip = dc->baseClip;
  return AddDC(std::move(dc));
}

BOOL DeleteDC(HDC dc) {
  return RemoveDC(dc) ? TRUE : FALSE;
}

// Saves a copy of the whole state and returns the new depth, so the first save returns 1.
int SaveDC(HDC handle) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return 0;
  dc->saved.push_back(dc->state);
  HoldState(dc->state);
  return static_cast<int>(dc->saved.size());
}

// A negative savedDC counts back from the newest save: -1 is the newest. For example, with depth 3
// and -2, the level is 2. Newer saves are released, then the chosen one becomes current, leaving
// depth level-1.
BOOL RestoreDC(HDC handle, int savedDC) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return FALSE;
  const int depth = static_cast<int>(dc->saved.size());
  const int level = savedDC < 0 ? depth + savedDC + 1 : savedDC;
  if (level < 1 || level > depth) return FALSE;
  while (static_cast<int>(dc->saved.size()) > level) {
    ReleaseState(dc->saved.back());
    dc->saved.pop_back();
  }
  ReleaseState(dc->state);
  dc->state = std::move(dc->saved.back());  // its holds pass to the current state
  dc->saved.pop_back();
  return TRUE;
}

// Modes other than TRANSPARENT and OPAQUE are refused with 0. Otherwise the previous mode is
// returned.
int SetBkMode(HDC handle, int mode) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->state.bkMode, mode);
}

int GetBkMode(HDC handle) {
  DeviceContext* dc = FindDC(handle);
  return dc == nullptr ? 0 : dc->state.bkMode;
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return CLR_INVALID;
  // Only the low 24 bits, the RGB part, are kept. The previous colour is returned.
  return std::exchange(dc->state.bkColor, color & 0xFFFFFF);
}

COLORREF GetBkColor(HDC handle) {
  DeviceContext* dc = FindDC(handle);
  return dc == nullptr ? CLR_INVALID : dc->state.bkColor;
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return CLR_INVALID;
  return std::exchange(dc->state.textColor, color & 0xFFFFFF);
}

COLORREF GetTextColor(HDC handle) {
  DeviceContext* dc = FindDC(handle);
  return dc == nullptr ? CLR_INVALID : dc->state.textColor;
}

UINT SetTextAlign(HDC handle, UINT align) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return GDI_ERROR;
  // Any value is stored unchecked; the previous one is returned.
  return std::exchange(dc->state.textAlign, align);
}

UINT GetTextAlign(HDC handle) {
  DeviceContext* dc = FindDC(handle);
  return dc == nullptr ? GDI_ERROR : dc->state.textAlign;
}

namespace {

// The member pointer chooses the viewport or window origin. previous receives the value from
// before the change. A relative move is summed in 64 bits and then clamped.
BOOL SetOrigin(HDC handle, POINT DcState::*member, int x, int y, POINT* previous, bool relative) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return FALSE;
  POINT& origin = dc->state.*member;
  if (previous != nullptr) *previous = origin;
  const long long nx = relative ? static_cast<long long>(origin.x) + x : x;
  const long long ny = relative ? static_cast<long long>(origin.y) + y : y;
  origin = POINT{static_cast<LONG>(ClampCoord(nx)), static_cast<LONG>(ClampCoord(ny))};
  return TRUE;
}

BOOL GetOrigin(HDC handle, POINT DcState::*member, POINT* origin) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr || origin == nullptr) return FALSE;
  *origin = dc->state.*member;
  return TRUE;
}

// Device to logical (sign -1) or logical to device (sign +1); MM_TEXT, so only the origins move.
BOOL MapPoints(HDC handle, POINT* points, int count, int sign) {
  // count 0 with null points succeeds. For example, with windowOrg (10,0) and viewportOrg (0,0),
  // logical x 15 maps to device x 5, and back again.
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr || count < 0 || (points == nullptr && count > 0)) return FALSE;
  const long long dx = static_cast<long long>(dc->state.viewportOrg.x) - dc->state.windowOrg.x;
  const long long dy = static_cast<long long>(dc->state.viewportOrg.y) - dc->state.windowOrg.y;
  for (int i = 0; i < count; ++i) {
    points[i].x = static_cast<LONG>(ClampCoord(points[i].x + sign * dx));
    points[i].y = static_cast<LONG>(ClampCoord(points[i].y + sign * dy));
  }
  return TRUE;
}

}  // namespace

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetOrigin(dc, &DcState::viewportOrg, x, y, previous, false);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
  return SetOrigin(dc, &DcState::viewportOrg, dx, dy, previous, true);
}
BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
  return GetOrigin(dc, &DcState::viewportOrg, origin);
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetOrigin(dc, &DcState::windowOrg, x, y, previous, false);
}
BOOL GetWindowOrgEx(HDC dc, POINT* origin) {
  return GetOrigin(dc, &DcState::windowOrg, origin);
}
BOOL DPtoLP(HDC dc, POINT* points, int count) {
  return MapPoints(dc, points, count, -1);
}
BOOL LPtoDP(HDC dc, POINT* points, int count) {
  return MapPoints(dc, points, count, +1);
}

// Sizes in millimetres assume 96 dpi: pixels x 25.4 / 96, so 960 pixels give 254 mm. A DC without
// a surface reports a zero size.
int GetDeviceCaps(HDC handle, int index) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return 0;
  const Box extent = dc->surface != nullptr ? SurfaceExtent(dc->surface) : Box{};
  switch (index) {
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZRES:
      return static_cast<int>(extent.right);
    case VERTRES:
      return static_cast<int>(extent.bottom);
    case HORZSIZE:
      return MulDiv(static_cast<int>(extent.right), 254, 960);
    case VERTSIZE:
      return MulDiv(static_cast<int>(extent.bottom), 254, 960);
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    default:
      return 0;
  }
}

// The rectangle is converted with the origins in force now. A later origin change does not move
// the clip.
int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return ERROR;
  dc->state.clip = IntersectRegion(dc->state.clip, SurfaceBox(*dc, left, top, right, bottom));
  return Complexity(dc->state.clip);
}

// Same conversion as IntersectClipRect. The rectangle is cut out of the current clip.
int ExcludeClipRect(HDC handle, int left, int top, int right, int bottom) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return ERROR;
  dc->state.clip = SubtractBox(dc->state.clip, SurfaceBox(*dc, left, top, right, bottom));
  return Complexity(dc->state.clip);
}

// A null region restores the base clip. A region is shifted only by the DC's surface origin, not
// by the viewport or window origins. It is copied into the clip and limited to the base clip.
int SelectClipRgn(HDC handle, HRGN region) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return ERROR;
  if (region == nullptr) {
    dc->state.clip = dc->baseClip;
    return Complexity(dc->state.clip);
  }
  Object* object = FindObject(region, OBJ_REGION);
  if (object == nullptr) return ERROR;
  Region moved;  // the region is in device coordinates
  for (const Box& b : object->region) {
    moved.push_back(Box{ClampCoord(b.left + dc->origin.x), ClampCoord(b.top + dc->origin.y),
                        ClampCoord(b.right + dc->origin.x), ClampCoord(b.bottom + dc->origin.y)});
  }
  dc->state.clip = IntersectRegions(dc->baseClip, moved);
  return Complexity(dc->state.clip);
}

// The bounds are turned back into logical coordinates by subtracting where logical (0,0) lies on
// the surface. An empty clip gives an all-zero box.
int GetClipBox(HDC handle, RECT* box) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr || box == nullptr) return ERROR;
  const Box b = Bounds(dc->state.clip);
  const long long dx = SurfaceX(*dc, 0);
  const long long dy = SurfaceY(*dc, 0);
  *box = b.Empty() ? RECT{0, 0, 0, 0}
                   : RECT{static_cast<LONG>(b.left - dx), static_cast<LONG>(b.top - dy),
                          static_cast<LONG>(b.right - dx), static_cast<LONG>(b.bottom - dy)};
  return Complexity(dc->state.clip);
}

}  // namespace quenmoor::win
