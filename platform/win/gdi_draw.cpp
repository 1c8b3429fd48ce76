// Lines, shapes, pixels and block transfers. Lines and shapes are not anti-aliased; 1-pixel
// lines are rasterised here, pixel by pixel, so that they hit the classic pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/win/gdi_internal.h"
#include "platform/win/gdi_surface.h"

namespace quenmoor::win {

using namespace gdi;

namespace {

struct PenInfo {
  bool visible = false;
  int width = 1;
  int style = PS_SOLID;
  COLORREF color = 0;
};

PenInfo CurrentPen(const DeviceContext& dc) {
  PenInfo info;
  const Object* pen = FindObject(dc.state.pen, OBJ_PEN);
  if (pen == nullptr || pen->pen.lopnStyle == static_cast<UINT>(PS_NULL)) return info;
  info.visible = true;
  info.width = std::max<int>(pen->pen.lopnWidth.x, 1);
  info.style = static_cast<int>(pen->pen.lopnStyle);
  info.color = pen->pen.lopnColor;
  return info;
}

// The brush's colour, or nothing for a null brush or a handle that is no brush.
bool BrushColor(HBRUSH handle, COLORREF& color) {
  const Object* brush = FindObject(handle, OBJ_BRUSH);
  if (brush == nullptr || brush->brush.lbStyle != BS_SOLID) return false;
  color = brush->brush.lbColor;
  return true;
}

// A 1-pixel line in surface pixels from (x0, y0) towards (x1, y1), the end pixel left out.
// Only the steps inside the clip's bounds are walked, so a far-reaching line costs no more than
// the visible part.
void ThinLine(const DeviceContext& dc, long long x0, long long y0, long long x1, long long y1,
              COLORREF color) {
  // Long long keeps the differences exact even for surface coordinates far outside the surface.
  const long long adx = std::llabs(x1 - x0);
  const long long ady = std::llabs(y1 - y0);
  // A zero-length line draws nothing, because its only pixel is the end pixel, which is left out.
  if (adx == 0 && ady == 0) return;
  const Box bounds = Bounds(dc.state.clip);
  if (bounds.Empty()) return;
  // Ties go to x, so a 45-degree line steps along x, one pixel per column.
  const bool xMajor = adx >= ady;
  const long long major = xMajor ? adx : ady;
  const long long minor = xMajor ? ady : adx;
  const long long m0 = xMajor ? x0 : y0;
  const long long n0 = xMajor ? y0 : x0;
  // ms and ns are the step directions, +1 or -1, along the major and minor axes.
  const long long ms = (xMajor ? x1 - x0 : y1 - y0) < 0 ? -1 : 1;
  const long long ns = (xMajor ? y1 - y0 : x1 - x0) < 0 ? -1 : 1;
  const long long lo = xMajor ? bounds.left : bounds.top;
  // hi is the last pixel inside the bounds, because Box's right and bottom edges are exclusive.
  const long long hi = (xMajor ? bounds.right : bounds.bottom) - 1;
  // Steps k in [0, major) whose major coordinate m0 + ms*k lies in [lo, hi].
  long long kLo = ms > 0 ? lo - m0 : m0 - hi;
  // Example: bounds left 10 and right 20 give lo 10 and hi 19. A line going left from m0 = 30 (ms
  // = -1) gets kLo = 30 - 19 = 11 and kHi = 30 - 10 = 20, the steps that land on columns 19 down
  // to 10. When kLo ends above kHi, the loop does not run.
  long long kHi = ms > 0 ? hi - m0 : m0 - lo;
  kLo = std::max(kLo, 0LL);
  // Step major itself would be the end pixel, which is left out.
  kHi = std::min(kHi, major - 1);
  // Consecutive pixels on one row (x-major) or one column (y-major) are collected into one box, so
  // FillBoxes gets one box per run instead of one per pixel.
  Region runs;
  // Example from (0, 0) to (4, 1): major is 4 and minor is 1. For k = 0..3, n is 3/8, 5/8, 7/8 and
  // 9/8 rounded down, that is 0, 0, 0, 1. Step 2 sits exactly at 0.5 and stays on the start row.
  // The runs are {0,0,3,1} and {3,1,4,2}.
  for (long long k = kLo; k <= kHi; ++k) {
    // The minor coordinate rounded to the nearest pixel, halves towards the start.
    const long long n = n0 + ns * ((2 * k * minor + major - 1) / (2 * major));
    const long long m = m0 + ms * k;
    Box pixel = xMajor ? Box{m, n, m + 1, n + 1} : Box{n, m, n + 1, m + 1};
    // A pixel joins the last run when it shares its row or column and touches either end, so runs
    // grow for lines going in either direction.
    if (!runs.empty()) {
      Box& last = runs.back();
      if (xMajor && last.top == pixel.top &&
          (last.right == pixel.left || last.left == pixel.right)) {
        last.left = std::min(last.left, pixel.left), last.right = std::max(last.right, pixel.right);
        continue;
      }
      if (!xMajor && last.left == pixel.left &&
          (last.bottom == pixel.top || last.top == pixel.bottom)) {
        last.top = std::min(last.top, pixel.top), last.bottom = std::max(last.bottom, pixel.bottom);
        continue;
      }
    }
    runs.push_back(pixel);
  }
  FillBoxes(dc, runs, color);
}

// Cuts the segment to the box (Liang-Barsky); false when nothing of it is inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                 double right, double bottom) {
  // t runs from 0 at (x0, y0) to 1 at (x1, y1), and t0 and t1 close in on the part inside the box.
  double t0 = 0.0, t1 = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  // There is one pair per edge: left, right, top, bottom. A point at t is inside edge i when
  // p[i]*t <= q[i].
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
  for (int i = 0; i < 4; ++i) {
    // The segment is parallel to this edge. It lies wholly outside when q is negative; otherwise
    // this edge cuts nothing.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    // A negative p means the segment enters through this edge as t grows, so it raises t0. A
    // positive p means it leaves, so it lowers t1.
    if (p[i] < 0.0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
  }
  if (t0 > t1) return false;
  // The new start goes into temporaries first, because the new end still needs the original x0 and
  // y0.
  const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
  x1 = x0 + t1 * dx, y1 = y0 + t1 * dy;
  x0 = nx0, y0 = ny0;
  return true;
}

// A pen wider than 1 pixel: centred on the line, round ends, like the classic geometric pen.
void WideLine(const DeviceContext& dc, long long x0, long long y0, long long x1, long long y1,
              const PenInfo& pen) {
  const Box b = Bounds(dc.state.clip);
  // Adding 0.5 puts the ends on pixel centres, so the stroke is centred on the pixels the
  // thin-line path would use.
  double ax = static_cast<double>(x0) + 0.5, ay = static_cast<double>(y0) + 0.5;
  double bx = static_cast<double>(x1) + 0.5, by = static_cast<double>(y1) + 0.5;
  // The clip box is widened by the full pen width, more than the round cap's reach of half the
  // width. Cutting the segment therefore never removes a visible end, while far-off coordinates
  // stay away from cairo.
  const double margin = pen.width;
  if (!ClipSegment(ax, ay, bx, by, static_cast<double>(b.left) - margin,
                   static_cast<double>(b.top) - margin, static_cast<double>(b.right) + margin,
                   static_cast<double>(b.bottom) + margin)) {
    return;
  }
  const CairoContext cr = BeginDraw(dc);
  if (cr == nullptr) return;
  SetSourceColor(cr, pen.color);
  cairo_set_line_width(cr, pen.width);
  // Unlike ThinLine, the end point is drawn here, under a round cap.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, ax, ay);
  cairo_line_to(cr, bx, by);
  cairo_stroke(cr);
}

// Uses the DC's pen to draw from (x0, y0) to (x1, y1) in logical coordinates, after mapping both
// ends to surface pixels.
void DrawLine(const DeviceContext& dc, int x0, int y0, int x1, int y1) {
  const PenInfo pen = CurrentPen(dc);
  if (!pen.visible) return;
  const long long sx0 = SurfaceX(dc, x0), sy0 = SurfaceY(dc, y0);
  const long long sx1 = SurfaceX(dc, x1), sy1 = SurfaceY(dc, y1);
  if (pen.width <= 1)
    ThinLine(dc, sx0, sy0, sx1, sy1, pen.color);
  else
    WideLine(dc, sx0, sy0, sx1, sy1, pen);
}

// Orders the corners first, so (10, 10, 0, 0) gives the same box as (0, 0, 10, 10).
Box Normalized(const DeviceContext& dc, int left, int top, int right, int bottom) {
  return SurfaceBox(dc, std::min(left, right), std::min(top, bottom), std::max(left, right),
                    std::max(top, bottom));
}

// Shapes far outside any surface are not handed to cairo, whose coordinates would overflow.
bool Drawable(const Box& box) {
  // 1 << 22 is 4194304 surface pixels in each direction.
  constexpr long long kLimit = 1LL << 22;
  return box.left > -kLimit && box.top > -kLimit && box.right < kLimit && box.bottom < kLimit;
}

// Each box of the clip is tested, not just its bounds, so a point in a gap between boxes counts as
// outside.
bool InClip(const DeviceContext& dc, long long x, long long y) {
  for (const Box& b : dc.state.clip) {
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
  }
  return false;
}

}  // namespace

BOOL MoveToEx(HDC handle, int x, int y, POINT* previous) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return FALSE;
  // previous receives the old position before it is overwritten.
  if (previous != nullptr) *previous = dc->state.position;
  dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC handle, POINT* position) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr || position == nullptr) return FALSE;
  *position = dc->state.position;
  return TRUE;
}

