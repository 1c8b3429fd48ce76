// "tooltips_class32": a popup that shows a tool's text when the pointer rests over the tool.
//
// A tool is a window (TTF_IDISHWND) or a rectangle of a window. The control hears of the
// pointer either from the tool's window itself (TTF_SUBCLASS: the control subclasses that
// window and keeps its previous procedure) or from the owner, which relays its mouse messages
// with TTM_RELAYEVENT. Timeline of one tool:
//
//   pointer enters a tool        -> wait the initial delay (the reshow delay when a tip was
//                                   shown a moment ago)
//   delay over                   -> show the tip below the pointer, wait the auto-pop delay
//   auto-pop over, button press,
//   pointer leaves the tool      -> hide
//
// Leaving is noticed by the tool's own messages and by a short poll of the pointer, since a
// relaying owner only speaks while the pointer is over it.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/controls_internal.h"
#include "platform/win/gdi_surface.h"
#include "platform/win/system.h"

namespace quenmoor::win::controls {

namespace {

// Timer IDs on the tip window. The show timer counts the initial or reshow delay, the pop timer
// counts the auto-pop delay, and the poll timer checks every kPollInterval ms whether the pointer
// is still over the current tool.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr UINT_PTR kPollTimer = 3;
constexpr UINT kPollInterval = 100;

// Plain tip: border and padding; balloon: padding, corner radius and stem.
constexpr int kPlainPadX = 4;
constexpr int kPlainPadY = 2;
constexpr int kBalloonPadX = 10;
constexpr int kBalloonPadY = 8;
constexpr int kBalloonRadius = 8;
constexpr int kStemHeight = 14;
constexpr int kStemWidth = 14;
constexpr int kPointerGap =
    20;  // a tip stands this far below the pointer's hot spot, clear of the cursor

// A tool is identified by its (hwnd, id) pair. When callback is set, the text is asked from the
// owner with TTN_GETDISPINFOW each time the tip is shown; otherwise the stored text is used.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;  // the owner window of the tool
  UINT_PTR id = 0;
  RECT rect{};
  std::wstring text;
  bool callback = false;
  HINSTANCE instance = nullptr;
  LPARAM lParam = 0;

  // The window whose mouse messages reveal the pointer. With TTF_IDISHWND the id itself is the
  // tool window; otherwise it is the owner.
  HWND Watched() const { return (flags & TTF_IDISHWND) != 0 ? reinterpret_cast<HWND>(id) : hwnd; }
};

struct TooltipState {
  std::vector<Tool> tools;
  bool active = true;
  // Only a positive value wraps text at a fixed width, and -1 means no maximum.
  int maxWidth = -1;
  // The three delays are in milliseconds, set by DefaultDelays or TTM_SETDELAYTIME.
  UINT initial = 0;
  UINT autopop = 0;
  UINT reshow = 0;
  HFONT font = nullptr;
  // The tool under the pointer, as an index into tools; -1 for none.
  int current = -1;
  bool shown = false;
  bool suppressed = false;  // a button press hid the tip until the pointer leaves the tool
  // everShown and poppedAt together decide whether the next tool may use the short reshow delay.
  bool everShown = false;
  DWORD poppedAt = 0;
  bool stemBelow = false;  // the balloon stands above the pointer
  // Set by Show and read by BalloonPath when painting.
  int stemX = 0;           // client x of the stem's tip
  // The text that Show measured. Paint draws this copy and does not ask a callback owner again.
  std::wstring shownText;
};

// Windows subclassed for TTF_SUBCLASS tools: which tooltips listen, and the procedure we
// replaced.
struct Subclass {
  WNDPROC previous = nullptr;
  std::vector<HWND> tooltips;
};

// A process-wide map shared by every tooltip, with one entry per subclassed window however many
// tooltips listen to it. It is built on first use.
std::unordered_map<HWND, Subclass>& Subclasses() {
  static std::unordered_map<HWND, Subclass> map;
  return map;
}

bool IsMouseMessage(UINT msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE;
}

// Relays each mouse message to every listening tooltip as TTM_RELAYEVENT, with the screen cursor
// position in pt, then passes the message on to the replaced procedure. The listener list and the
// previous procedure are copied first, because a listener may unwatch during SendMessageW and
// change or erase the map entry.
LRESULT WatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& map = Subclasses();
  auto it = map.find(hwnd);
  if (it == map.end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
  const WNDPROC previous = it->second.previous;
  if (IsMouseMessage(msg)) {
    const auto listeners = it->second.tooltips;
    MSG relayed{hwnd, msg, wParam, lParam, GetMessageTime(), POINT{0, 0}};
    GetCursorPos(&relayed.pt);
    for (HWND tip : listeners) {
      if (IsWindow(tip)) SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    }
  }
  // On WM_NCDESTROY the entry is dropped, and the old procedure is put back only if WatchProc is
  // still installed. The message itself is still forwarded to the previous procedure below.
  if (msg == WM_NCDESTROY) {
    map.erase(hwnd);
    if (GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WatchProc)) {
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
  }
  return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

// The first watcher subclasses the window; later tooltips only join the list, and a tooltip
// already listening is not added twice. A window with no readable procedure is not watched.
void Watch(HWND tip, HWND target) {
  if (IsWindow(target) == 0) return;
  auto& map = Subclasses();
  auto it = map.find(target);
  if (it == map.end()) {
    const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(target, GWLP_WNDPROC));
    if (previous == nullptr) return;
    SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchProc));
    it = map.emplace(target, Subclass{previous, {}}).first;
  }
  auto& listeners = it->second.tooltips;
  if (std::find(listeners.begin(), listeners.end(), tip) == listeners.end())
    listeners.push_back(tip);
}

