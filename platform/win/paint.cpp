// Invalidation and the paint cycle. Invalidation only marks; painting happens when the queue
// hands out WM_PAINT, or at once through UpdateWindow and RDW_UPDATENOW.
//
// Every device context of a window draws into a scratch surface that holds a copy of the
// pixels under it; releasing the context copies the scratch back through the window's visible
// region. That gives exact clipping to any region (WS_CLIPCHILDREN, WS_CLIPSIBLINGS, the
// update region) while the drawing code only ever sees a rectangle.
#include <algorithm>

#include "platform/win/gdi.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/gdi_surface.h"
#include "platform/win/system.h"
#include "platform/win/window_internal.h"

namespace quenmoor::win {
namespace detail {

// The constructor starts from an empty cairo region and adds the rectangle. An empty or inverted
// rectangle therefore gives an empty region.
Region::Region(const RECT& rc) : r(cairo_region_create()) {
  Add(rc);
}

void Region::Add(const RECT& rc) {
  // Rectangles with no area change nothing. Cairo takes x, y, width and height, so {10,20,30,25}
  // becomes (10,20,20,5).
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  const cairo_rectangle_int_t c{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
  cairo_region_union_rectangle(r, &c);
}

void Region::Subtract(const RECT& rc) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  const cairo_rectangle_int_t c{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
  cairo_region_subtract_rectangle(r, &c);
}

void Region::Intersect(const RECT& rc) {
  // Intersecting with an empty rectangle leaves nothing, whereas Add and Subtract with one leave
  // the region unchanged.
  if (rc.right <= rc.left || rc.bottom <= rc.top) {
    Clear();
    return;
  }
  const cairo_rectangle_int_t c{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
  cairo_region_intersect_rectangle(r, &c);
}

void Region::Clear() {
  cairo_region_destroy(r);
  r = cairo_region_create();
}

RECT Region::Extents() const {
  // An empty region reports {0,0,0,0}, which is what GetUpdateRect and BeginPaint's rcPaint then
  // show. Otherwise, cairo's bounding box is turned back into right and bottom edges.
  if (Empty()) return RECT{0, 0, 0, 0};
  cairo_rectangle_int_t e;
  cairo_region_get_extents(r, &e);
  return RECT{e.x, e.y, e.x + e.width, e.y + e.height};
}

namespace {

// Children controls how marking, unmarking and erasing descend. Default enters a child unless the
// parent has WS_CLIPCHILDREN, All always enters, and None never does.
enum class Children { Default, All, None };

bool Recurse(const Window& w, Children mode) {
  return mode == Children::All || (mode == Children::Default && (w.style & WS_CLIPCHILDREN) == 0);
}

// The part of `region` (the parent's client coordinates) that lies on the child, in the child's
// client coordinates.
Region OnChild(const Window& child, const Region& region) {
  // The clip uses child.rect, the child's whole window rectangle in parent client coordinates. The
  // shift then puts the child's client origin at 0,0. For a child at (10,20) with 2-pixel insets,
  // the parent point (15,25) becomes (3,3).
  Region sub(region);
  sub.Intersect(child.rect);
  const RECT in = NonClientInsets(child);
  sub.Translate(-(child.rect.left + in.left), -(child.rect.top + in.top));
  return sub;
}

void Mark(Window* w, const Region& region, bool erase, Children mode) {
  // A hidden window takes no invalidation, and neither does its subtree, because the walk stops
  // here.
  if ((w->style & WS_VISIBLE) == 0) return;
  Region r(region);
  // Only the client part is stored here. Children receive the original region, each cut to its own
  // rectangle by OnChild.
  r.Intersect(ClientRectOf(*w));
  if (!r.Empty()) {
    w->update.Union(r);
    if (erase) w->erase = true;
  }
  if (!Recurse(*w, mode)) return;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (cw == nullptr || (cw->style & WS_VISIBLE) == 0) continue;
    Region sub = OnChild(*cw, region);
    // Only Default or All reach this point. An All descent stays All, while a Default descent lets
    // each child apply its own WS_CLIPCHILDREN test.
    if (!sub.Empty())
      Mark(cw, sub, erase, mode == Children::All ? Children::All : Children::Default);
  }
}

void Unmark(Window* w, const Region& region, bool all, Children mode) {
  // Unlike Mark, Unmark also reaches hidden windows. When all is true (whole-area validation),
  // erase and internalPaint are dropped at once; otherwise they are dropped only once nothing is
  // left to paint.
  w->update.SubtractRegion(region);
  if (all || w->update.Empty()) {
    w->erase = false;
    w->internalPaint = false;
  }
  if (!Recurse(*w, mode)) return;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (cw == nullptr) continue;
    Region sub = OnChild(*cw, region);
    if (!sub.Empty())
      Unmark(cw, sub, all, mode == Children::All ? Children::All : Children::Default);
  }
}

// internalPaint, set through RDW_INTERNALPAINT, makes a window due for WM_PAINT even with an empty
// update region.
bool NeedsPaint(const Window& w) {
  return !w.update.Empty() || w.internalPaint;
}

// Window rectangle of a child on the top-level surface.
RECT RectOnSurface(const Window& child) {
  // A child's rect is in its parent's client coordinates, so adding the parent's client origin
  // places it on the top-level surface. Without a parent, the offset is 0,0.
  Window* p = Find(child.parent);
  const POINT o = p != nullptr ? ClientOriginOnSurface(*p) : POINT{0, 0};
  return RECT{o.x + child.rect.left, o.y + child.rect.top, o.x + child.rect.right,
              o.y + child.rect.bottom};
}

// What of the window's client area can be seen, on the top-level surface.
Region VisibleOnSurface(const Window& w) {
  // ClientRectOf is used only for its size here (right and bottom), placed at the client origin on
  // the surface.
  const POINT o = ClientOriginOnSurface(w);
  const RECT cr = ClientRectOf(w);
  Region r(RECT{o.x, o.y, o.x + cr.right, o.y + cr.bottom});
  // A window that is hidden itself, or hidden by an ancestor, sees nothing, so drawing through its
  // DC reaches no pixel.
  if (!VisibleChain(w)) {
    r.Clear();
    return r;
  }
  // Each ancestor's client area clips in turn, so the part of a child lying outside any ancestor
  // is cut away.
  for (const Window* a = Find(w.parent); a != nullptr; a = Find(a->parent)) {
    const POINT ao = ClientOriginOnSurface(*a);
    const RECT ac = ClientRectOf(*a);
    r.Intersect(RECT{ao.x, ao.y, ao.x + ac.right, ao.y + ac.bottom});
  }
  if ((w.style & WS_CLIPCHILDREN) != 0) {
    for (HWND c : w.children) {
      Window* cw = Find(c);
      if (cw != nullptr && (cw->style & WS_VISIBLE) != 0) r.Subtract(RectOnSurface(*cw));
    }
  }
  // The walk starts from the window itself. Wherever a window in the chain has WS_CLIPSIBLINGS,
  // the siblings listed before it in its parent's children are cut away.
  for (const Window* x = &w; x != nullptr && x->parent != nullptr; x = Find(x->parent)) {
    if ((x->style & WS_CLIPSIBLINGS) == 0) continue;
    Window* p = Find(x->parent);
    if (p == nullptr) break;
    for (HWND s : p->children) {
      if (s == x->hwnd) break;  // only the siblings above
      Window* sw = Find(s);
      if (sw != nullptr && (sw->style & WS_VISIBLE) != 0) r.Subtract(RectOnSurface(*sw));
    }
  }
  return r;
}

// The window's whole rectangle on the surface, as far as its ancestors and upper siblings let it
// be seen.
Region FrameOnSurface(const Window& w) {
  // A top-level window starts from an empty region because the host draws its frame. Unlike
  // VisibleOnSurface, the window's own children are not subtracted, so a window DC covers them.
  Region r(w.parent != nullptr ? RectOnSurface(w) : RECT{0, 0, 0, 0});
  if (!VisibleChain(w)) {
    r.Clear();
    return r;
  }
  for (const Window* a = Find(w.parent); a != nullptr; a = Find(a->parent)) {
    const POINT ao = ClientOriginOnSurface(*a);
    const RECT ac = ClientRectOf(*a);
    r.Intersect(RECT{ao.x, ao.y, ao.x + ac.right, ao.y + ac.bottom});
  }
  for (const Window* x = &w; x != nullptr && x->parent != nullptr; x = Find(x->parent)) {
    if ((x->style & WS_CLIPSIBLINGS) == 0) continue;
    Window* p = Find(x->parent);
    if (p == nullptr) break;
    for (HWND s : p->children) {
      if (s == x->hwnd) break;
      Window* sw = Find(s);
      if (sw != nullptr && (sw->style & WS_VISIBLE) != 0) r.Subtract(RectOnSurface(*sw));
    }
  }
  return r;
}

HDC MakeSurfaceDC(cairo_surface_t* surface, POINT origin, const RECT* clip) {
  return CreateSurfaceDC(surface, origin, clip);
}

void FreeSurfaceDC(HDC hdc) {
  ReleaseSurfaceDC(hdc);
}

// A DC over `region` (surface coordinates) whose logical 0,0 lies at `origin` on the surface.
HDC OpenSurfaceTarget(Window* w, Region region, POINT origin);

// clientRegion is in client coordinates. Shifted to the surface and cut to what is visible, it
// becomes the clip through which CloseTarget later copies the scratch back.
HDC OpenTarget(Window* w, const Region& clientRegion) {
  const POINT origin = ClientOriginOnSurface(*w);
  Region region(clientRegion);
  region.Translate(origin.x, origin.y);
  region.Intersect(VisibleOnSurface(*w));
  return OpenSurfaceTarget(w, std::move(region), origin);
}

HDC OpenSurfaceTarget(Window* w, Region region, POINT origin) {
  Window* top = TopLevelOf(w);
  EnsureSurface(top);
  // The scratch spans only the region's bounding box. Width and height are at least 1, so an empty
  // region still gets a 1x1 surface and a working DC.
  const RECT bounds = region.Extents();
  const int width = std::max<int>(1, bounds.right - bounds.left);
  const int height = std::max<int>(1, bounds.bottom - bounds.top);
  CairoSurface scratch =
      gdi::NewImageSurface(CAIRO_FORMAT_ARGB32, width, height, gdi::SurfaceScale(top->surface));
  // The scratch is seeded with the surface pixels under it, so drawing that blends or leaves areas
  // alone keeps what was already there. The offset aligns surface point (bounds.left, bounds.top)
  // with scratch 0,0.
  if (!region.Empty()) {
    const CairoContext cr{cairo_create(scratch)};
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, top->surface, -bounds.left, -bounds.top);
    cairo_paint(cr);
  }
  // local is the origin in scratch coordinates. Origin (50,40) with bounds starting at (30,30)
  // puts logical 0,0 at (20,10).
  const POINT local{origin.x - bounds.left, origin.y - bounds.top};
  HDC hdc = MakeSurfaceDC(scratch, local, nullptr);
  if (hdc == nullptr) return nullptr;
  // The DC is tracked in S().dcs by its handle value, where CloseTarget, WindowFromDC and
  // ForgetDCsOf find it. The last field, false, marks a window target rather than a screen target.
  S().dcs.emplace(reinterpret_cast<UINT_PTR>(hdc), PaintTarget{w->hwnd, std::move(scratch), bounds,
                                                               local, region, top->hwnd, false});
  return hdc;
}

bool CloseTarget(HDC hdc, bool copyBack) {
  auto& dcs = S().dcs;
  auto it = dcs.find(reinterpret_cast<UINT_PTR>(hdc));
  if (it == dcs.end()) return false;
  // The entry is moved out and erased before anything else, so releasing the same handle a second
  // time returns false and does nothing.
  PaintTarget t = std::move(it->second);
  dcs.erase(it);
  FreeSurfaceDC(hdc);
  cairo_surface_flush(t.scratch);
  Window* top = Find(t.topLevel);
  // Drawing is discarded when copyBack is false (as in ForgetDCsOf), for screen DCs, and when no
  // visible clip remains.
  if (copyBack && !t.screen && top != nullptr && top->surface != nullptr && !t.clip.Empty()) {
    const CairoContext cr{cairo_create(top->surface)};
    const int n = cairo_region_num_rectangles(t.clip.r);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t rc;
      cairo_region_get_rectangle(t.clip.r, i, &rc);
      cairo_rectangle(cr, rc.x, rc.y, rc.width, rc.height);
    }
    // The clip is built from the region's own rectangles, so only visible pixels are replaced even
    // where the scratch box spans siblings or clipped children. SOURCE replaces pixels instead of
    // blending them.
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, t.scratch, t.bounds.left, t.bounds.top);
    cairo_paint(cr);
    cairo_surface_flush(top->surface);
    // Only a visible top-level window is presented, and only the extents of the area that changed.
    if (S().host != nullptr && (top->style & WS_VISIBLE) != 0) {
      S().host->Present(top->hwnd, top->surface, t.clip.Extents());
    }
  }
  return true;
}