// Draws with the DC's pen, then moves the position to the end point so chained LineTo calls
// continue the path. Because the end pixel is left out, a shared vertex is drawn once.
BOOL LineTo(HDC handle, int x, int y) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return FALSE;
  DrawLine(*dc, dc->state.position.x, dc->state.position.y, x, y);
  dc->state.position = POINT{x, y};
  return TRUE;
}

// Unlike LineTo, this neither uses nor changes the current position. Each segment leaves out its
// end pixel, so inner vertices are drawn by the following segment and the last point is not drawn.
BOOL Polyline(HDC handle, const POINT* points, int count) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr || points == nullptr || count < 2) return FALSE;
  for (int i = 1; i < count; ++i) {
    DrawLine(*dc, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
  }
  return TRUE;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return FALSE;
  const Box box = Normalized(*dc, left, top, right, bottom);
  const PenInfo pen = CurrentPen(*dc);
  COLORREF fill = 0;
  // Example: box 0..10 with a pen fills 1..9 on each axis. Without a pen it fills 0..9, leaving
  // the right column and bottom row unpainted.
  if (BrushColor(dc->state.brush, fill)) {
    // Without a pen the filled area is one pixel smaller in both directions, as classic.
    const Box inner = pen.visible ? Box{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}
                                  : Box{box.left, box.top, box.right - 1, box.bottom - 1};
    if (!inner.Empty()) FillBoxes(*dc, {inner}, fill);
  }
  if (!pen.visible || box.Empty()) return TRUE;
  // The outline is four boxes: top and bottom rows at full width, and the side columns between
  // them, so no corner is painted twice. Example for box 0..4: {0,0,4,1}, {0,3,4,4}, {0,1,1,3} and
  // {3,1,4,3}.
  if (pen.width <= 1) {
    FillBoxes(*dc,
              {Box{box.left, box.top, box.right, box.top + 1},
               Box{box.left, box.bottom - 1, box.right, box.bottom},
               Box{box.left, box.top + 1, box.left + 1, box.bottom - 1},
               Box{box.right - 1, box.top + 1, box.right, box.bottom - 1}},
              pen.color);
    return TRUE;
  }
  // Wide outlines of boxes beyond the limit are skipped, and the call still returns TRUE.
  if (!Drawable(box)) return TRUE;
  const CairoContext cr = BeginDraw(*dc);
  if (cr == nullptr) return TRUE;
  const double w = pen.width;
  // The stroke runs through the centres of the outer pixels, so half the pen lies outside the box.
  double x = static_cast<double>(box.left) + 0.5, y = static_cast<double>(box.top) + 0.5;
  double cx = static_cast<double>(box.right - box.left - 1);
  double cy = static_cast<double>(box.bottom - box.top - 1);
  if (pen.style == PS_INSIDEFRAME) {  // the whole pen stays inside the rectangle
    // Example: box 0..10 with w = 4 gives a rectangle from 2 to 8, whose stroke covers exactly
    // 0..10. When w exceeds the box, the size is held at 0.
    x = static_cast<double>(box.left) + w / 2, y = static_cast<double>(box.top) + w / 2;
    cx = std::max(0.0, static_cast<double>(box.right - box.left) - w);
    cy = std::max(0.0, static_cast<double>(box.bottom - box.top) - w);
  }
  SetSourceColor(cr, pen.color);
  cairo_set_line_width(cr, w);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_rectangle(cr, x, y, cx, cy);
  cairo_stroke(cr);
  return TRUE;
}

