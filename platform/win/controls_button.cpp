// "Button": push buttons, radio buttons, check boxes, group boxes and owner-drawn buttons.
//
// The mouse behaviour, apart from the drawing:
//
//   state            event                        next
//   idle             left down                    held (capture, shown pushed)
//   held, pushed     pointer leaves the client    held, not pushed
//   held, not pushed pointer comes back           held, pushed
//   held, pushed     left up                      idle, click (BN_CLICKED)
//   held, not pushed left up                      idle, nothing
//   held             capture lost                 idle, nothing
//   idle             space down / space up        pushed / idle, click
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/win/controls_internal.h"
#include "platform/win/gdi_surface.h"
#include "platform/win/system.h"

namespace quenmoor::win::controls {

namespace {

// Per-window button state, reached through StateOf. The check field holds BST_UNCHECKED,
// BST_CHECKED or BST_INDETERMINATE.
struct ButtonState {
  HFONT font = nullptr;
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;  // drawn pressed
  bool held = false;    // the left button went down on us and we hold the capture
  bool spaceDown = false;
  bool focused = false;
  bool focusCue = false;  // focused, and the keyboard has been used: draw the focus rectangle
};

DWORD TypeOf(HWND hwnd) {
  // The low style bits, masked by BS_TYPEMASK, give the button type.
  return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsRadioType(DWORD type) {
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}
bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
         type == BS_AUTO3STATE;
}

void Redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, FALSE);
}