Region WholeClient(const Window& w) {
  return Region(ClientRectOf(w));
}

// The rectangles of a GDI region, or nothing for a handle that is not a region.
bool FromGdiRegion(HRGN rgn, Region* out) {
  // For any handle other than a region, FindObject returns null and out is left untouched.
  // RedrawWindow then fails before marking anything.
  const gdi::Object* object = gdi::FindObject(rgn, OBJ_REGION);
  if (object == nullptr) return false;
  out->Clear();
  for (const gdi::Box& b : object->region) {
    out->Add(RECT{static_cast<LONG>(b.left), static_cast<LONG>(b.top), static_cast<LONG>(b.right),
                  static_cast<LONG>(b.bottom)});
  }
  return true;
}

// Sends WM_ERASEBKGND now to the windows that wait for it; their painting stays due.
void EraseNow(Window* w, Children mode) {
  // Only windows with erase set and a non-empty update region are erased. The flag is cleared
  // before sending, so a nested call skips this window, while update stays so WM_PAINT still
  // follows.
  if (w == nullptr || !VisibleChain(*w)) return;
  const HWND hwnd = w->hwnd;
  if (w->erase && !w->update.Empty()) {
    w->erase = false;
    HDC hdc = OpenTarget(w, w->update);
    if (hdc != nullptr) {
      SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
      CloseTarget(hdc, true);
    }
  }
  // The erase handler may destroy the window, so it is looked up again by handle. The child list
  // is copied because handlers may change it.
  w = FindAlive(hwnd);
  if (w == nullptr || !Recurse(*w, mode)) return;
  const auto children = w->children;
  for (HWND c : children)
    EraseNow(FindAlive(c), mode == Children::All ? Children::All : Children::Default);
}

}  // namespace