// Stops listening; the procedure goes back when no one listens and no one subclassed after us.
void Unwatch(HWND tip, HWND target) {
  auto& map = Subclasses();
  auto it = map.find(target);
  if (it == map.end()) return;
  std::erase(it->second.tooltips, tip);
  if (!it->second.tooltips.empty()) return;
  // When another subclass was installed after WatchProc, both the procedure and the map entry
  // stay, and WatchProc keeps forwarding with nobody to relay to.
  if (GetWindowLongPtrW(target, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WatchProc)) {
    SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
    map.erase(it);
  }
}

// Tells whether another TTF_SUBCLASS tool of this tooltip (any index but `except`) watches the
// same window. Removing one tool must not unsubscribe the others that share it.
bool StillWatched(const TooltipState& st, HWND target, size_t except) {
  for (size_t i = 0; i < st.tools.size(); ++i) {
    if (i != except && (st.tools[i].flags & TTF_SUBCLASS) != 0 && st.tools[i].Watched() == target)
      return true;
  }
  return false;
}

// Derives all three delays from one base. For example, base 500 gives initial 500, autopop 5000
// and reshow 100.
void DefaultDelays(TooltipState& st, UINT base) {
  st.initial = base;
  st.autopop = base * 10;
  st.reshow = base / 5;
}