// An automatic radio button unchecks the other automatic radios of its group.
void UncheckGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) return;
  // The group starts at the nearest WS_GROUP sibling at or before us and ends before the next.
  HWND first = hwnd;
  // Walks back to the nearest sibling with WS_GROUP; if there is none, the group starts at the
  // first sibling.
  for (HWND h = hwnd; h != nullptr; h = GetWindow(h, GW_HWNDPREV)) {
    first = h;
    if ((GetWindowLongW(h, GWL_STYLE) & static_cast<LONG>(WS_GROUP)) != 0) break;
  }
  for (HWND h = first; h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    // The group's first window does not end the walk on its own WS_GROUP; the next sibling with
    // WS_GROUP does.
    if (h != first && (GetWindowLongW(h, GWL_STYLE) & static_cast<LONG>(WS_GROUP)) != 0) break;
    if (h == hwnd) continue;
    // Names are cut to 15 characters, so only a name that fits can compare equal to "Button".
    WCHAR name[16];
    GetClassNameW(h, name, 16);
    // Only automatic radio buttons of the group are unchecked; manual radios keep their marks.
    if (std::wstring_view(name) != WC_BUTTONW || TypeOf(h) != BS_AUTORADIOBUTTON) continue;
    SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// The click: automatic types change their mark, then the parent hears BN_CLICKED.
void Click(HWND hwnd) {
  ButtonState* st = StateOf<ButtonState>(hwnd);
  if (st == nullptr) return;
  switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX:
      // Toggles between unchecked and checked.
      SendMessageW(hwnd, BM_SETCHECK, st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked (0), checked (1), indeterminate (2) and back to 0.
      SendMessageW(hwnd, BM_SETCHECK, (st->check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      UncheckGroup(hwnd);
      break;
    default:
      break;
  }
  // The parent hears of the click only after the mark changed, so it reads the new state.
  NotifyParent(hwnd, BN_CLICKED);
}

// --- Drawing ---------------------------------------------------------------------------------

void SetSource(cairo_t* cr, COLORREF c) {
  // Scales each 0 to 255 channel to Cairo's 0 to 1 range.
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

COLORREF Mix(COLORREF a, COLORREF b, int percentB) {
  auto ch = [&](BYTE x, BYTE y) {
    // For example, with percentB 15, channels 200 and 0 give (200 * 85 + 0) / 100 = 170; the
    // division truncates.
    return static_cast<BYTE>((x * (100 - percentB) + y * percentB) / 100);
  };
  return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
             ch(GetBValue(a), GetBValue(b)));
}

UINT TextFormat(DWORD style, UINT horizontalDefault) {
  UINT format = 0;
  // BS_CENTER is BS_LEFT and BS_RIGHT together, so the mask yields left, right, centre or neither,
  // and neither takes the caller's default.
  switch (style & BS_CENTER) {
    case BS_LEFT:
      format |= DT_LEFT;
      break;
    case BS_RIGHT:
      format |= DT_RIGHT;
      break;
    case BS_CENTER:
      format |= DT_CENTER;
      break;
    default:
      format |= horizontalDefault;
      break;
  }
  // Multi-line text wraps and gets no DT_VCENTER; single-line text is centred vertically.
  if ((style & BS_MULTILINE) != 0) {
    format |= DT_WORDBREAK;
  } else {
    format |= DT_SINGLELINE | DT_VCENTER;
  }
  return format;
}

// The text's own rectangle inside `box` for the given format (for the focus rectangle).
RECT TextBounds(HDC dc, const std::wstring& text, const RECT& box, UINT format) {
  RECT calc = box;
  // DT_CALCRECT only measures; nothing is drawn.
  DrawTextW(dc, text.c_str(), -1, &calc, format | DT_CALCRECT);
  const LONG w = calc.right - calc.left;
  const LONG h = calc.bottom - calc.top;
  RECT r = box;
  if ((format & DT_CENTER) != 0) {
    // For example, a box from 0 to 100 with text 40 wide gives left 30 and right 70.
    r.left = box.left + (box.right - box.left - w) / 2;
  } else if ((format & DT_RIGHT) != 0) {
    r.left = box.right - w;
  }
  r.right = r.left + w;
  // Without DT_VCENTER, the text stays at the box's top.
  if ((format & DT_VCENTER) != 0) r.top = box.top + (box.bottom - box.top - h) / 2;
  r.bottom = r.top + h;
  return r;
}

std::wstring TextOf(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  // The string is cut to the count actually copied.
  const int got = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(got));
  return text;
}

void DrawPush(HWND hwnd, HDC dc, const ButtonState& st, DWORD style) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH brush = ColorsFromParent(hwnd, dc, WM_CTLCOLORBTN);
  FillWithBrush(dc, rc, brush);
  const bool enabled = IsWindowEnabled(hwnd) != 0;
  const bool isDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF edge = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF dark = GetSysColor(COLOR_WINDOWFRAME);
  // A flat face with a thin outline; the default button has a thicker, darker one.
  FillWithColor(dc, rc, st.pushed ? Mix(face, dark, 15) : face);
  const int thickness = isDefault ? 2 : 1;
  const COLORREF outline = isDefault ? dark : edge;
  // Each pass draws a 1-pixel frame one pixel further in, so the default button's outline is 2
  // pixels thick.
  for (int i = 0; i < thickness; ++i) {
    const RECT edgeRect{rc.left + i, rc.top + i, rc.right - i, rc.bottom - i};
    HBRUSH frame = CreateSolidBrush(outline);
    FrameRect(dc, &edgeRect, frame);
    DeleteObject(frame);
  }
  const std::wstring text = TextOf(hwnd);
  SelectObject(dc, ControlFont(hwnd, st.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
  RECT box{rc.left + 4, rc.top + 3, rc.right - 4, rc.bottom - 3};
  // Pushed text moves one pixel right and down.
  if (st.pushed) OffsetRect(&box, 1, 1);
  const UINT format = TextFormat(style, DT_CENTER);
  if (!text.empty()) {
    RECT drawBox = box;
    if ((format & DT_WORDBREAK) != 0) {
      // Multi-line text is centred vertically by hand: DT_VCENTER is for single lines.
      const RECT bounds = TextBounds(dc, text, box, format);
      // For example, a box 30 high holding text 16 high starts the text 7 pixels below the box's
      // top.
      drawBox.top = box.top + (box.bottom - box.top - (bounds.bottom - bounds.top)) / 2;
    }
    DrawTextW(dc, text.c_str(), -1, &drawBox, format);
  }
  if (st.focusCue) {
    // The focus rectangle sits 3 pixels inside the edge, clear of the outline.
    RECT focus{rc.left + 3, rc.top + 3, rc.right - 3, rc.bottom - 3};
    DrawFocusRect(dc, &focus);
  }
}

void DrawMark(HDC dc, const RECT& box, DWORD type, const ButtonState& st, bool enabled) {
  cairo_t* cr = CairoFromDC(dc);
  if (cr == nullptr) return;
  // The saved Cairo state undoes the antialias, line width and source changes when drawing ends.
  const CairoSaved saved(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  const double size = box.right - box.left;
  const double x = box.left;
  const double y = box.top;
  // A pushed mark is filled with the button face colour instead of the window colour.
  const COLORREF fill = st.pushed ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
  const COLORREF border = enabled ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_GRAYTEXT);
  const COLORREF mark = enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
  cairo_set_line_width(cr, 1.0);
  if (IsRadioType(type)) {
    const double cx = x + size / 2;
    const double cy = y + size / 2;
    // Half-pixel offsets put the 1-pixel outline on pixel centres, so it stays sharp.
    cairo_arc(cr, cx, cy, size / 2 - 0.5, 0, 2 * M_PI);
    SetSource(cr, fill);
    cairo_fill_preserve(cr);
    SetSource(cr, border);
    cairo_stroke(cr);
    if (st.check == BST_CHECKED) {
      // For example, a 13-pixel box gives a dot of radius 3.0; the dot is never smaller than 1.5.
      cairo_arc(cr, cx, cy, std::max(1.5, size / 2 - 3.5), 0, 2 * M_PI);
      SetSource(cr, mark);
      cairo_fill(cr);
    }
  } else {
    cairo_rectangle(cr, x + 0.5, y + 0.5, size - 1, size - 1);
    SetSource(cr, fill);
    cairo_fill_preserve(cr);
    SetSource(cr, border);
    cairo_stroke(cr);
    if (st.check == BST_CHECKED) {
      // For example, size 16 gives a line width of 2.0; at size 9 the width is held at 1.5.
      cairo_set_line_width(cr, std::max(1.5, size / 8));
      cairo_move_to(cr, x + size * 0.22, y + size * 0.52);
      cairo_line_to(cr, x + size * 0.42, y + size * 0.72);
      cairo_line_to(cr, x + size * 0.78, y + size * 0.28);
      SetSource(cr, mark);
      cairo_stroke(cr);
    } else if (st.check == BST_INDETERMINATE) {
      // The indeterminate state shows a square inset 3 pixels in the shadow colour.
      cairo_rectangle(cr, x + 3, y + 3, size - 6, size - 6);
      SetSource(cr, GetSysColor(COLOR_BTNSHADOW));
      cairo_fill(cr);
    }
  }
}

void DrawCheckOrRadio(HWND hwnd, HDC dc, const ButtonState& st, DWORD style) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Radios and check boxes stand on their parent's background: the parent says which.
  HBRUSH brush = ColorsFromParent(hwnd, dc, WM_CTLCOLORSTATIC);
  FillWithBrush(dc, rc, brush);
  SelectObject(dc, ControlFont(hwnd, st.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const bool enabled = IsWindowEnabled(hwnd) != 0;
  // The box follows the font height minus one, held between 9 and 16: 16 gives 15, 20 gives 16,
  // and no height gives 12.
  const LONG size = std::clamp<LONG>(tm.tmHeight > 0 ? tm.tmHeight - 1 : 12, 9, 16);
  const LONG height = rc.bottom - rc.top;
  const bool leftText = (style & BS_LEFTTEXT) != 0;
  RECT box;
  // For example, a client area 20 high and a 13-pixel box put the box 3 pixels down; a box taller
  // than the client area starts at the top.
  box.top = rc.top + std::max<LONG>(0, (height - size) / 2);
  box.bottom = box.top + size;
  // With BS_LEFTTEXT, the box goes to the right edge and the text to its left.
  box.left = leftText ? rc.right - size : rc.left;
  box.right = box.left + size;
  DrawMark(dc, box, style & BS_TYPEMASK, st, enabled);

  const std::wstring text = TextOf(hwnd);
  RECT textBox = rc;
  if (leftText) {
    // The text is kept 4 pixels clear of the box.
    textBox.right = box.left - 4;
  } else {
    textBox.left = box.right + 4;
  }
  SetBkMode(dc, TRANSPARENT);
  // An enabled control keeps the text colour that the parent's colour handler set on the DC.
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  const UINT format = TextFormat(style, DT_LEFT);
  if (!text.empty()) {
    RECT drawBox = textBox;
    DrawTextW(dc, text.c_str(), -1, &drawBox, format);
    if (st.focusCue) {
      // The focus rectangle surrounds only the text, grown by a pixel and clipped to the client
      // area.
      RECT focus = TextBounds(dc, text, textBox, format);
      InflateRect(&focus, 1, 1);
      IntersectRect(&focus, &focus, &rc);
      DrawFocusRect(dc, &focus);
    }
  }
}

void DrawGroupBox(HWND hwnd, HDC dc, const ButtonState& st) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH brush = ColorsFromParent(hwnd, dc, WM_CTLCOLORSTATIC);
  SelectObject(dc, ControlFont(hwnd, st.font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  RECT frame = rc;
  // The frame's top runs through the middle of the label's line.
  frame.top += tm.tmHeight / 2;
  HBRUSH edge = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
  FrameRect(dc, &frame, edge);
  DeleteObject(edge);
  const std::wstring text = TextOf(hwnd);
  if (text.empty()) return;
  RECT label{rc.left + 8, rc.top, rc.right - 8, rc.top + tm.tmHeight};
  RECT calc = label;
  // The label is measured so that only the frame line behind it is painted over with the parent's
  // brush, padded by 2 pixels and stopped 6 pixels short of the right edge.
  DrawTextW(dc, text.c_str(), -1, &calc, DT_SINGLELINE | DT_LEFT | DT_CALCRECT);
  calc.left -= 2;
  calc.right = std::min(calc.right + 2, rc.right - 6);
  calc.bottom = label.bottom;
  FillWithBrush(dc, calc, brush);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), -1, &label, DT_SINGLELINE | DT_LEFT);
}

void DrawOwner(HWND hwnd, HDC dc, const ButtonState& st) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  dis.itemAction = ODA_DRAWENTIRE;
  // ODS_NOFOCUSRECT tells the owner that the focus cue is hidden while the button has the focus.
  dis.itemState = (st.pushed ? ODS_SELECTED : 0) | (st.focused ? ODS_FOCUS : 0) |
                  (st.focused && !st.focusCue ? ODS_NOFOCUSRECT : 0) |
                  (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  dis.hwndItem = hwnd;
  dis.hDC = dc;
  GetClientRect(hwnd, &dis.rcItem);
  HWND parent = GetParent(hwnd);
  if (parent != nullptr)
    SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void Paint(HWND hwnd, WPARAM printDc) {
  ButtonState* st = StateOf<ButtonState>(hwnd);
  if (st == nullptr) return;
  ButtonState copy = *st;  // the parent's colour handler may change the state meanwhile
  // The focus rectangle is drawn only when the button is focused and the UI state does not hide
  // focus cues.
  copy.focusCue = copy.focused && (SendMessageW(hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
  PaintScope paint(hwnd, printDc);
  HDC dc = paint.dc();
  if (dc == nullptr) return;
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  const DWORD type = style & BS_TYPEMASK;
  if (type == BS_OWNERDRAW) {
    DrawOwner(hwnd, dc, copy);
  } else if (type == BS_GROUPBOX) {
    DrawGroupBox(hwnd, dc, copy);
  } else if (IsRadioType(type) || IsCheckType(type)) {
    DrawCheckOrRadio(hwnd, dc, copy, style);
  } else {
    DrawPush(hwnd, dc, copy, style);
  }
}

void SetPushed(HWND hwnd, ButtonState* st, bool pushed) {
  // Redraws only when the pushed state actually changes.
  if (st->pushed == pushed) return;
  st->pushed = pushed;
  Redraw(hwnd);
}

bool InsideClient(HWND hwnd, LPARAM lParam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  // GET_X_LPARAM and GET_Y_LPARAM keep the sign, so a captured pointer left of or above the button
  // counts as outside.
  return PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != 0;
}

LRESULT DialogCode(DWORD type) {
  // Tells the dialog manager which buttons can be, or are, the default push button, and which take
  // part in radio arrow-key handling.
  if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW || type == BS_USERBUTTON ||
      type == BS_PUSHBOX) {
    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  }
  if (IsRadioType(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (type == BS_GROUPBOX) return DLGC_STATIC;
  return DLGC_BUTTON;
}

// WM_SETFOCUS and WM_KILLFOCUS: losing the focus lets go of a held Space.
LRESULT OnFocus(HWND hwnd, UINT msg, ButtonState* st) {
  const bool gained = msg == WM_SETFOCUS;
  st->focused = gained;
  // Losing the focus while Space is held unpushes the button without clicking it.
  if (!gained && st->spaceDown) {
    st->spaceDown = false;
    st->pushed = false;
  }
  Redraw(hwnd);
  // The focus notifications go to the parent only with BS_NOTIFY.
  if ((GetWindowLongW(hwnd, GWL_STYLE) & static_cast<LONG>(BS_NOTIFY)) != 0) {
    NotifyParent(hwnd, gained ? BN_SETFOCUS : BN_KILLFOCUS);
  }
  return 0;
}

// The left button: pressed inside, the button follows the pointer while captured; released
// inside, it clicks.
LRESULT OnMouse(HWND hwnd, UINT msg, LPARAM lParam, DWORD type, ButtonState* st) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A group box never takes the mouse; WM_NCHITTEST also sends clicks through it.
      if (type == BS_GROUPBOX) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // SetFocus runs handlers that may have freed the state, so the state is looked up again.
      if ((st = StateOf<ButtonState>(hwnd)) == nullptr) return 0;
      SetCapture(hwnd);
      // If the capture could not be taken, the button neither holds nor shows pushed.
      if (GetCapture() != hwnd) return 0;
      st->held = true;
      SetPushed(hwnd, st, true);
      return 0;
    case WM_MOUSEMOVE:
      if (st->held && GetCapture() == hwnd) SetPushed(hwnd, st, InsideClient(hwnd, lParam));
      return 0;
    case WM_LBUTTONUP: {
      if (!st->held) return 0;
      // A click needs the button still pushed and the release inside the client area.
      const bool click = st->pushed && InsideClient(hwnd, lParam);
      st->held = false;
      SetPushed(hwnd, st, false);
      // Releasing the capture sends WM_CAPTURECHANGED, but held is already false, so that message
      // does nothing.
      if (GetCapture() == hwnd) ReleaseCapture();
      // The click comes last, after the state is settled, and only while the window still exists.
      if (click && IsWindow(hwnd)) Click(hwnd);
      return 0;
    }
    default:  // WM_CAPTURECHANGED
      if (st->held) {
        st->held = false;
        SetPushed(hwnd, st, false);
      }
      return 0;
  }
}

// Space pushes the button and clicks it when released; characters do nothing.
LRESULT OnKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD type, ButtonState* st) {
  // Space is ignored while the mouse holds the button; key repeats only set the pushed state
  // again.
  if (msg == WM_KEYDOWN && wParam == VK_SPACE && type != BS_GROUPBOX && !st->held) {
    st->spaceDown = true;
    SetPushed(hwnd, st, true);
    return 0;
  }
  // Only a release that follows a Space press on this button clicks it.
  if (msg == WM_KEYUP && wParam == VK_SPACE && st->spaceDown) {
    st->spaceDown = false;
    SetPushed(hwnd, st, false);
    Click(hwnd);
    return 0;
  }
  // Characters are consumed so that Space typed here goes nowhere else.
  if (msg == WM_CHAR) return 0;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT SetCheck(HWND hwnd, WPARAM check, DWORD type, ButtonState* st) {
  if (!IsRadioType(type) && !IsCheckType(type)) return 0;
  // For example, indeterminate on a two-state button becomes checked, and any value above 2
  // becomes unchecked.
  if (check > BST_INDETERMINATE ||
      (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)) {
    check = check == BST_INDETERMINATE ? BST_CHECKED : BST_UNCHECKED;
  }
  // The redraw and the state-change event happen only when the mark actually changes.
  if (st->check != check) {
    st->check = check;
    Redraw(hwnd);
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
  }
  return 0;
}

LRESULT SetStyle(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  // Replaces the low 16 bits (the button type and BS_ flags) and keeps the window styles above
  // them; for example, 0x50010000 with BS_DEFPUSHBUTTON (1) gives 0x50010001.
  const DWORD updated = (style & 0xFFFF0000U) | (static_cast<DWORD>(wParam) & 0xFFFFU);
  if (updated != style) SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(updated));
  if (lParam != 0) InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

// The BM_ messages: check, state, style and click.
LRESULT OnButtonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD type,
                        ButtonState* st) {
  switch (msg) {
    case BM_GETCHECK:
      // Buttons without a mark always answer unchecked.
      return (IsRadioType(type) || IsCheckType(type)) ? static_cast<LRESULT>(st->check) : 0;
    case BM_SETCHECK:
      return SetCheck(hwnd, wParam, type, st);
    case BM_GETSTATE:
      return static_cast<LRESULT>(st->check | (st->pushed ? BST_PUSHED : 0) |
                                  (st->focused ? BST_FOCUS : 0));
    case BM_SETSTATE:
      // BM_SETSTATE changes only the drawing; it never clicks.
      SetPushed(hwnd, st, wParam != 0);
      return 0;
    case BM_SETSTYLE:
      return SetStyle(hwnd, wParam, lParam);
    default:  // BM_CLICK
      // A disabled or hidden button ignores BM_CLICK.
      if (IsWindowEnabled(hwnd) && IsWindowVisible(hwnd)) Click(hwnd);
      return 0;
  }
}

// Painting and what makes the button paint again.
LRESULT OnPaintMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, ButtonState* st) {
  switch (msg) {
    case WM_ENABLE:
      Redraw(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole client area
    case WM_UPDATEUISTATE:
      // The default procedure updates the UI state first; the redraw then picks up the new focus
      // cue.
      DefWindowProcW(hwnd, msg, wParam, lParam);
      if (st->focused) Redraw(hwnd);
      return 0;
    default:  // WM_PAINT, WM_PRINTCLIENT
      Paint(hwnd, msg == WM_PRINTCLIENT ? wParam : 0);
      return 0;
  }
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // ManageState may answer a message itself, and its result is then returned unchanged.
  if (LRESULT result; ManageState<ButtonState>(hwnd, msg, wParam, lParam, &result)) return result;
  ButtonState* st = StateOf<ButtonState>(hwnd);
  // Without state, the window gets only default processing.
  if (st == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Shared text and font messages are handled here, keeping the font in the button's state.
  if (LRESULT result; TextAndFont(hwnd, msg, wParam, lParam, st->font, &result)) return result;
  // The type is read again for each message, since BM_SETSTYLE may change it.
  const DWORD type = TypeOf(hwnd);
  switch (msg) {
    case WM_GETDLGCODE:
      return DialogCode(type);
    case WM_NCHITTEST:
      // A group box is a frame around other controls: clicks go to what lies below.
      return type == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_ENABLE:
    case WM_ERASEBKGND:
    case WM_PAINT:
    case WM_PRINTCLIENT:
    case WM_UPDATEUISTATE:
      return OnPaintMessage(hwnd, msg, wParam, lParam, st);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return OnFocus(hwnd, msg, st);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      return OnMouse(hwnd, msg, lParam, type, st);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      return OnKey(hwnd, msg, wParam, lParam, type, st);
    case BM_GETCHECK:
    case BM_SETCHECK:
    case BM_GETSTATE:
    case BM_SETSTATE:
    case BM_SETSTYLE:
    case BM_CLICK:
      return OnButtonMessage(hwnd, msg, wParam, lParam, type, st);
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace quenmoor::win::controls