// With children false, only this window is marked, whatever its WS_CLIPCHILDREN setting.
void InvalidateClient(Window* w, const Region& clientRegion, bool erase, bool children) {
  Mark(w, clientRegion, erase, children ? Children::Default : Children::None);
}

// frameDirty is set on the window and on every descendant. BeginPaint then sends each of them one
// WM_NCPAINT.
void DirtyFrames(Window* w) {
  w->frameDirty = true;
  for (HWND c : w->children) {
    if (Window* cw = Find(c)) DirtyFrames(cw);
  }
}

// Every descendant is marked in full regardless of WS_CLIPCHILDREN, and the frames are redrawn
// too.
void InvalidateAll(Window* w, bool erase) {
  DirtyFrames(w);
  Mark(w, WholeClient(*w), erase, Children::All);
}

void InvalidateParentArea(Window* w) {
  Window* p = Find(w->parent);
  if (p == nullptr) return;
  // w->rect is in the parent's client coordinates, so it names the area the window leaves behind.
  // The parent alone is marked there, and each other visible sibling gets its own part through
  // OnChild.
  Region area(w->rect);
  Mark(p, area, true, Children::None);
  // What the window covered of its siblings shows again.
  for (HWND s : p->children) {
    Window* sw = Find(s);
    if (sw == nullptr || sw == w || (sw->style & WS_VISIBLE) == 0) continue;
    Region sub = OnChild(*sw, area);
    if (!sub.Empty()) Mark(sw, sub, true, Children::Default);
  }
}