BOOL Ellipse(HDC handle, int left, int top, int right, int bottom) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return FALSE;
  const Box box = Normalized(*dc, left, top, right, bottom);
  // Boxes less than 2 pixels wide or tall, or beyond Drawable's limit, draw nothing but still
  // succeed.
  if (box.right - box.left < 2 || box.bottom - box.top < 2 || !Drawable(box)) return TRUE;
  const CairoContext cr = BeginDraw(*dc);
  if (cr == nullptr) return TRUE;
  // The outline runs through the centres of the bounding box's outer pixels.
  const double cx = static_cast<double>(box.left + box.right) / 2;
  const double cy = static_cast<double>(box.top + box.bottom) / 2;
  // Example: box 0..10 gives centre 5 and radius 4.5, so the outline passes through 0.5 and 9.5,
  // the centres of pixels 0 and 9.
  const double rx = static_cast<double>(box.right - box.left - 1) / 2;
  const double ry = static_cast<double>(box.bottom - box.top - 1) / 2;
  {
    const CairoSaved unscaled(cr);  // the pen is not to be scaled with the path
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // A unit circle under this translate and scale becomes an ellipse with radii rx and ry around
    // (cx, cy).
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  }
  COLORREF fill = 0;
  if (BrushColor(dc->state.brush, fill)) {
    SetSourceColor(cr, fill);
    // fill_preserve keeps the path so the outline below strokes the same ellipse. The fill is
    // painted first so the outline lies on top of it.
    cairo_fill_preserve(cr);
  }
  const PenInfo pen = CurrentPen(*dc);
  // The fill does not depend on the pen: with a null pen the ellipse is filled but not outlined.
  if (pen.visible) {
    SetSourceColor(cr, pen.color);
    cairo_set_line_width(cr, pen.width);
    cairo_stroke(cr);
  }
  return TRUE;
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = FindDC(handle);
  const Object* object = FindObject(brush, OBJ_BRUSH);
  // An invalid brush handle fails with 0, but a valid null brush succeeds and paints nothing.
  if (dc == nullptr || rect == nullptr || object == nullptr) return 0;
  COLORREF color = 0;
  if (BrushColor(brush, color)) {
    FillBoxes(*dc, {SurfaceBox(*dc, rect->left, rect->top, rect->right, rect->bottom)}, color);
  }
  return 1;
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = FindDC(handle);
  const Object* object = FindObject(brush, OBJ_BRUSH);
  if (dc == nullptr || rect == nullptr || object == nullptr) return 0;
  const Box b = SurfaceBox(*dc, rect->left, rect->top, rect->right, rect->bottom);
  COLORREF color = 0;
  // Draws a frame one pixel wide in the brush's colour, split into four boxes as in Rectangle's
  // thin outline. The pen is not used.
  if (!b.Empty() && BrushColor(brush, color)) {
    FillBoxes(*dc,
              {Box{b.left, b.top, b.right, b.top + 1}, Box{b.left, b.bottom - 1, b.right, b.bottom},
               Box{b.left, b.top + 1, b.left + 1, b.bottom - 1},
               Box{b.right - 1, b.top + 1, b.right, b.bottom - 1}},
              color);
  }
  return 1;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return CLR_INVALID;
  const long long sx = SurfaceX(*dc, x), sy = SurfaceY(*dc, y);
  // Points outside the clip region are not painted and report CLR_INVALID.
  if (!InClip(*dc, sx, sy)) return CLR_INVALID;
  // Only the low 24 bits of the colour are kept, and that masked value is returned as the colour
  // set.
  FillBoxes(*dc, {Box{sx, sy, sx + 1, sy + 1}}, color & 0xFFFFFF);
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC handle, int x, int y) {
  DeviceContext* dc = FindDC(handle);
  // Only image surfaces in ARGB32 or RGB24 can be read; any other surface gives CLR_INVALID.
  if (dc == nullptr || dc->surface == nullptr) return CLR_INVALID;
  cairo_surface_t* surface = dc->surface;
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return CLR_INVALID;
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return CLR_INVALID;
  const long long sx = SurfaceX(*dc, x), sy = SurfaceY(*dc, y);
  if (!InClip(*dc, sx, sy)) return CLR_INVALID;
  // Flushing makes pending cairo drawing visible in the image data read below.
  cairo_surface_flush(surface);
  // On a high-density surface a logical pixel is a block of device pixels: its colour is their
  // mean (the same as any of them where a shape or fill covers it whole).
  const int scale = SurfaceScale(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  unsigned sum[4] = {0, 0, 0, 0};
  for (int dy = 0; dy < scale; ++dy) {
    // Logical pixel (sx, sy) covers device rows sy*scale through sy*scale + scale - 1, and
    // likewise for columns. Each device pixel takes 4 bytes.
    const unsigned char* row = data + (sy * scale + dy) * stride;
    for (int dx = 0; dx < scale; ++dx) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, row + (sx * scale + dx) * 4, sizeof pixel);
      // cairo stores each pixel as a native 32-bit word, with alpha in the top byte, then red,
      // green and blue. RGB24 leaves the top byte unused, so those pixels count as opaque.
      sum[0] += (pixel >> 16) & 0xFF, sum[1] += (pixel >> 8) & 0xFF, sum[2] += pixel & 0xFF;
      sum[3] += format == CAIRO_FORMAT_ARGB32 ? pixel >> 24 : 255;
    }
  }
  const unsigned count = static_cast<unsigned>(scale * scale);
  // Adding count / 2 rounds each mean to nearest. Example at scale 2: red values 0, 0, 255, 255
  // sum to 510 and give (510 + 2) / 4 = 128.
  unsigned r = (sum[0] + count / 2) / count, g = (sum[1] + count / 2) / count,
           b = (sum[2] + count / 2) / count;
  const unsigned a = (sum[3] + count / 2) / count;
  // A fully transparent pixel has no colour to recover and reads as black.
  if (a == 0) return RGB(0, 0, 0);
  if (a < 255) {  // cairo keeps colours premultiplied
    // Example: a = 128 with premultiplied red 64 gives (64*255 + 64) / 128 = 128. Rounding can
    // exceed 255, hence the clamp below.
    r = (r * 255 + a / 2) / a, g = (g * 255 + a / 2) / a, b = (b * 255 + a / 2) / a;
  }
  return RGB(static_cast<BYTE>(std::min(r, 255U)), static_cast<BYTE>(std::min(g, 255U)),
             static_cast<BYTE>(std::min(b, 255U)));
}

