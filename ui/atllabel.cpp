/*
 * Draws a subclassed static control as a label with its own font, caption colour, solid or
 * gradient background, relief, rotation, blinking and click handling. AttachToControl subclasses
 * the window and copies the parent's font into m_logFont. Each setter changes members, calls
 * RebuildFont when m_logFont changed, and then RefreshLabel repaints the label and the parent area
 * under it. OnPaint builds the background and caption off screen unless the label is see-through,
 * and DrawCaption and FitCaption lay out the text. OnTimer toggles the blink phase, and the mouse,
 * cursor and accessibility handlers make the label act as a link.
 */
#include "ui/atllabel.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "platform/win/gdi_selection.h"
#include "platform/win/system.h"
#include "platform/win/window.h"

namespace quenmoor::ui {

namespace {

// Copies at most LF_FACESIZE - 1 characters and always ends the name.
void CopyFaceName(WCHAR (&to)[LF_FACESIZE], const wchar_t* from) {
  std::size_t i = 0;
  if (from != nullptr) {
    for (; i + 1 < LF_FACESIZE && from[i] != L'\0'; ++i) to[i] = from[i];
  }
  to[i] = L'\0';
}

// Compares against static without regard to case, and requires the name to end there: a shorter
// name fails at its terminator and a longer one fails at the final check.
bool IsStaticClass(const wchar_t* name) {
  const wchar_t* expected = L"static";
  for (; *expected != L'\0'; ++name, ++expected) {
    if (std::towlower(static_cast<wint_t>(*name)) != static_cast<wint_t>(*expected)) return false;
  }
  return *name == L'\0';
}

// Static types that show no text: icon, rectangles, frames, owner-draw, bitmap, metafile.
bool IsTextlessStaticType(DWORD style) {
  switch (style & 0xFF) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 13:
    case 14:
    case 15:
      return true;
    default:
      return false;
  }
}

// The low five style bits pick the alignment: centred or right text wraps, SS_LEFTNOWORDWRAP
// neither aligns nor wraps, and any other value wraps from the left.
UINT TextFormat(DWORD style, const wchar_t* caption) {
  UINT format;
  switch (style & 0x1F) {
    case SS_CENTER:
      format = DT_CENTER | DT_WORDBREAK;
      break;
    case SS_RIGHT:
      format = DT_RIGHT | DT_WORDBREAK;
      break;
    case SS_LEFTNOWORDWRAP:
      format = 0;
      break;
    default:
      format = DT_WORDBREAK;
      break;
  }
  // SS_CENTERIMAGE overrides that choice: a caption without CR LF is centred both ways on one
  // line, and one with a line break is only centred horizontally.
  if ((style & SS_CENTERIMAGE) != 0) {
    format = DT_CENTER;
    if (std::wcsstr(caption, L"\r\n") == nullptr) format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  }
  return format;
}

}  // namespace

CLabel::CLabel()
    : m_captionColor(GetSysColor(COLOR_WINDOWTEXT)),
      m_faceBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))) {}

// The label owns its font and both brushes, and deletes whichever of them exist.
CLabel::~CLabel() {
  if (m_hFont != nullptr) DeleteObject(m_hFont);
  if (m_faceBrush != nullptr) DeleteObject(m_faceBrush);
  if (m_customBrush != nullptr) DeleteObject(m_customBrush);
}

bool CLabel::AttachToControl(HWND hWnd) {
  if (!SubclassWindow(hWnd)) return false;
  wchar_t className[8] = {};
  GetClassNameW(m_hWnd, className, 8);
  // className holds at most 7 characters, so a longer class name is cut short and then fails
  // IsStaticClass.
  if (IsStaticClass(className)) {
    const DWORD style = GetStyle();
    // Statics without SS_NOTIFY let mouse input pass through to the parent, so the bit is added
    // for clicks and cursor messages to reach the label; textless types leave painting to the
    // control.
    SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(style | SS_NOTIFY));
    if (IsTextlessStaticType(style)) m_hasText = 0;
  }
  if (m_hasText != 0) {
    // The parent's font is copied into m_logFont and recreated as the label's own, so the font
    // setters change it without touching the parent's; if there is no parent font or the read
    // fails, no font is created here.
    HFONT parentFont =
        reinterpret_cast<HFONT>(::quenmoor::win::SendMessageW(GetParent(), WM_GETFONT, 0, 0));
    if (parentFont != nullptr && GetObjectW(parentFont, sizeof m_logFont, &m_logFont) ==
                                     static_cast<int>(sizeof m_logFont)) {
      m_hFont = CreateFontIndirectW(&m_logFont);
    }
  }
  return true;
}

