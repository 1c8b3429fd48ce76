// Window and client rectangles, moving and sizing, coordinate mapping and hit testing.
#include <algorithm>

#include "platform/win/system.h"
#include "platform/win/window_internal.h"

namespace quenmoor::win {
namespace detail {

// The frame width is chosen by the first tier that matches: a full caption, then a dialog or thick
// frame, then a plain border. WS_CAPTION contains both WS_BORDER and WS_DLGFRAME, so it is tested
// for equality and a bare WS_BORDER falls to the third tier. Edge extended styles are added on
// top. All four sides get the frame width, and the top also gets the caption height.
RECT NonClientInsets(const Window& w) {
  int frame = 0;
  int caption = 0;
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    frame = GetSystemMetrics(SM_CXDLGFRAME);
    caption = GetSystemMetrics(SM_CYCAPTION);
  } else if ((w.style & (WS_DLGFRAME | WS_THICKFRAME)) != 0 ||
             (w.exStyle & WS_EX_DLGMODALFRAME) != 0) {
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  } else if ((w.style & WS_BORDER) != 0) {
    frame = GetSystemMetrics(SM_CXBORDER);
  }
  if ((w.exStyle & WS_EX_CLIENTEDGE) != 0) frame += GetSystemMetrics(SM_CXEDGE);
  if ((w.exStyle & WS_EX_STATICEDGE) != 0) frame += GetSystemMetrics(SM_CXBORDER);
  return RECT{frame, frame + caption, frame, frame};
}

// The client rectangle always starts at 0,0. Its size is the window size minus the insets, never
// negative. For example, a 200×150 window with a frame of 3 and a caption of 18 gives 194×126.
RECT ClientRectOf(const Window& w) {
  const RECT in = NonClientInsets(w);
  const LONG width = std::max<LONG>(0, (w.rect.right - w.rect.left) - in.left - in.right);
  const LONG height = std::max<LONG>(0, (w.rect.bottom - w.rect.top) - in.top - in.bottom);
  return RECT{0, 0, width, height};
}

// A child's rect is relative to its parent's client area, so the parent's screen client origin is
// added, recursing up the chain. A parent that cannot be found counts as 0,0.
POINT WindowOriginScreen(const Window& w) {
  if (w.parent == nullptr) return POINT{w.rect.left, w.rect.top};
  Window* p = Find(w.parent);
  POINT o = p != nullptr ? ClientOriginScreen(*p) : POINT{0, 0};
  return POINT{o.x + w.rect.left, o.y + w.rect.top};
}

POINT ClientOriginScreen(const Window& w) {
  const POINT o = WindowOriginScreen(w);
  const RECT in = NonClientInsets(w);
  return POINT{o.x + in.left, o.y + in.top};
}

Window* TopLevelOf(Window* w) {
  while (w != nullptr && w->parent != nullptr) {
    Window* p = Find(w->parent);
    if (p == nullptr) break;
    w = p;
  }
  return w;
}

// A top-level window's client area starts at 0,0 on its surface. Each child adds its offset within
// its parent and its own insets.
POINT ClientOriginOnSurface(const Window& w) {
  if (w.parent == nullptr) return POINT{0, 0};
  Window* p = Find(w.parent);
  const POINT o = p != nullptr ? ClientOriginOnSurface(*p) : POINT{0, 0};
  const RECT in = NonClientInsets(w);
  return POINT{o.x + w.rect.left + in.left, o.y + w.rect.top + in.top};
}

// Walks up through Find. A parent handle that is not found ends the walk as though the window were
// top-level.
bool VisibleChain(const Window& w) {
  for (const Window* c = &w; c != nullptr; c = Find(c->parent)) {
    if ((c->style & WS_VISIBLE) == 0) return false;
  }
  return true;
}

bool EnabledChain(const Window& w) {
  for (const Window* c = &w; c != nullptr; c = Find(c->parent)) {
    if ((c->style & WS_DISABLED) != 0) return false;
  }
  return true;
}

namespace {

bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The deepest child of `parent` under `pt` (parent's client coordinates), or null.
HWND HitChild(Window* parent, POINT pt, POINT screen) {
  // Copies the child list because WM_NCHITTEST runs window code that may change it. Children are
  // tried from the front, which is where SetWindowPos places HWND_TOP. A visible disabled child
  // under the point stops the search, so the parent takes the hit. A child answering HTTRANSPARENT
  // passes the point on to the siblings after it.
  const auto children = parent->children;
  for (HWND c : children) {
    Window* cw = Find(c);
    if (cw == nullptr || (cw->style & WS_VISIBLE) == 0 || !Contains(cw->rect, pt)) continue;
    if ((cw->style & WS_DISABLED) != 0) return nullptr;  // the parent takes it
    const RECT in = NonClientInsets(*cw);
    const POINT inner{pt.x - cw->rect.left - in.left, pt.y - cw->rect.top - in.top};
    if (HWND deeper = HitChild(cw, inner, screen)) return deeper;
    if (SendMessageW(c, WM_NCHITTEST, 0, MakePointLParam(screen.x, screen.y)) == HTTRANSPARENT)
      continue;
    return c;
  }
  return nullptr;
}

}  // namespace

// Returns the top-level window itself when no child takes the point.
HWND HitTest(Window* top, POINT client) {
  const POINT origin = ClientOriginScreen(*top);
  const POINT screen{origin.x + client.x, origin.y + client.y};
  HWND h = HitChild(top, client, screen);
  return h != nullptr ? h : top->hwnd;
}

}  // namespace detail

using namespace detail;

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  const POINT o = WindowOriginScreen(*w);
  *rect =
      RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = ClientRectOf(*w);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0U : SWP_NOREDRAW));
}