BOOL PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop) {
  DeviceContext* dc = FindDC(handle);
  if (dc == nullptr) return FALSE;
  COLORREF color = 0;
  // Only these three operations are handled; any other rop fails with FALSE.
  switch (rop) {
    case BLACKNESS:
      color = RGB(0, 0, 0);
      break;
    case WHITENESS:
      color = RGB(255, 255, 255);
      break;
    case PATCOPY:
      // A null brush with PATCOPY succeeds without painting.
      if (!BrushColor(dc->state.brush, color)) return TRUE;
      break;
    default:
      return FALSE;
  }
  // Width and height may be negative. Long long keeps x + width exact, and min/max order the
  // edges; for example, x = 10 with width = -4 covers 6..10.
  const long long x1 = static_cast<long long>(x) + width;
  const long long y1 = static_cast<long long>(y) + height;
  FillBoxes(*dc,
            {SurfaceBox(*dc, std::min<long long>(x, x1), std::min<long long>(y, y1),
                        std::max<long long>(x, x1), std::max<long long>(y, y1))},
            color);
  return TRUE;
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rop) {
  // Every other rop goes to PatBlt, which handles only BLACKNESS, WHITENESS and PATCOPY.
  if (rop != SRCCOPY) return PatBlt(destination, x, y, width, height, rop);
  DeviceContext* dst = FindDC(destination);
  DeviceContext* src = FindDC(source);
  if (dst == nullptr || src == nullptr || src->surface == nullptr) return FALSE;
  // Zero or negative sizes succeed with nothing copied.
  if (width <= 0 || height <= 0) return TRUE;
  // Source rectangle in the source's surface pixels, cut to that surface; the destination
  // takes the same pixels at the same offset.
  const long long sx = SurfaceX(*src, sourceX), sy = SurfaceY(*src, sourceY);
  // Only an image source has a known extent. For any other surface the extent is the empty Box, so
  // nothing is copied.
  const Box extent = cairo_surface_get_type(src->surface) == CAIRO_SURFACE_TYPE_IMAGE
                         ? SurfaceExtent(src->surface)
                         : Box{};
  const Box from = Intersect(Box{sx, sy, sx + width, sy + height}, extent);
  if (from.Empty()) return TRUE;
  // dx and dy carry a source surface pixel to its destination surface pixel.
  const long long dx = SurfaceX(*dst, x) - sx, dy = SurfaceY(*dst, y) - sy;
  // Here the destination is cut to the bounds of its clip; BeginDraw's clip then trims it to the
  // exact region.
  const Box to = Intersect(Box{from.left + dx, from.top + dy, from.right + dx, from.bottom + dy},
                           Bounds(dst->state.clip));
  if (to.Empty()) return TRUE;
  const CairoContext cr = BeginDraw(*dst);
  if (cr == nullptr) return TRUE;
  CairoSurface pixels{cairo_surface_reference(src->surface)};
  double offsetX = static_cast<double>(dx), offsetY = static_cast<double>(dy);
  // Reading and writing one surface in a single paint could read pixels already overwritten. So
  // the needed part is first copied into a separate image of the same format and scale.
  if (src->surface == dst->surface) {  // overlapping copy: take the source pixels first
    // part is the destination rectangle moved back into source coordinates, the only source pixels
    // that get drawn.
    const Box part{to.left - dx, to.top - dy, to.right - dx, to.bottom - dy};
    pixels = NewImageSurface(cairo_image_surface_get_format(src->surface),
                             static_cast<int>(part.right - part.left),
                             static_cast<int>(part.bottom - part.top), SurfaceScale(src->surface));
    const CairoContext copy{cairo_create(pixels)};
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(copy, src->surface, static_cast<double>(-part.left),
                             static_cast<double>(-part.top));
    cairo_paint(copy);
    // The copy's origin holds source pixel part.left, which must land on to.left.
    offsetX = static_cast<double>(to.left), offsetY = static_cast<double>(to.top);
  }
  // SOURCE replaces destination pixels, alpha included, instead of blending. NEAREST avoids
  // interpolation, so pixels arrive unchanged.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, pixels, offsetX, offsetY);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, static_cast<double>(to.left), static_cast<double>(to.top),
                  static_cast<double>(to.right - to.left), static_cast<double>(to.bottom - to.top));
  cairo_fill(cr);
  return TRUE;
}

}  // namespace quenmoor::win