void CLabel::SetLinkTarget(LPCWSTR target) {
  m_linkTarget = target != nullptr ? target : L"";
}

void CLabel::SetCaptionBox(const RECT& box) {
  m_captionBox = box;
  // Turns on FitCaption during painting; the box is given in the parent's client coordinates.
  m_hasCaptionBox = true;
  RefreshLabel();
}

CLabel& CLabel::SetBackground(COLORREF color, COLORREF endColor, int gradient) {
  m_gradientStart = color;
  m_gradientEnd = endColor;
  m_gradient = gradient;
  // Any earlier custom brush is deleted first: a gradient keeps no brush, so OnPaint calls
  // FillGradient, and gradient 0 keeps a solid brush of color.
  if (m_customBrush != nullptr) DeleteObject(m_customBrush);
  m_customBrush = nullptr;
  if (gradient == 0) m_customBrush = CreateSolidBrush(color);
  RefreshLabel();
  return *this;
}

CLabel& CLabel::SetCaptionColor(COLORREF color) {
  m_captionColor = color;
  RefreshLabel();
  return *this;
}

CLabel& CLabel::SetCaption(LPCWSTR text) {
  SetWindowText(text);
  RefreshLabel();
  return *this;
}

CLabel& CLabel::SetCaptionBold(int on) {
  m_logFont.lfWeight = on != 0 ? FW_BOLD : FW_NORMAL;
  RebuildFont();
  RefreshLabel();
  return *this;
}

CLabel& CLabel::SetCaptionFace(LPCWSTR faceName, int charSet) {
  m_logFont.lfCharSet = static_cast<BYTE>(charSet & 0xFF);
  CopyFaceName(m_logFont.lfFaceName, faceName);
  RebuildFont();
  RefreshLabel();
  return *this;
}

CLabel& CLabel::SetCaptionUnderline(int on) {
  m_logFont.lfUnderline = static_cast<BYTE>(on & 0xFF);
  RebuildFont();
  RefreshLabel();
  return *this;
}

CLabel& CLabel::SetCaptionItalic(int on) {
  m_logFont.lfItalic = static_cast<BYTE>(on & 0xFF);
  RebuildFont();
  RefreshLabel();
  return *this;
}

CLabel& CLabel::SetCaptionPointSize(int points) {
  LOGFONTW probe{};
  // Tenths of a point: 12 points become 120, and at 96 pixels per logical inch MulDiv gives 96 *
  // 120 / 720 = 16 device pixels.
  probe.lfHeight = points * 10;
  probe.lfCharSet = DEFAULT_CHARSET;
  CopyFaceName(probe.lfFaceName, m_logFont.lfFaceName);

  // Points to pixels on the screen: the height in device units, measured as a logical distance.
  HDC screen = ::quenmoor::win::GetDC(nullptr);
  POINT points2[2] = {{0, MulDiv(GetDeviceCaps(screen, LOGPIXELSY), probe.lfHeight, 720)}, {0, 0}};
  // Both ends are converted and their distance taken, which turns the device height into logical
  // units under any mapping of the screen DC; the negative sign asks for a character height rather
  // than a cell height.
  DPtoLP(screen, points2, 2);
  probe.lfHeight = -std::abs(points2[0].y - points2[1].y);
  ::quenmoor::win::ReleaseDC(nullptr, screen);

  HFONT font = CreateFontIndirectW(&probe);
  LOGFONTW made{};
  // A font is made once to read back the height and width GDI settled on; if that fails, the
  // computed height is kept with width 0.
  if (font != nullptr && GetObjectW(font, sizeof made, &made) == static_cast<int>(sizeof made)) {
    probe.lfHeight = made.lfHeight;
    probe.lfWidth = made.lfWidth;
  }
  if (font != nullptr) DeleteObject(font);
  m_logFont.lfHeight = probe.lfHeight;
  m_logFont.lfWidth = probe.lfWidth;
  RebuildFont();
  RefreshLabel();
  return *this;
}