// The search is depth-first over the top-level windows, parents before children. With a filter,
// only the filter window and its descendants are returned. A hidden or destroying window hides its
// whole subtree.
HWND FindWindowToPaint(HWND filter) {
  struct Walk {
    static HWND In(HWND hwnd, bool accept, HWND filter) {
      Window* w = Find(hwnd);
      if (w == nullptr || (w->style & WS_VISIBLE) == 0 || w->destroying) return nullptr;
      accept = accept || hwnd == filter;
      if (accept && NeedsPaint(*w)) return hwnd;
      for (HWND c : w->children) {
        if (HWND h = In(c, accept, filter)) return h;
      }
      return nullptr;
    }
  };
  for (HWND t : S().topLevels) {
    if (HWND h = Walk::In(t, filter == nullptr, filter)) return h;
  }
  return nullptr;
}

// WM_PAINT is sent to the window and then to every child, regardless of clipping styles. The
// window is found again afterwards, and the child list is copied before the recursion.
void UpdateNow(Window* w) {
  if (w == nullptr || !VisibleChain(*w)) return;
  const HWND hwnd = w->hwnd;
  if (NeedsPaint(*w)) SendMessageW(hwnd, WM_PAINT, 0, 0);
  w = FindAlive(hwnd);
  if (w == nullptr) return;
  const auto children = w->children;
  for (HWND c : children) UpdateNow(FindAlive(c));
}