// Steps, in order: fill missing position or size from the current rect; send WM_WINDOWPOSCHANGING,
// whose handler may edit `pos` or destroy the window (hence the second lookup); invalidate the
// parent's area while w->rect still holds the old place; reorder the siblings; tell the host;
// invalidate; show or hide; finally send WM_WINDOWPOSCHANGED.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return FALSE;
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
  if ((flags & SWP_NOMOVE) != 0) {
    pos.x = w->rect.left;
    pos.y = w->rect.top;
  }
  if ((flags & SWP_NOSIZE) != 0) {
    pos.cx = w->rect.right - w->rect.left;
    pos.cy = w->rect.bottom - w->rect.top;
  }
  if ((flags & SWP_NOSENDCHANGING) == 0) {
    SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    w = FindAlive(hwnd);
    if (w == nullptr) return FALSE;
  }
  // Applied after the handler, so negative sizes from either the caller or the handler become 0.
  pos.cx = std::max(0, pos.cx);
  pos.cy = std::max(0, pos.cy);
  const RECT oldRect = w->rect;
  const RECT newRect{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  const bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
  const bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                     (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
  const bool redraw = (flags & SWP_NOREDRAW) == 0;
  State& s = S();

  if ((moved || sized) && redraw && w->parent != nullptr && VisibleChain(*w))
    InvalidateParentArea(w);
  w->rect = newRect;

  if ((flags & SWP_NOZORDER) == 0 && w->parent != nullptr) {
    if (Window* p = Find(w->parent)) {
      auto& sib = p->children;
      // The window is removed and then reinserted. If insertAfter is not a sibling, the window
      // goes to the front, and HWND_TOPMOST and HWND_NOTOPMOST are treated like HWND_TOP.
      std::erase(sib, hwnd);
      if (insertAfter == HWND_BOTTOM) {
        sib.push_back(hwnd);
      } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
                 insertAfter == HWND_NOTOPMOST) {
        sib.insert(sib.begin(), hwnd);
      } else {
        auto it = std::find(sib.begin(), sib.end(), insertAfter);
        sib.insert(it == sib.end() ? sib.begin() : it + 1, hwnd);
      }
      if (redraw && VisibleChain(*w)) InvalidateAll(w, true);
    }
  }

  if (w->parent == nullptr) {
    if ((moved || sized) && s.host != nullptr) {
      const POINT o = ClientOriginScreen(*w);
      const RECT c = ClientRectOf(*w);
      // The host receives the client area in screen coordinates.
      s.host->TopLevelMoved(hwnd, RECT{o.x, o.y, o.x + c.right, o.y + c.bottom});
    }
    if (sized) InvalidateAll(w, true);  // a new surface holds nothing yet
  }
  if ((moved || sized || (flags & SWP_FRAMECHANGED) != 0) && redraw && VisibleChain(*w))
    InvalidateAll(w, true);

  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(hwnd, SW_SHOWNA);
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(hwnd, SW_HIDE);
  // Showing or hiding may destroy the window. In that case no WM_WINDOWPOSCHANGED is sent, but the
  // call still reports success.
  if (FindAlive(hwnd) == nullptr) return TRUE;

  pos.flags = flags;
  // Adds SWP_NOMOVE and SWP_NOSIZE for whatever did not actually change, so handlers can tell the
  // real changes apart.
  if (!moved) pos.flags |= SWP_NOMOVE;
  if (!sized) pos.flags |= SWP_NOSIZE;
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  Window* w = Find(hwnd);
  if (w == nullptr || point == nullptr) return FALSE;
  const POINT o = ClientOriginScreen(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  Window* w = Find(hwnd);
  if (w == nullptr || point == nullptr) return FALSE;
  const POINT o = ClientOriginScreen(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// A null handle stands for the screen. The result packs dx into the low word and dy into the high
// word, each cut to 16 bits. For example, dx = -5 gives a low word of 0xFFFB.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0};
  POINT b{0, 0};
  if (from != nullptr) {
    Window* w = Find(from);
    if (w == nullptr) return 0;
    a = ClientOriginScreen(*w);
  }
  if (to != nullptr) {
    Window* w = Find(to);
    if (w == nullptr) return 0;
    b = ClientOriginScreen(*w);
  }
  const LONG dx = a.x - b.x;
  const LONG dy = a.y - b.y;
  if (points != nullptr) {
    for (UINT i = 0; i < count; ++i) {
      points[i].x += dx;
      points[i].y += dy;
    }
  }
  return MAKELONG(static_cast<WORD>(static_cast<short>(dx)),
                  static_cast<WORD>(static_cast<short>(dy)));
}

HWND WindowFromPoint(POINT screen) {
  // Iterates over a copy, from the back, so the last top-level in the list is tested first. A hit
  // inside the client area goes on to the children. A hit on the frame returns the top-level
  // window itself.
  const auto tops = S().topLevels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    Window* w = Find(*it);
    if (w == nullptr || (w->style & WS_VISIBLE) == 0) continue;
    const POINT o = ClientOriginScreen(*w);
    const RECT c = ClientRectOf(*w);
    const POINT client{screen.x - o.x, screen.y - o.y};
    if (client.x >= 0 && client.y >= 0 && client.x < c.right && client.y < c.bottom)
      return HitTest(w, client);
    RECT wr{};
    if (GetWindowRect(*it, &wr) && PtInRect(&wr, screen)) return *it;
  }
  return nullptr;
}

// Unlike HitTest, this looks only at direct children, includes hidden and disabled ones, and
// returns the first one in list order. A point outside the client area gives null.
HWND ChildWindowFromPoint(HWND parent, POINT client) {
  Window* w = Find(parent);
  if (w == nullptr) return nullptr;
  const RECT c = ClientRectOf(*w);
  if (!PtInRect(&c, client)) return nullptr;
  for (HWND ch : w->children) {
    Window* cw = Find(ch);
    if (cw != nullptr && PtInRect(&cw->rect, client)) return ch;
  }
  return parent;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (rect == nullptr) return FALSE;
  // The insets depend only on style and extended style, so a blank Window is enough. The menu
  // argument is ignored.
  Window probe;
  probe.style = style;
  probe.exStyle = exStyle;
  const RECT in = NonClientInsets(probe);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL CenterWindowInWorkArea(HWND hwnd, HWND reference) {
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return FALSE;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT area = work;
  if (reference != nullptr && !GetWindowRect(reference, &area)) return FALSE;
  RECT wr{};
  if (!GetWindowRect(hwnd, &wr)) return FALSE;
  const LONG width = wr.right - wr.left;
  const LONG height = wr.bottom - wr.top;
  // Centres the window on the reference window's rectangle, or on the work area when no reference
  // is given. It is then pushed back inside the work area; the left and top edges win when the
  // window is larger than the area. For example, with a work area of 0..1000, a width of 400 and a
  // centre of 900, x goes from 700 to 600.
  LONG x = (area.left + area.right) / 2 - width / 2;
  LONG y = (area.top + area.bottom) / 2 - height / 2;
  // Keep the window inside the work area where it fits.
  if (x + width > work.right) x = work.right - width;
  if (x < work.left) x = work.left;
  if (y + height > work.bottom) y = work.bottom - height;
  if (y < work.top) y = work.top;
  POINT p{x, y};
  // SetWindowPos expects a child's position relative to its parent's client area.
  if (w->parent != nullptr) ScreenToClient(w->parent, &p);
  return SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* rect) {
  return SetRect(rect, 0, 0, 0, 0);
}

BOOL IsRectEmpty(const RECT* rect) {
  // A null rectangle counts as empty, and so does one whose edges touch or cross.
  return (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) ? TRUE : FALSE;
}

BOOL PtInRect(const RECT* rect, POINT point) {
  return (rect != nullptr && Contains(*rect, point)) ? TRUE : FALSE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
  const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
               std::min(a->bottom, b->bottom)};
  // An empty intersection, including rectangles that only share an edge, zeroes the output and
  // returns FALSE.
  if (r.left >= r.right || r.top >= r.bottom) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (out == nullptr || a == nullptr || b == nullptr) return FALSE;
  // An empty input is ignored rather than stretching the union toward it.
  if (IsRectEmpty(a)) {
    *out = *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(out) ? FALSE : TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return (a != nullptr && b != nullptr && a->left == b->left && a->top == b->top &&
          a->right == b->right && a->bottom == b->bottom)
             ? TRUE
             : FALSE;
}

BOOL CopyRect(RECT* out, const RECT* in) {
  if (out == nullptr || in == nullptr) return FALSE;
  *out = *in;
  return TRUE;
}

}  // namespace quenmoor::win