void CLabel::ChangeFrameStyle(int index, DWORD bits, int on) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(m_hWnd, index));
  const DWORD updated = on != 0 ? (style | bits) : (style & ~bits);
  if (updated == style) return;
  SetWindowLongW(m_hWnd, index, static_cast<LONG>(updated));
  // SWP_FRAMECHANGED makes the window recompute its non-client area after the border or edge bits
  // change, while position, size and z-order stay as they are.
  SetWindowPos(nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

CLabel& CLabel::SetStaticEdge(int on) {
  ChangeFrameStyle(GWL_EXSTYLE, WS_EX_STATICEDGE, on);
  return *this;
}

CLabel& CLabel::SetThinBorder(int on) {
  ChangeFrameStyle(GWL_STYLE, WS_BORDER, on);
  return *this;
}

CLabel& CLabel::SetSeeThrough(int on) {
  m_seeThrough = on;
  const DWORD exStyle = GetExStyle();
  SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(exStyle | WS_EX_TRANSPARENT));
  RefreshLabel();
  return *this;
}

void CLabel::StartBlinking(int kind, int on) {
  // A running timer is stopped first, so calling again with on restarts the cycle at phase 0
  // instead of adding a second timer.
  if (m_blinkTimerOn != 0) KillTimer(m_hWnd, kBlinkTimerId);
  if (on != 0) {
    m_blinkPhase = 0;
    m_blinkTimerOn = 1;
    SetTimer(m_hWnd, kBlinkTimerId, kBlinkMs, nullptr);
    m_blinkKind = kind;
  } else if (kind == 1) {
    m_blinkKind = 0;
  }
}

CLabel& CLabel::SetBlinkCaption(int on) {
  StartBlinking(1, on);
  return *this;
}

CLabel& CLabel::SetBlinkBackground(int on) {
  StartBlinking(2, on);
  return *this;
}

CLabel& CLabel::SetClickable(int clickable, int notifyParent) {
  m_notifyParent = notifyParent;
  const DWORD style = GetStyle();
  // SS_NOTIFY decides both whether clicks reach the label and whether OnGetObject reports it as a
  // link.
  const DWORD updated = clickable != 0 ? (style | SS_NOTIFY) : (style & ~SS_NOTIFY);
  SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(updated));
  return *this;
}

CLabel& CLabel::UseHandCursor() {
  m_hCursor = LoadCursorW(nullptr, IDC_HAND);
  return *this;
}

CLabel& CLabel::SetCaptionRelief(int on, int lowerRight) {
  m_reliefOn = on;
  m_reliefLowerRight = lowerRight;
  RefreshLabel();
  return *this;
}

CLabel& CLabel::SetCaptionAngle(int degrees, int rotated) {
  m_logFont.lfEscapement = degrees * 10;
  m_logFont.lfOrientation = degrees * 10;
  m_rotated = rotated;
  RebuildFont();
  RefreshLabel();
  return *this;
}

CLabel& CLabel::SetReliefColor(COLORREF color) {
  m_reliefColor = color;
  RefreshLabel();
  return *this;
}