void EnsureSurface(Window* top) {
  const RECT c = ClientRectOf(*top);
  // A client area of zero size still gets a 1x1 surface.
  const int width = std::max<int>(1, c.right);
  const int height = std::max<int>(1, c.bottom);
  // The host's scale for the window (a high-density screen's 2): the surface keeps logical sizes
  // and draws at that many device pixels per logical pixel.
  const int scale = std::clamp(S().host != nullptr ? S().host->SurfaceScale(top->hwnd) : 1, 1,
                               gdi::kMaxSurfaceScale);
  // The surface is kept when its scale and device size match. For example, a 200x100 client at
  // scale 2 needs 400x200 device pixels.
  if (top->surface != nullptr && gdi::SurfaceScale(top->surface) == scale &&
      cairo_image_surface_get_width(top->surface) == width * scale &&
      cairo_image_surface_get_height(top->surface) == height * scale) {
    return;
  }
  // A new surface starts white and then takes the old pixels at 0,0. Earlier drawing therefore
  // stays until it is repainted, and newly gained area shows white.
  CairoSurface fresh = gdi::NewImageSurface(CAIRO_FORMAT_ARGB32, width, height, scale);
  {
    const CairoContext cr{cairo_create(fresh)};
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (top->surface != nullptr) {
      cairo_set_source_surface(cr, top->surface, 0, 0);
      cairo_paint(cr);
    }
  }
  top->surface = std::move(fresh);
}

