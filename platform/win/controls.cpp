// Registration of the standard controls and what they share.
#include <cairo.h>

#include "platform/win/controls_internal.h"
#include "platform/win/gdi_surface.h"
#include "platform/win/system.h"

namespace quenmoor::win {

namespace {

void Register(LPCWSTR name, WNDPROC proc, UINT style, LPCWSTR cursor, HBRUSH background) {
  WNDCLASSEXW probe;
  // A name that is already registered keeps its existing class.
  if (GetClassInfoExW(nullptr, name, &probe) != 0) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // CS_GLOBALCLASS is added to every standard class; each window gets kStateBytes extra bytes for
  // its control state.
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = controls::kStateBytes;
  wc.hCursor = LoadCursorW(nullptr, cursor);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

}  // namespace

void InstallStandardControls() {
  static bool installing = false;
  // Turns a reentrant call into a no-op while registration is in progress.
  if (installing) return;  // GetClassInfoExW below may run the installers again
  installing = true;
  Register(WC_BUTTONW, controls::ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW,
           IDC_ARROW, nullptr);
  Register(WC_STATICW, controls::StaticProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW, nullptr);
  Register(WC_EDITW, controls::EditProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM, nullptr);
  Register(TOOLTIPS_CLASSW, controls::TooltipProc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW, nullptr);
  installing = false;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (rect == nullptr) return FALSE;
  // A rectangle less than 2 pixels wide or high gets nothing drawn but still counts as success.
  if (rect->right - rect->left < 2 || rect->bottom - rect->top < 2) return TRUE;
  // Every other pixel of the outline, starting at the corner.
  const COLORREF color = GetSysColor(COLOR_WINDOWTEXT);
  // For example, a rectangle from 0 to 6 gets dots at 0, 2 and 4 on both its top and bottom rows.
  for (int x = rect->left; x < rect->right; x += 2) {
    SetPixel(dc, x, rect->top, color);
    SetPixel(dc, x, rect->bottom - 1, color);
  }
  for (int y = rect->top; y < rect->bottom; y += 2) {
    SetPixel(dc, rect->left, y, color);
    SetPixel(dc, rect->right - 1, y, color);
  }
  return TRUE;
}

namespace controls {

HFONT ControlFont(HWND hwnd, HFONT own) {
  // Falls back from the control's own font, if it is a valid font object, to the parent's
  // WM_GETFONT answer, then to DEFAULT_GUI_FONT.
  if (own != nullptr && GetObjectType(own) == OBJ_FONT) return own;
  HWND parent = GetParent(hwnd);
  if (parent != nullptr) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
    if (font != nullptr && GetObjectType(font) == OBJ_FONT) return font;
  }
  return GetStockObject(DEFAULT_GUI_FONT);
}

HBRUSH ColorsFromParent(HWND hwnd, HDC dc, UINT msg) {
  HWND parent = GetParent(hwnd);
  HBRUSH brush = nullptr;
  if (parent != nullptr) {
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  }
  // When the parent answers null, the default procedure supplies the brush for this colour
  // message.
  if (brush == nullptr) {
    brush = reinterpret_cast<HBRUSH>(
        DefWindowProcW(hwnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  }
  return brush;
}

void FillWithBrush(HDC dc, const RECT& rect, HBRUSH brush) {
  const auto value = reinterpret_cast<UINT_PTR>(brush);
  if (value == 0) return;
  // Small values stand for a system colour index plus one, as with class backgrounds; for example,
  // COLOR_WINDOW + 1 fills with the COLOR_WINDOW brush. Null fills nothing.
  if (value <= static_cast<UINT_PTR>(COLOR_MENUBAR + 1))
    brush = GetSysColorBrush(static_cast<int>(value - 1));
  FillRect(dc, &rect, brush);
}

void FillWithColor(HDC dc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

bool NotifyParent(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  // Tells the caller whether the control still exists, since the parent's handler may destroy it.
  if (parent == nullptr) return IsWindow(hwnd) != 0;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
               reinterpret_cast<LPARAM>(hwnd));
  return IsWindow(hwnd) != 0;
}

PaintScope::PaintScope(HWND hwnd, WPARAM printDc)
    : hwnd_(hwnd), dc_(reinterpret_cast<HDC>(printDc)), began_(false) {
  // WM_PRINTCLIENT supplies its own DC; any other paint uses BeginPaint.
  if (dc_ == nullptr) {
    dc_ = BeginPaint(hwnd, &ps_);
    began_ = true;
  }
  // The saved state is restored in the destructor, undoing any font, colour or mode changes made
  // while drawing.
  if (dc_ != nullptr) saved_ = SaveDC(dc_);
}

PaintScope::~PaintScope() {
  if (dc_ != nullptr && saved_ != 0) RestoreDC(dc_, saved_);
  if (began_) EndPaint(hwnd_, &ps_);
}

}  // namespace controls
}  // namespace quenmoor::win