// Returns the index of the first tool with this owner and id, or -1 when there is none.
int FindTool(const TooltipState& st, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < st.tools.size(); ++i) {
    if (st.tools[i].hwnd == hwnd && st.tools[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// The tool that a mouse message of `hwnd` at client point `pt` is over.
int ToolAt(const TooltipState& st, HWND hwnd, POINT pt) {
  for (size_t i = 0; i < st.tools.size(); ++i) {
    const Tool& t = st.tools[i];
    if ((t.flags & TTF_IDISHWND) != 0) {
      if (reinterpret_cast<HWND>(t.id) == hwnd) return static_cast<int>(i);
    } else if (t.hwnd == hwnd && PtInRect(&t.rect, pt)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Used by the poll timer, so it works from the screen cursor position rather than from messages.
// For a window tool, its child windows also count as over the tool.
bool PointerOverTool(HWND tip, const Tool& t) {
  POINT screen;
  if (!GetCursorPos(&screen)) return false;
  HWND under = WindowFromPoint(screen);
  if (under == tip) return true;  // the tip itself lets the pointer through
  if ((t.flags & TTF_IDISHWND) != 0) {
    HWND watched = reinterpret_cast<HWND>(t.id);
    return under == watched || IsChild(watched, under);
  }
  if (under != t.hwnd) return false;
  POINT client = screen;
  ScreenToClient(t.hwnd, &client);
  return PtInRect(&t.rect, client) != 0;
}

// Sends WM_NOTIFY to the tool's owner with the tip's control ID in wParam and the tool id in
// idFrom.
void Notify(HWND tip, const Tool& tool, UINT code) {
  if (IsWindow(tool.hwnd) == 0) return;
  NMHDR hdr{tip, tool.id, code};
  SendMessageW(tool.hwnd, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(tip)),
               reinterpret_cast<LPARAM>(&hdr));
}

// A callback tool's owner may answer with a string pointer, which is copied. Otherwise it fills
// szText; this also happens for an integer-resource answer, which is not loaded. The last
// character is forced to a terminator so a full buffer still ends.
std::wstring TextOf(HWND tip, const Tool& tool) {
  if (!tool.callback) return tool.text;
  NMTTDISPINFOW info{};
  info.hdr = NMHDR{tip, tool.id, TTN_GETDISPINFOW};
  info.uFlags = tool.flags;
  info.lParam = tool.lParam;
  if (IsWindow(tool.hwnd)) {
    SendMessageW(tool.hwnd, WM_NOTIFY, static_cast<WPARAM>(tool.id),
                 reinterpret_cast<LPARAM>(&info));
  }
  if (info.lpszText != nullptr && info.lpszText != LPSTR_TEXTCALLBACKW &&
      !IS_INTRESOURCE(info.lpszText)) {
    return info.lpszText;
  }
  info.szText[std::size(info.szText) - 1] = L'\0';
  return info.szText;
}

// Left-aligned text with tabs expanded; TTS_NOPREFIX makes '&' draw literally.
UINT TextFormat(HWND tip) {
  UINT format = DT_LEFT | DT_EXPANDTABS;
  if ((static_cast<DWORD>(GetWindowLongW(tip, GWL_STYLE)) & TTS_NOPREFIX) != 0)
    format |= DT_NOPREFIX;
  return format;
}

bool IsBalloon(HWND tip) {
  return (static_cast<DWORD>(GetWindowLongW(tip, GWL_STYLE)) & TTS_BALLOON) != 0;
}

// Returns the work area of the primary monitor, or 1024x768 when the query fails or gives an empty
// rectangle.
RECT WorkArea() {
  RECT area{0, 0, 0, 0};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  if (area.right <= area.left || area.bottom <= area.top) area = RECT{0, 0, 1024, 768};
  return area;
}

// The text's size with the tip's font selected: lines break only at line breaks, unless a maximum
// width is set (or a line would not fit on the screen).
SIZE MeasureWith(HDC dc, HWND tip, const TooltipState& st, const std::wstring& text,
                 int screenWidth) {
  UINT format = TextFormat(tip) | DT_CALCRECT;
  // The rectangle's right edge is the widest the text may be, kept at least 1.
  RECT r{0, 0, std::max(1, screenWidth), 0};
  if (st.maxWidth > 0) {
    r.right = std::min(st.maxWidth, std::max(1, screenWidth));
    format |= DT_WORDBREAK;
  } else {
    // Without DT_WORDBREAK, DT_CALCRECT widens the probe to the longest line. Wrapping is switched
    // on only if that line is wider than the screen allows; for example, a 1200-pixel line with
    // screenWidth 1000 wraps within 1000.
    RECT probe{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &probe, format);
    if (probe.right - probe.left > screenWidth) format |= DT_WORDBREAK;
  }
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The text's size, measured on a screen DC.
SIZE MeasureText(HWND tip, const TooltipState& st, const std::wstring& text, int screenWidth) {
  HDC dc = GetDC(nullptr);  // a screen DC: the tip's own would copy its pixels for nothing
  if (dc == nullptr) return SIZE{0, 0};
  SIZE size{0, 0};
  {
    // The inner block ends the font guard before the DC is released.
    const SelectionGuard font(dc, ControlFont(tip, st.font));
    size = MeasureWith(dc, tip, st, text, screenWidth);
  }
  ReleaseDC(nullptr, dc);
  return size;
}

// Always stops the pop timer. If the tip was shown, it records poppedAt for the reshow rule, hides
// the window and sends TTN_POP to the current tool's owner.
void Hide(HWND tip, TooltipState& st) {
  KillTimer(tip, kPopTimer);
  if (!st.shown) return;
  st.shown = false;
  st.poppedAt = GetTickCount();
  ShowWindow(tip, SW_HIDE);
  if (st.current >= 0 && static_cast<size_t>(st.current) < st.tools.size())
    Notify(tip, st.tools[static_cast<size_t>(st.current)], TTN_POP);
}

// The pointer is no longer over any tool.
void Leave(HWND tip, TooltipState& st) {
  // Also clears suppressed, so a tool the pointer enters next may show again.
  KillTimer(tip, kShowTimer);
  KillTimer(tip, kPollTimer);
  Hide(tip, st);
  st.current = -1;
  st.suppressed = false;
}

// Measures the text, sizes and places the popup near the pointer, shows it, sends TTN_SHOW and
// starts the pop timer. TTM_UPDATE and TTM_UPDATETIPTEXTW also call it to lay out a tip that is
// already shown.
void Show(HWND tip, TooltipState& st) {
  if (!st.active || st.current < 0 || static_cast<size_t>(st.current) >= st.tools.size()) return;
  // The tool is copied because the owner's replies to TTN_GETDISPINFOW or TTN_SHOW may add or
  // remove tools and move the vector.
  const Tool tool = st.tools[static_cast<size_t>(st.current)];
  std::wstring text = TextOf(tip, tool);
  // The owner's reply to the text request may have destroyed the tip.
  if (IsWindow(tip) == 0) return;
  if (text.empty()) return;
  const RECT area = WorkArea();
  const bool balloon = IsBalloon(tip);
  const int padX = balloon ? kBalloonPadX : kPlainPadX;
  const int padY = balloon ? kBalloonPadY : kPlainPadY;
  // The text may use the work area's width minus padding and a one-pixel border on each side. For
  // a 1920-pixel area with a plain tip, that is 1920-8-2 = 1910.
  const SIZE textSize = MeasureText(tip, st, text, (area.right - area.left) - 2 * padX - 2);
  // For example, 100x16 text gives a plain tip of 110x22. A balloon gets 122 wide and 16+16+2 = 34
  // for the body, plus the 14-pixel stem, making 48.
  const int width = textSize.cx + 2 * padX + 2;
  const int bodyHeight = textSize.cy + 2 * padY + 2;
  const int height = bodyHeight + (balloon ? kStemHeight : 0);

  POINT pointer{0, 0};
  GetCursorPos(&pointer);
  int x;
  int y;
  if (balloon) {
    // The stem points at the pointer; the body hangs below it, or stands above it when there
    // is no room below.
    st.stemBelow = pointer.y + kPointerGap + height > area.bottom;
    // For example, with the pointer at y 1000, the area bottom at 1040 and a height of 48:
    // 1000+20+48 > 1040, so the stem goes below and y = 952.
    y = st.stemBelow ? pointer.y - height : pointer.y + kPointerGap;
    x = pointer.x - kBalloonRadius - kStemWidth / 2;
  } else {
    st.stemBelow = false;
    y = pointer.y + kPointerGap;
    if (y + height > area.bottom) y = pointer.y - height - 2;
    x = pointer.x;
  }
  // The max keeps the clamp range valid when the tip is wider or taller than the area, pinning it
  // to the left or top edge.
  x = std::clamp<int>(x, area.left, std::max<int>(area.left, area.right - width));
  y = std::clamp<int>(y, area.top, std::max<int>(area.top, area.bottom - height));
  // stemX is the pointer's offset from the tip's left edge, kept between the rounded corners. For
  // example, with the pointer at x 500, x = 500-8-7 = 485, so stemX = 15, which lies inside [8,
  // 122-8-14-1 = 99].
  st.stemX = std::clamp<int>(pointer.x - x, kBalloonRadius,
                             std::max(kBalloonRadius, width - kBalloonRadius - kStemWidth - 1));
  st.shownText = std::move(text);
  SetWindowPos(tip, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
  st.shown = true;
  st.everShown = true;
  ShowWindow(tip, SW_SHOWNOACTIVATE);
  InvalidateRect(tip, nullptr, TRUE);
  // Paints at once, so the tip appears with its new text before TTN_SHOW is sent.
  UpdateWindow(tip);
  // The state is looked up again because the tip may have been destroyed by now, which would leave
  // `st` freed. After TTN_SHOW, the owner may also have destroyed or hidden the tip, so the pop
  // timer starts only if it is still shown.
  TooltipState* again = StateOf<TooltipState>(tip);
  if (again == nullptr) return;
  Notify(tip, tool, TTN_SHOW);
  if ((again = StateOf<TooltipState>(tip)) != nullptr && again->shown)
    SetTimer(tip, kPopTimer, std::max<UINT>(again->autopop, 1), nullptr);
}

// Drives the timeline from relayed mouse messages, and does nothing while the tooltip is
// deactivated.
void OnMouse(HWND tip, TooltipState& st, const MSG& m) {
  if (!st.active) return;
  switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
      // A press ends the tip, and no new one comes until the pointer leaves the tool.
      KillTimer(tip, kShowTimer);
      Hide(tip, st);
      // Suppression applies only while the pointer is over a tool.
      if (st.current >= 0) st.suppressed = true;
      return;
    case WM_MOUSELEAVE: {
      // A leave counts only when it comes from the window the current tool watches.
      if (st.current >= 0 && st.tools[static_cast<size_t>(st.current)].Watched() == m.hwnd)
        Leave(tip, st);
      return;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // The coordinates are signed client coordinates of the window that sent the message.
      const int tool = ToolAt(st, m.hwnd, POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
      if (tool < 0) {
        // The pointer moved within the window to a place where no tool lies.
        if (st.current >= 0 && st.tools[static_cast<size_t>(st.current)].hwnd == m.hwnd)
          Leave(tip, st);
        return;
      }
      // Moving within the same tool leaves the running timers alone, so the delay is not restarted
      // on every move.
      if (tool == st.current) return;
      // Read before Leave clears it.
      const bool wasShown = st.shown;
      Leave(tip, st);
      st.current = tool;
      const DWORD now = GetTickCount();
      // A tip shown at this moment, or one hidden less than reshow ms ago, uses the short delay.
      // For example, with base 500 and a pop 60 ms ago, the next tip waits 100 ms rather than 500.
      // The unsigned subtraction stays correct when GetTickCount wraps.
      const bool recent = wasShown || (st.everShown && now - st.poppedAt < st.reshow);
      SetTimer(tip, kShowTimer, std::max<UINT>(recent ? st.reshow : st.initial, 1), nullptr);
      SetTimer(tip, kPollTimer, kPollInterval, nullptr);
      return;
    }
    default:
      return;
  }
}

// --- Painting --------------------------------------------------------------------------------

void SetSource(cairo_t* cr, COLORREF c) {
  // COLORREF channels (0 to 255) are scaled to Cairo's 0 to 1 range.
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The half-pixel offsets put the 1-pixel stroke on pixel centres. The outline runs clockwise from
// the top-left corner. The stem is a right triangle whose upright edge at stemLeft reaches the
// window edge, and the body fills the remaining h - kStemHeight.
void BalloonPath(cairo_t* cr, double w, double h, double stemX, bool stemBelow) {
  const double r = kBalloonRadius;
  const double top = stemBelow ? 0.5 : kStemHeight + 0.5;
  const double bottom = stemBelow ? h - kStemHeight - 0.5 : h - 0.5;
  const double left = 0.5;
  const double right = w - 0.5;
  // The stem's left edge stands upright under (or over) the pointer.
  const double stemLeft = stemX + 0.5;
  const double stemRight = stemLeft + kStemWidth;
  cairo_new_path(cr);
  cairo_move_to(cr, left + r, top);
  if (!stemBelow) {
    cairo_line_to(cr, stemLeft, top);
    cairo_line_to(cr, stemLeft, 0.5);
    cairo_line_to(cr, stemRight, top);
  }
  cairo_line_to(cr, right - r, top);
  cairo_arc(cr, right - r, top + r, r, -M_PI / 2, 0);
  cairo_line_to(cr, right, bottom - r);
  cairo_arc(cr, right - r, bottom - r, r, 0, M_PI / 2);
  if (stemBelow) {
    cairo_line_to(cr, stemRight, bottom);
    cairo_line_to(cr, stemLeft, h - 0.5);
    cairo_line_to(cr, stemLeft, bottom);
  }
  cairo_line_to(cr, left + r, bottom);
  cairo_arc(cr, left + r, bottom - r, r, M_PI / 2, M_PI);
  cairo_line_to(cr, left, top + r);
  cairo_arc(cr, left + r, top + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void Paint(HWND tip, WPARAM printDc) {
  TooltipState* st = StateOf<TooltipState>(tip);
  if (st == nullptr) return;
  PaintScope paint(tip, printDc);
  HDC dc = paint.dc();
  if (dc == nullptr) return;
  RECT rc;
  GetClientRect(tip, &rc);
  const COLORREF back = GetSysColor(COLOR_INFOBK);
  const COLORREF ink = GetSysColor(COLOR_INFOTEXT);
  const COLORREF edge = GetSysColor(COLOR_BTNSHADOW);
  const bool balloon = IsBalloon(tip);
  RECT body = rc;
  if (balloon) {
    // When no Cairo context is available, the balloon shape is not drawn and only the text is.
    if (cairo_t* cr = CairoFromDC(dc)) {
      const CairoSaved saved(cr);
      // Outside the balloon the popup stays see-through.
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
      cairo_set_line_width(cr, 1.0);
      BalloonPath(cr, rc.right - rc.left, rc.bottom - rc.top, st->stemX, st->stemBelow);
      SetSource(cr, back);
      // fill_preserve keeps the path so the same outline can be stroked.
      cairo_fill_preserve(cr);
      SetSource(cr, edge);
      cairo_stroke(cr);
    }
    // The text rectangle leaves out the stem, then the padding and the 1-pixel border, mirroring
    // the size Show computed.
    if (st->stemBelow) {
      body.bottom -= kStemHeight;
    } else {
      body.top += kStemHeight;
    }
    InflateRect(&body, -(kBalloonPadX + 1), -(kBalloonPadY + 1));
  } else {
    FillWithColor(dc, rc, back);
    HBRUSH frame = CreateSolidBrush(edge);
    FrameRect(dc, &rc, frame);
    DeleteObject(frame);
    InflateRect(&body, -(kPlainPadX + 1), -(kPlainPadY + 1));
  }
  SelectObject(dc, ControlFont(tip, st->font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ink);
  UINT format = TextFormat(tip);
  // Measured and drawn alike: wrap only where the measuring wrapped.
  RECT calc{0, 0, body.right - body.left, 0};
  DrawTextW(dc, st->shownText.c_str(), static_cast<int>(st->shownText.size()), &calc,
            format | DT_CALCRECT);
  if (calc.right - calc.left > body.right - body.left) format |= DT_WORDBREAK;
  DrawTextW(dc, st->shownText.c_str(), static_cast<int>(st->shownText.size()), &body, format);
}

// Rejects a null pointer or a cbSize too small to cover the fields before lParam.
TOOLINFOW* ToolInfoArg(LPARAM lParam) {
  auto* info = reinterpret_cast<TOOLINFOW*>(lParam);
  if (info == nullptr || info->cbSize < offsetof(TOOLINFOW, lParam)) return nullptr;
  return info;
}

void FillToolInfo(const Tool& t, TOOLINFOW* info) {
  info->uFlags = t.flags;
  info->hwnd = t.hwnd;
  info->uId = t.id;
  info->rect = t.rect;
  info->hinst = t.instance;
  // lParam is copied only when cbSize reaches past it.
  if (info->cbSize >= offsetof(TOOLINFOW, lpReserved)) info->lParam = t.lParam;
  // The text goes into the caller's buffer, which must hold it, as the classic control has it.
  if (t.callback) {
    info->lpszText = LPSTR_TEXTCALLBACKW;
  } else if (info->lpszText != nullptr && info->lpszText != LPSTR_TEXTCALLBACKW &&
             !IS_INTRESOURCE(info->lpszText)) {
    std::copy(t.text.begin(), t.text.end(), info->lpszText);
    info->lpszText[t.text.size()] = L'\0';
  }
}

// The tool is copied before it is erased. If the pointer is on it, the tip leaves first, and the
// window is unwatched unless another subclass tool shares it. Then the current index shifts down;
// for example, current 3 becomes 2 when tool 1 is removed.
void RemoveTool(HWND tip, TooltipState& st, size_t index) {
  const Tool tool = st.tools[index];
  if (st.current == static_cast<int>(index)) Leave(tip, st);
  if ((tool.flags & TTF_SUBCLASS) != 0 && !StillWatched(st, tool.Watched(), index))
    Unwatch(tip, tool.Watched());
  st.tools.erase(st.tools.begin() + static_cast<std::ptrdiff_t>(index));
  if (st.current > static_cast<int>(index)) --st.current;
}

// Always a popup, whatever style the creator gave.
LRESULT CreateTip(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* st = new TooltipState;
  DefaultDelays(*st, GetDoubleClickTime());
  AttachState(hwnd, st);
  SetWindowLongW(hwnd, GWL_STYLE,
                 (GetWindowLongW(hwnd, GWL_STYLE) & ~static_cast<LONG>(WS_CHILD)) |
                     static_cast<LONG>(WS_POPUP));
  SetWindowLongW(
      hwnd, GWL_EXSTYLE,
      GetWindowLongW(hwnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Unwatching the same window more than once is harmless, since later calls find this tip already
// gone from the list.
LRESULT DestroyTip(HWND hwnd) {
  if (TooltipState* st = StateOf<TooltipState>(hwnd)) {
    for (const Tool& t : st->tools) {
      if ((t.flags & TTF_SUBCLASS) != 0) Unwatch(hwnd, t.Watched());
    }
  }
  FreeState<TooltipState>(hwnd);
  return 0;
}

// The show, pop and poll timers.
LRESULT TimerFired(HWND hwnd, WPARAM wParam, TooltipState& st) {
  if (wParam == kShowTimer) {
    KillTimer(hwnd, kShowTimer);
    // A tip hidden by a press or by auto-pop stays away while suppressed.
    if (!st.suppressed) Show(hwnd, st);
  } else if (wParam == kPopTimer) {
    KillTimer(hwnd, kPopTimer);
    // Hide sends TTN_POP, whose handler may destroy the tip, so the state is looked up before `st`
    // is touched again.
    Hide(hwnd, st);
    // The tip of this tool stays away until the pointer comes back.
    if (StateOf<TooltipState>(hwnd) != nullptr && st.current >= 0) st.suppressed = true;
  } else if (wParam == kPollTimer) {
    // The poll timer stops itself once no tool is current.
    if (st.current < 0 || static_cast<size_t>(st.current) >= st.tools.size()) {
      KillTimer(hwnd, kPollTimer);
    } else if (!PointerOverTool(hwnd, st.tools[static_cast<size_t>(st.current)])) {
      Leave(hwnd, st);
    }
  }
  return 0;
}

// TTM_SETDELAYTIME and TTM_GETDELAYTIME.
LRESULT DelayMessage(UINT msg, WPARAM wParam, LPARAM lParam, TooltipState& st) {
  switch (msg) {
    case TTM_SETDELAYTIME: {
      // The delay is the signed low word of lParam. A negative value restores the default from the
      // double-click time; for example, base 500 with TTDT_AUTOPOP gives 5000.
      const auto value = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      const UINT base = GetDoubleClickTime();
      switch (wParam) {
        case TTDT_AUTOMATIC:
          DefaultDelays(st, value < 0 ? base : static_cast<UINT>(value));
          break;
        case TTDT_INITIAL:
          st.initial = value < 0 ? base : static_cast<UINT>(value);
          break;
        case TTDT_AUTOPOP:
          st.autopop = value < 0 ? base * 10 : static_cast<UINT>(value);
          break;
        case TTDT_RESHOW:
          st.reshow = value < 0 ? base / 5 : static_cast<UINT>(value);
          break;
        default:
          break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      switch (wParam) {
        case TTDT_INITIAL:
        // Asking for TTDT_AUTOMATIC reports the initial delay.
        case TTDT_AUTOMATIC:
          return st.initial;
        case TTDT_AUTOPOP:
          return st.autopop;
        case TTDT_RESHOW:
          return st.reshow;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

// The messages that add, remove, change and describe tools.
LRESULT ToolMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, TooltipState& st) {
  switch (msg) {
    case TTM_ADDTOOLW: {
      const TOOLINFOW* info = ToolInfoArg(lParam);
      if (info == nullptr) return FALSE;
      Tool tool;
      tool.flags = info->uFlags;
      tool.hwnd = info->hwnd;
      tool.id = info->uId;
      tool.rect = info->rect;
      tool.instance = info->hinst;
      if (info->cbSize >= offsetof(TOOLINFOW, lpReserved)) tool.lParam = info->lParam;
      // The text is either a callback, a string pointer copied now, or neither (null or a resource
      // id), which leaves it empty.
      if (info->lpszText == LPSTR_TEXTCALLBACKW) {
        tool.callback = true;
      } else if (info->lpszText != nullptr && !IS_INTRESOURCE(info->lpszText)) {
        tool.text = info->lpszText;
      }
      // Adding an existing (hwnd, id) replaces that tool. The old one is removed, and unwatched if
      // it was the only one, before the new one subscribes.
      const int existing = FindTool(st, tool.hwnd, tool.id);
      if (existing >= 0) RemoveTool(hwnd, st, static_cast<size_t>(existing));
      if ((tool.flags & TTF_SUBCLASS) != 0) Watch(hwnd, tool.Watched());
      st.tools.push_back(std::move(tool));
      return TRUE;
    }
    case TTM_DELTOOLW: {
      const TOOLINFOW* info = ToolInfoArg(lParam);
      if (info == nullptr) return 0;
      const int index = FindTool(st, info->hwnd, info->uId);
      if (index >= 0) RemoveTool(hwnd, st, static_cast<size_t>(index));
      return 0;
    }
    case TTM_NEWTOOLRECTW: {
      const TOOLINFOW* info = ToolInfoArg(lParam);
      if (info == nullptr) return 0;
      const int index = FindTool(st, info->hwnd, info->uId);
      if (index >= 0) st.tools[static_cast<size_t>(index)].rect = info->rect;
      return 0;
    }
    case TTM_UPDATETIPTEXTW: {
      const TOOLINFOW* info = ToolInfoArg(lParam);
      if (info == nullptr) return 0;
      const int index = FindTool(st, info->hwnd, info->uId);
      if (index < 0) return 0;
      Tool& tool = st.tools[static_cast<size_t>(index)];
      // The callback flag is reset on every update, and a non-string value leaves the text empty.
      tool.callback = info->lpszText == LPSTR_TEXTCALLBACKW;
      tool.text = (!tool.callback && info->lpszText != nullptr && !IS_INTRESOURCE(info->lpszText))
                      ? info->lpszText
                      : L"";
      // A tip already showing this tool is laid out again for the new text.
      if (st.shown && st.current == index) Show(hwnd, st);
      return 0;
    }
    case TTM_GETTOOLINFOW: {
      TOOLINFOW* info = ToolInfoArg(lParam);
      if (info == nullptr) return FALSE;
      const int index = FindTool(st, info->hwnd, info->uId);
      if (index < 0) return FALSE;
      FillToolInfo(st.tools[static_cast<size_t>(index)], info);
      return TRUE;
    }
    case TTM_GETTEXTW: {
      TOOLINFOW* info = ToolInfoArg(lParam);
      if (info == nullptr || info->lpszText == nullptr) return 0;
      const int index = FindTool(st, info->hwnd, info->uId);
      // Only stored text is returned, so a callback tool or an unknown tool gives an empty string.
      const std::wstring text = index >= 0 ? st.tools[static_cast<size_t>(index)].text : L"";
      // The caller's buffer holds wParam characters (80 when it gives none, as the classic
      // control assumes).
      const size_t room = wParam != 0 ? static_cast<size_t>(wParam) : 80;
      // For example, wParam 10 with a 15-character text copies 9 characters plus the terminator
      // and returns 9.
      const size_t n = std::min(text.size(), room - 1);
      std::copy_n(text.data(), n, info->lpszText);
      info->lpszText[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(st.tools.size());
    case TTM_GETCURRENTTOOLW: {
      // Answers TRUE only while a tip is shown, even when the info argument is rejected and left
      // unfilled.
      if (st.current < 0 || !st.shown) return FALSE;
      if (TOOLINFOW* info = ToolInfoArg(lParam))
        FillToolInfo(st.tools[static_cast<size_t>(st.current)], info);
      return TRUE;
    }
    default:
      return 0;
  }
}

}  // namespace

LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Creation and destruction are handled here rather than by ManageState: creation sets delays and
  // styles, and destruction must unwatch subclassed windows.
  if (msg == WM_NCCREATE) return CreateTip(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) return DestroyTip(hwnd);
  TooltipState* stp = StateOf<TooltipState>(hwnd);
  if (stp == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  TooltipState& st = *stp;
  switch (msg) {
    case WM_NCHITTEST:
      // The pointer passes through to the windows beneath, which is also why PointerOverTool
      // counts the tip as over the tool.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return 3;  // MA_NOACTIVATE
    case WM_ERASEBKGND:
      // Paint covers the whole client area itself.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      Paint(hwnd, msg == WM_PRINTCLIENT ? wParam : 0);
      return 0;
    case WM_SETFONT:
      // Unlike the static's handler, nothing is repainted here; the font applies at the next Show.
      st.font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st.font);
    case WM_TIMER:
      return TimerFired(hwnd, wParam, st);
    case TTM_ACTIVATE:
      st.active = wParam != 0;
      // Deactivating hides the tip and forgets the current tool, and OnMouse ignores input until
      // reactivated.
      if (!st.active) Leave(hwnd, st);
      return 0;
    case TTM_SETDELAYTIME:
    case TTM_GETDELAYTIME:
      return DelayMessage(msg, wParam, lParam, st);
    case TTM_SETMAXTIPWIDTH: {
      const int old = st.maxWidth;
      // The previous width is returned; any value of 0 or less means no fixed width.
      st.maxWidth = static_cast<int>(lParam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return st.maxWidth;
    case TTM_ADDTOOLW:
    case TTM_DELTOOLW:
    case TTM_NEWTOOLRECTW:
    case TTM_UPDATETIPTEXTW:
    case TTM_GETTOOLINFOW:
    case TTM_GETTEXTW:
    case TTM_GETTOOLCOUNT:
    case TTM_GETCURRENTTOOLW:
      return ToolMessage(hwnd, msg, wParam, lParam, st);
    case TTM_RELAYEVENT: {
      const auto* m = reinterpret_cast<const MSG*>(lParam);
      // Relayed messages that are not mouse messages are ignored.
      if (m != nullptr && IsMouseMessage(m->message)) OnMouse(hwnd, st, *m);
      return 0;
    }
    case TTM_POP:
      // Hides the tip without suppressing it or clearing the current tool, so it comes back only
      // after the pointer moves to another tool.
      KillTimer(hwnd, kShowTimer);
      Hide(hwnd, st);
      return 0;
    case TTM_UPDATE:
      // Lays the tip out again only when it is shown.
      if (st.shown) Show(hwnd, st);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace quenmoor::win::controls