void ForgetDCsOf(HWND hwnd) {
  // DCs are collected first, because CloseTarget erases from S().dcs while the loop would still be
  // iterating over it. DCs of the window, and DCs drawing onto it as a top-level window, are
  // dropped without copying back.
  std::vector<HDC> gone;
  for (auto& [key, t] : S().dcs) {
    if (t.hwnd == hwnd || t.topLevel == hwnd) gone.push_back(reinterpret_cast<HDC>(key));
  }
  for (HDC hdc : gone) CloseTarget(hdc, false);
}

void FillClientWithBrush(HDC hdc, const RECT& client, HBRUSH brush) {
  const auto value = reinterpret_cast<UINT_PTR>(brush);
  if (value == 0) return;
  // Handle values up to COLOR_MENUBAR + 1 are not real brushes but system colour indices plus one.
  // For example, value 6 means index 5.
  if (value <= static_cast<UINT_PTR>(COLOR_MENUBAR + 1)) {
    // A system colour index plus one, as window classes name their background.
    brush = GetSysColorBrush(static_cast<int>(value - 1));
  }
  FillRect(hdc, &client, brush);
}

void PaintFrame(Window* w) {
  // Top-level frames are drawn by the host. A child without non-client insets has nothing to draw.
  if (w == nullptr || w->parent == nullptr) return;
  const RECT in = NonClientInsets(*w);
  if ((in.left | in.top | in.right | in.bottom) == 0) return;
  HDC dc = GetWindowDC(w->hwnd);
  if (dc == nullptr) return;
  // r is in window coordinates from 0,0, which matches GetWindowDC's logical origin at the
  // window's top left.
  RECT r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  auto line = [dc](LONG l, LONG t, LONG rr, LONG b, int color) {
    const RECT e{l, t, rr, b};
    FillRect(dc, &e, GetSysColorBrush(color));
  };
  // One pixel of two colours: upper-left and lower-right, then move inwards.
  auto edge = [&](int upperLeft, int lowerRight) {
    line(r.left, r.top, r.right, r.top + 1, upperLeft);
    line(r.left, r.top, r.left + 1, r.bottom, upperLeft);
    line(r.left, r.bottom - 1, r.right, r.bottom, lowerRight);
    line(r.right - 1, r.top, r.right, r.bottom, lowerRight);
    InflateRect(&r, -1, -1);
  };
  // Dialog and thick frames draw SM_CXDLGFRAME rings of button face, and WS_BORDER draws one ring.
  // Edges then come inside, so a WS_BORDER child with WS_EX_CLIENTEDGE gets three rings.
  if ((w->style & (WS_DLGFRAME | WS_THICKFRAME)) != 0 || (w->exStyle & WS_EX_DLGMODALFRAME) != 0) {
    for (int i = 0; i < GetSystemMetrics(SM_CXDLGFRAME); ++i) edge(COLOR_BTNFACE, COLOR_BTNFACE);
  } else if ((w->style & WS_BORDER) != 0) {
    edge(COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
  }
  if ((w->exStyle & WS_EX_CLIENTEDGE) != 0) {
    edge(COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    edge(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  }
  if ((w->exStyle & WS_EX_STATICEDGE) != 0) edge(COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  ReleaseDC(w->hwnd, dc);
}

}  // namespace detail

using namespace detail;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  // A null window invalidates every top-level window, its frames and all its descendants, ignoring
  // WS_CLIPCHILDREN.
  if (hwnd == nullptr) {
    for (HWND t : S().topLevels) {
      if (Window* w = FindAlive(t)) InvalidateAll(w, erase != FALSE);
    }
    return TRUE;
  }
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return FALSE;
  // rect is in client coordinates. Without one, the whole client area is marked.
  Mark(w, rect != nullptr ? Region(*rect) : WholeClient(*w), erase != FALSE, Children::Default);
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  return RedrawWindow(hwnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0U));
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
  return RedrawWindow(hwnd, nullptr, rgn, RDW_VALIDATE);
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return FALSE;
  // Validating with a null rect also clears the erase and internal-paint flags, on the window and
  // on every child the walk reaches.
  Unmark(w, rect != nullptr ? Region(*rect) : WholeClient(*w), rect == nullptr, Children::Default);
  return TRUE;
}

// The third argument is ignored. The result is TRUE only when the update region is non-empty, and
// rect receives its extents, or zeros when it is empty.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  const RECT e = w->update.Extents();
  if (rect != nullptr) *rect = e;
  return w->update.Empty() ? FALSE : TRUE;
}