void CLabel::RefreshLabel() {
  // Without a window there is nothing to repaint (and a null handle must not reach the calls
  // below, which would address every window).
  if (!IsWindow()) return;
  RECT rect{};
  // Read before redrawing, in screen coordinates, so the same area can be invalidated in the
  // parent afterwards.
  GetWindowRect(&rect);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  HWND parent = GetParent();
  if (parent == nullptr) return;
  // The label's screen rectangle is mapped into the parent's client area and repainted there as
  // well, so a see-through label is drawn over fresh parent background.
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  ::quenmoor::win::ScreenToClient(parent, &corners[0]);
  ::quenmoor::win::ScreenToClient(parent, &corners[1]);
  const RECT area{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  ::quenmoor::win::InvalidateRect(parent, &area, TRUE);
  ::quenmoor::win::UpdateWindow(parent);
}

void CLabel::RebuildFont() {
  if (m_hFont != nullptr) DeleteObject(m_hFont);
  m_hFont = CreateFontIndirectW(&m_logFont);
}

void CLabel::FillGradient(HDC dc, const RECT& rect, COLORREF start, COLORREF end, int steps) {
  const int width = rect.right - rect.left;
  // At most one band per pixel column: a 50-pixel-wide rectangle with 100 steps gets 50 bands.
  if (width < steps) steps = width;
  const int divisor = steps < 2 ? 1 : steps;
  // Channels in 8.8 fixed point: red is the low byte, then green, then blue.
  int channel[3];
  int delta[3];
  for (int c = 0; c < 3; ++c) {
    const int from = static_cast<int>((start >> (8 * c)) & 0xFF);
    const int to = static_cast<int>((end >> (8 * c)) & 0xFF);
    channel[c] = from * 256;
    // Example: red from 0 to 255 over 100 steps gives a delta of 255 * 256 / 100 = 652, and the
    // last band's red is 99 * 652 / 256 = 252; a width of zero or less gives no steps, so nothing
    // is drawn.
    delta[c] = (to - from) * 256 / divisor;
  }
  // Each band is width / divisor wide, and the last one stretches to rect.right to take up the
  // remainder.
  const int band = width / divisor;
  // NULL_PEN keeps Rectangle from drawing outlines, so each band shows only its brush colour.
  const SelectionGuard noPen(dc, GetStockObject(NULL_PEN));
  int left = rect.left;
  for (int i = 0; i < steps; ++i) {
    const int right = i == steps - 1 ? rect.right : left + band;
    HBRUSH brush = CreateSolidBrush(RGB(static_cast<BYTE>(channel[0] / 256),
                                        static_cast<BYTE>(channel[1] / 256),
                                        static_cast<BYTE>(channel[2] / 256)));
    {
      const SelectionGuard selected(dc, brush);
      // Without a pen Rectangle fills one pixel short on the right and at the bottom; both edges
      // are pushed out so that the bands cover the whole rectangle.
      Rectangle(dc, left, rect.top, right + 1, rect.bottom + 1);
    }
    DeleteObject(brush);
    for (int c = 0; c < 3; ++c) channel[c] += delta[c];
    left = right;
  }
}

void CLabel::DrawCaption(HDC dc, const RECT& client, const wchar_t* caption, int length) {
  if (m_rotated != 0) {
    // Rotated text starts at the client centre: the viewport origin moves there, the baseline
    // begins at it, and the origin and alignment are restored afterwards.
    const UINT previousAlign = SetTextAlign(dc, TA_BASELINE);
    POINT origin{};
    GetViewportOrgEx(dc, &origin);
    SetViewportOrgEx(dc, client.right / 2, client.bottom / 2, nullptr);
    TextOutW(dc, 0, 0, caption, length);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    SetTextAlign(dc, previousAlign);
    return;
  }
  UINT format = TextFormat(GetStyle(), caption);
  RECT rect = client;
  HFONT smaller = nullptr;
  // Only with a caption box can the rectangle, format and font change; smaller is non-null when
  // FitCaption made a reduced font, and it is deleted here after drawing.
  if (m_hasCaptionBox) FitCaption(dc, client, caption, length, rect, format, smaller);
  const HGDIOBJ previousFont = smaller != nullptr ? SelectObject(dc, smaller) : nullptr;
  DrawTextW(dc, caption, length, &rect, format);
  // The relief is a second copy of the caption in m_reliefColor, shifted one pixel down and right
  // or up and left, and drawn over the first copy.
  if (m_reliefOn != 0) {
    SetTextColor(dc, m_reliefColor);
    if (m_reliefLowerRight != 0) {
      OffsetRect(&rect, 1, 1);
    } else {
      OffsetRect(&rect, -1, -1);
    }
    DrawTextW(dc, caption, length, &rect, format);
  }
  if (smaller != nullptr) {
    SelectObject(dc, previousFont);
    DeleteObject(smaller);
  }
}

void CLabel::FitCaption(HDC dc, const RECT& client, const wchar_t* caption, int length, RECT& rect,
                        UINT& format, HFONT& font) {
  // A caption with CR LF or with no characters keeps its layout.
  if (std::wcsstr(caption, L"\r\n") != nullptr || length == 0) return;
  POINT corners[2] = {{m_captionBox.left, m_captionBox.top},
                      {m_captionBox.right, m_captionBox.bottom}};
  ::quenmoor::win::MapWindowPoints(GetParent(), m_hWnd, corners, 2);
  RECT box{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  if (!IntersectRect(&box, &box, &client)) return;

  const auto lineWidth = [&](HDC target) {
    RECT calc{0, 0, 0, 0};
    DrawTextW(target, caption, length, &calc, DT_CALCRECT | DT_SINGLELINE);
    return static_cast<int>(calc.right - calc.left);
  };
  TEXTMETRICW usual{};
  GetTextMetricsW(dc, &usual);
  // Where the caption stands now: one line, placed by the static's alignment.
  RECT laidOut = client;
  DrawTextW(dc, caption, length, &laidOut, format | DT_CALCRECT);
  // The x at which DrawTextW starts the line, from the same alignment bits: centred text 80 wide
  // in a client area 200 wide that starts at 0 begins at (0 + 200 - 80) / 2 = 60.
  const int width = lineWidth(dc);
  int left = client.left;
  if ((format & DT_CENTER) != 0) {
    left = (client.left + client.right - width) / 2;
  } else if ((format & DT_RIGHT) != 0) {
    left = client.right - width;
  }
  const bool oneLine = laidOut.bottom - laidOut.top <= usual.tmHeight;
  // A caption that fits on one line inside the box horizontally keeps its layout.
  if (oneLine && left >= box.left && left + width <= box.right) return;

  rect.left = box.left;
  rect.right = box.right;
  // Otherwise the caption is centred on one line across the box, and only the prefix flags of the
  // old format are kept.
  format = DT_CENTER | DT_SINGLELINE | (format & (DT_NOPREFIX | DT_HIDEPREFIX));
  if (width <= box.right - box.left) return;

  // Smaller sizes of the same face until the caption fits, its line kept at the same middle.
  LOGFONTW logFont = m_logFont;
  const int height = std::abs(logFont.lfHeight != 0 ? logFont.lfHeight : usual.tmHeight);
  // Each try is one pixel shorter than the last; the first candidate that fits is returned, or the
  // one of height 1 even if it overflows, and a failed creation returns with no font.
  for (int h = height - 1; h >= 1; --h) {
    logFont.lfHeight = -h;
    logFont.lfWidth = 0;
    HFONT candidate = CreateFontIndirectW(&logFont);
    if (candidate == nullptr) return;
    const HGDIOBJ previous = SelectObject(dc, candidate);
    const int candidateWidth = lineWidth(dc);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, previous);
    if (candidateWidth <= box.right - box.left || h == 1) {
      font = candidate;
      // Moving the top down by half the lost height keeps the smaller line's middle where the
      // usual one was: going from 20 to 14 pixels moves it 3 down.
      rect.top = client.top + (usual.tmHeight - tm.tmHeight) / 2;
      return;
    }
    DeleteObject(candidate);
  }
}

LRESULT CLabel::OnPaint(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Textless static types are left to the control's own painting.
  if (m_hasText == 0) {
    bHandled = FALSE;
    return 0;
  }
  PAINTSTRUCT ps;
  HDC paintDC = BeginPaint(m_hWnd, &ps);
  RECT client{};
  GetClientRect(&client);
  wchar_t caption[kMaxCaption + 1] = {};
  const int length = GetWindowText(caption, kMaxCaption + 1);

  // Outside see-through mode the label is composed off screen and shown with one copy.
  HDC target = paintDC;
  HDC memoryDC = nullptr;
  HBITMAP bitmap = nullptr;
  if (m_seeThrough == 0) {
    memoryDC = CreateCompatibleDC(paintDC);
    bitmap = CreateCompatibleBitmap(paintDC, client.right, client.bottom);
    // If either off-screen object cannot be made, painting goes straight to the screen DC, and the
    // deletions below still free whichever one was made.
    if (memoryDC != nullptr && bitmap != nullptr) target = memoryDC;
  }
  {
    // The bitmap is selected only when drawing off screen; with a null object the DC keeps its
    // own.
    const SelectionGuard offScreen(target, target == memoryDC ? bitmap : nullptr);
    {
      const int previousMode = SetBkMode(target, TRANSPARENT);
      const COLORREF previousColor = SetTextColor(target, m_captionColor);
      const SelectionGuard font(target, m_hFont);  // none: the DC's own

      if (m_seeThrough == 0) {
        // See-through labels skip the background so the parent shows through; other labels get a
        // gradient of up to 100 bands, the custom solid brush, or the button-face brush.
        if (m_gradient != 0) {
          FillGradient(target, client, m_gradientStart, m_gradientEnd, 100);
        } else {
          FillRect(target, &client, m_customBrush != nullptr ? m_customBrush : m_faceBrush);
        }
      }

      // In the hidden phase of caption blinking the text takes the custom brush's colour, or black
      // when there is none, so it blends into a solid background.
      if (m_blinkKind == 1 && m_blinkPhase == 0) {
        LOGBRUSH brush{};
        COLORREF hidden = 0;
        if (m_customBrush != nullptr && GetObjectW(m_customBrush, sizeof brush, &brush) != 0) {
          hidden = brush.lbColor;
        }
        SetTextColor(target, hidden);
      }

      DrawCaption(target, client, caption, length);

      SetBkMode(target, previousMode);
      SetTextColor(target, previousColor);
    }
    // The finished label reaches the screen in one copy, so it never shows half drawn.
    if (target == memoryDC)
      BitBlt(paintDC, 0, 0, client.right, client.bottom, memoryDC, 0, 0, SRCCOPY);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memoryDC != nullptr) DeleteDC(memoryDC);
  EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CLabel::OnTimer(UINT, WPARAM, LPARAM, BOOL&) {
  // Each timer tick toggles the phase between 0 and 1 and repaints.
  m_blinkPhase = m_blinkPhase == 0 ? 1 : 0;
  RefreshLabel();
  return 0;
}

LRESULT CLabel::OnSysColorChange(UINT, WPARAM, LPARAM, BOOL&) {
  if (m_faceBrush != nullptr) DeleteObject(m_faceBrush);
  // A system colour change rebuilds the face brush from the new button-face colour.
  m_faceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  RefreshLabel();
  return 0;
}

LRESULT CLabel::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&) {
  // With notifyParent set, the parent gets WM_NOTIFY with code LabelLinkClicked and the control
  // id; otherwise the link target is opened through the shell.
  if (m_notifyParent != 0) {
    const int id = GetDlgCtrlID();
    NMHDR header{m_hWnd, static_cast<UINT_PTR>(id), LabelLinkClicked};
    ::quenmoor::win::SendMessageW(GetParent(), WM_NOTIFY, static_cast<WPARAM>(id),
                                  reinterpret_cast<LPARAM>(&header));
  } else {
    ShellExecuteW(nullptr, L"open", m_linkTarget.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return 0;
}

LRESULT CLabel::OnGetObject(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  auto* info = reinterpret_cast<AccessibleInfo*>(wParam);
  // Answers only for the client object of a clickable label (SS_NOTIFY set) with an info block in
  // wParam; in all other cases default handling continues.
  if (info == nullptr || lParam != OBJID_CLIENT || (GetStyle() & SS_NOTIFY) == 0) {
    bHandled = FALSE;
    return 0;
  }
  info->role = ROLE_SYSTEM_LINK;
  info->state |= STATE_SYSTEM_LINKED;
  info->defaultAction = L"Jump";
  // The link target is described only when clicks open it rather than notify the parent.
  if (m_notifyParent == 0) info->description = m_linkTarget;
  return 1;
}

LRESULT CLabel::OnSetCursor(UINT, WPARAM, LPARAM, BOOL&) {
  if (m_hCursor == nullptr) return FALSE;
  ::quenmoor::win::SetCursor(m_hCursor);
  return TRUE;
}

}  // namespace quenmoor::ui