namespace {

// A parent without WS_CLIPCHILDREN paints over its children. While it still waits for its own
// paint, it goes first; painted later, it would cover what the child draws now.
void UpdateParentsFirst(Window* w) {
  // The walk goes up while ancestors paint over their children and keeps the highest one that
  // needs paint. UpdateNow from there reaches w as well, because it descends into every child.
  Window* first = nullptr;
  for (Window* a = Find(w->parent); a != nullptr && (a->style & WS_CLIPCHILDREN) == 0;
       a = Find(a->parent)) {
    if (NeedsPaint(*a)) first = a;
  }
  UpdateNow(first != nullptr ? first : w);
}

}  // namespace

BOOL UpdateWindow(HWND hwnd) {
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return FALSE;
  UpdateParentsFirst(w);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
  if (hwnd == nullptr) {
    // The list of top-level windows is copied because redrawing may create or destroy windows.
    const auto tops = S().topLevels;
    for (HWND t : tops) RedrawWindow(t, rect, rgn, flags);
    return TRUE;
  }
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return FALSE;
  // RDW_ALLCHILDREN wins when both it and RDW_NOCHILDREN are set.
  const Children mode = (flags & RDW_ALLCHILDREN) != 0  ? Children::All
                        : (flags & RDW_NOCHILDREN) != 0 ? Children::None
                                                        : Children::Default;
  Region region = rect != nullptr ? Region(*rect) : WholeClient(*w);
  // A region handle replaces rect. A handle that is not a region fails the call before anything is
  // marked.
  if (rgn != nullptr && !FromGdiRegion(rgn, &region)) return FALSE;
  // RDW_INVALIDATE wins over RDW_VALIDATE when both are given. RDW_INTERNALPAINT sticks only on a
  // visible window.
  if ((flags & RDW_INVALIDATE) != 0) {
    if ((flags & RDW_FRAME) != 0) w->frameDirty = true;
    Mark(w, region, (flags & RDW_ERASE) != 0, mode);
    if ((flags & RDW_INTERNALPAINT) != 0 && (w->style & WS_VISIBLE) != 0) w->internalPaint = true;
  } else if ((flags & RDW_VALIDATE) != 0) {
    // The call counts as validating everything only when it has neither a rect nor a region.
    Unmark(w, region, rect == nullptr && rgn == nullptr, mode);
    if ((flags & RDW_NOERASE) != 0) w->erase = false;
    if ((flags & RDW_NOINTERNALPAINT) != 0) w->internalPaint = false;
  }
  // RDW_UPDATENOW, which paints and lets WM_PAINT erase, takes precedence over RDW_ERASENOW, which
  // only sends WM_ERASEBKGND.
  if ((flags & RDW_UPDATENOW) != 0) {
    UpdateParentsFirst(w);
  } else if ((flags & RDW_ERASENOW) != 0) {
    EraseNow(w, mode);
  }
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = Find(hwnd);
  // ps is zeroed first, so a failed call leaves hdc null, which EndPaint's CloseTarget ignores.
  if (ps != nullptr) *ps = PAINTSTRUCT{};
  if (w == nullptr || ps == nullptr) return nullptr;
  Region region(w->update);
  region.Intersect(ClientRectOf(*w));
  // The update region is cleared before any message is sent. Invalidation that happens while
  // painting therefore lands in a fresh region and brings another WM_PAINT.
  w->update.Clear();
  w->internalPaint = false;
  if (w->frameDirty) {
    w->frameDirty = false;
    const RECT in = NonClientInsets(*w);
    if (w->parent != nullptr && (in.left | in.top | in.right | in.bottom) != 0) {
      SendMessageW(hwnd, WM_NCPAINT, 1, 0);
      // The WM_NCPAINT handler may destroy the window, so it is looked up again before the DC is
      // opened.
      w = Find(hwnd);
      if (w == nullptr) return nullptr;
    }
  }
  const bool erase = w->erase;
  w->erase = false;
  HDC hdc = OpenTarget(w, region);
  if (hdc == nullptr) return nullptr;
  ps->hdc = hdc;
  ps->rcPaint = region.Extents();
  if (erase) {
    ps->fErase =
        SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0 ? TRUE : FALSE;
  }
  return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps == nullptr) return FALSE;
  CloseTarget(ps->hdc, true);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  // A screen DC draws into a private 1x1 scratch that is discarded on release, so it serves for
  // measuring rather than for visible drawing.
  if (hwnd == nullptr) {
    CairoSurface scratch{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)};
    HDC hdc = MakeSurfaceDC(scratch, POINT{0, 0}, nullptr);
    if (hdc == nullptr) return nullptr;
    S().dcs.emplace(
        reinterpret_cast<UINT_PTR>(hdc),
        PaintTarget{nullptr, std::move(scratch), RECT{}, POINT{}, Region(), nullptr, true});
    return hdc;
  }
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return nullptr;
  // The DC covers the whole client area, clipped to what can be seen.
  return OpenTarget(w, WholeClient(*w));
}

HDC GetWindowDC(HWND hwnd) {
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return nullptr;
  if (w->parent == nullptr) return GetDC(hwnd);  // the host draws top-level frames
  const RECT r = RectOnSurface(*w);
  // A child's window DC puts logical 0,0 at the window's top left on the surface. It clips to the
  // window's whole rectangle, as far as ancestors and upper siblings allow.
  return OpenSurfaceTarget(w, FrameOnSurface(*w), POINT{r.left, r.top});
}

int ReleaseDC(HWND, HDC hdc) {
  // ReleaseDC returns 0 for a DC that is not tracked, including one already released.
  return CloseTarget(hdc, true) ? 1 : 0;
}

HWND WindowFromDC(HDC hdc) {
  auto& dcs = S().dcs;
  auto it = dcs.find(reinterpret_cast<UINT_PTR>(hdc));
  return it == dcs.end() ? nullptr : it->second.hwnd;
}

// All due windows are painted now, top-level windows in order. The modal work loop calls this
// while it waits for its worker.
void HostPaintPending() {
  const auto tops = S().topLevels;
  for (HWND t : tops) UpdateNow(FindAlive(t));
}

void HostScaleChanged(HWND topLevel) {
  Window* w = FindAlive(topLevel);
  if (w == nullptr || w->parent != nullptr || w->surface == nullptr) return;
  const int before = gdi::SurfaceScale(w->surface);
  EnsureSurface(w);
  // Only a change of scale forces a full repaint. A resize alone keeps the copied pixels.
  if (gdi::SurfaceScale(w->surface) != before) InvalidateAll(w, true);  // drawn anew, sharp
}

cairo_surface_t* HostSurface(HWND topLevel) {
  Window* w = Find(topLevel);
  // Child windows have no surface of their own. For a top-level window, the surface is first
  // created or resized to fit its client area.
  if (w == nullptr || w->parent != nullptr) return nullptr;
  EnsureSurface(w);
  return w->surface;
}

}  // namespace quenmoor::win
