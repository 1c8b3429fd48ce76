/*
 * Describes a window to assistive technology from the window system's own record of it (class,
 * style, parent, dialog) and from its text. GetAccessibleInfo clears the structure, lets Describe
 * choose the role, name, value and default action by class, adds focus, visibility, availability
 * and bounds, and then offers the result to the window through WM_GETOBJECT. Describing sends
 * messages to the window, so the window's existence is checked again afterwards.
 * AccessibleDoDefaultAction posts its input rather than sending it, and NotifyWinEvent forwards
 * events to the host when there is one.
 */
#include "platform/win/accessible.h"

#include <string_view>

#include "platform/win/controls.h"
#include "platform/win/window_internal.h"

namespace quenmoor::win {

using namespace detail;

namespace {

bool IsClass(const Window& w, LPCWSTR name) {
  // A window without a class record never matches.
  return w.cls != nullptr && SameName(w.cls->name, name);
}

// "&Inch" is read "Inch"; "&&" stands for one ampersand.
std::wstring WithoutMnemonic(std::wstring_view text) {
  // For example, "Save && &Quit" becomes "Save & Quit"; a lone ampersand at the end is dropped.
  std::wstring plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        plain += L'&';
        ++i;
      }
      continue;
    }
    plain += text[i];
  }
  return plain;
}

std::wstring TextOf(HWND hwnd) {
  // One extra character leaves room for the terminator. The string is then cut to the count
  // actually copied, which may be shorter if the text changed in between.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A field that has no text of its own is named by the static just before it in the z order,
// visible or not (a label painted on a picture stands there as a hidden static).
std::wstring LabelBefore(HWND hwnd) {
  const HWND previous = GetWindow(hwnd, GW_HWNDPREV);
  Window* label = Find(previous);
  // Only a Static counts as a label; any other window before the field leaves it without a name.
  if (label == nullptr || !IsClass(*label, WC_STATICW)) return std::wstring();
  const DWORD type = label->style & SS_TYPEMASK;
  // A picture static has no text to name anything.
  if (type == SS_ICON || type == SS_BITMAP) return std::wstring();
  // With SS_NOPREFIX, ampersands are shown literally, so they are kept.
  return (label->style & SS_NOPREFIX) != 0 ? TextOf(previous) : WithoutMnemonic(TextOf(previous));
}

void DescribeButton(HWND hwnd, const Window& w, AccessibleInfo* info) {
  const DWORD type = w.style & BS_TYPEMASK;
  // Asked of every button type; the answer only matters for radios and check boxes.
  const LRESULT check = SendMessageW(hwnd, BM_GETCHECK, 0, 0);
  info->name = WithoutMnemonic(TextOf(hwnd));
  switch (type) {
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      info->role = ROLE_SYSTEM_RADIOBUTTON;
      info->defaultAction = L"Check";
      break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
      info->role = ROLE_SYSTEM_CHECKBUTTON;
      // The action names what a click would do next: "Uncheck" when checked, otherwise "Check"
      // (also for the indeterminate state).
      info->defaultAction = check == BST_CHECKED ? L"Uncheck" : L"Check";
      break;
    case BS_GROUPBOX:
      info->role = ROLE_SYSTEM_GROUPING;
      // A group box returns early: it gets no default action and is neither focusable nor checked.
      return;
    default:
      // Every other type, including owner-drawn buttons, is described as a push button.
      info->role = ROLE_SYSTEM_PUSHBUTTON;
      info->defaultAction = L"Press";
      if (type == BS_DEFPUSHBUTTON) info->state |= STATE_SYSTEM_DEFAULT;
      if ((SendMessageW(hwnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0)
        info->state |= STATE_SYSTEM_PRESSED;
      break;
  }
  info->state |= STATE_SYSTEM_FOCUSABLE;
  if (check == BST_CHECKED) info->state |= STATE_SYSTEM_CHECKED;
  if (check == BST_INDETERMINATE) info->state |= STATE_SYSTEM_MIXED;
}

void DescribeEdit(HWND hwnd, const Window& w, AccessibleInfo* info) {
  info->role = ROLE_SYSTEM_TEXT;
  // An edit's own text is its value, so its name comes from the label before it.
  info->name = LabelBefore(hwnd);
  info->value = TextOf(hwnd);
  info->multiLine = (w.style & ES_MULTILINE) != 0;
  info->state |= STATE_SYSTEM_FOCUSABLE;
  if ((w.style & ES_READONLY) != 0) info->state |= STATE_SYSTEM_READONLY;
  // EM_GETSEL writes the start and end straight into the two DWORD fields.
  SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&info->selectionStart),
               reinterpret_cast<LPARAM>(&info->selectionEnd));
}

void Describe(HWND hwnd, const Window& w, AccessibleInfo* info) {
  if (IsClass(w, WC_BUTTONW)) {
    DescribeButton(hwnd, w, info);
  } else if (IsClass(w, WC_EDITW)) {
    DescribeEdit(hwnd, w, info);
  } else if (IsClass(w, WC_STATICW)) {
    const DWORD type = w.style & SS_TYPEMASK;
    info->role =
        (type == SS_ICON || type == SS_BITMAP) ? ROLE_SYSTEM_GRAPHIC : ROLE_SYSTEM_STATICTEXT;
    info->name = (w.style & SS_NOPREFIX) != 0 ? TextOf(hwnd) : WithoutMnemonic(TextOf(hwnd));
  } else if (IsClass(w, TOOLTIPS_CLASSW)) {
    info->role = ROLE_SYSTEM_TOOLTIP;
    info->name = TextOf(hwnd);
  } else {
    info->role =
        (w.parent == nullptr && w.dialog != nullptr) ? ROLE_SYSTEM_DIALOG : ROLE_SYSTEM_CLIENT;
    info->name = TextOf(hwnd);
  }
}

}  // namespace

bool GetAccessibleInfo(HWND hwnd, AccessibleInfo* info) {
  Window* w = FindAlive(hwnd);
  if (w == nullptr || info == nullptr) return false;
  *info = AccessibleInfo{};
  Describe(hwnd, *w, info);
  // Describe sent messages to the window, and a handler may have destroyed it.
  if (FindAlive(hwnd) == nullptr) return false;
  if (GetFocus() == hwnd) info->state |= STATE_SYSTEM_FOCUSED;
  if (!IsWindowVisible(hwnd)) info->state |= STATE_SYSTEM_INVISIBLE;
  if (!EnabledChain(*w)) info->state |= STATE_SYSTEM_UNAVAILABLE;
  RECT frame{};
  GetWindowRect(hwnd, &frame);
  POINT origin{0, 0};
  // Bounds are taken relative to the top-level window's client origin; for example, a frame left
  // edge at screen 310 with the client origin at 300 gives 10.
  ClientToScreen(TopLevelOf(w)->hwnd, &origin);
  info->bounds = frame;
  OffsetRect(&info->bounds, -origin.x, -origin.y);
  SendMessageW(hwnd, WM_GETOBJECT, reinterpret_cast<WPARAM>(info), OBJID_CLIENT);
  // WM_GETOBJECT may also destroy the window, so its existence decides the result.
  return FindAlive(hwnd) != nullptr;
}

std::vector<HWND> AccessibleChildren(HWND hwnd) {
  std::vector<HWND> shown;
  Window* w = FindAlive(hwnd);
  if (w == nullptr) return shown;
  for (HWND c : w->children) {
    Window* cw = FindAlive(c);
    // Only the child's own WS_VISIBLE bit is checked; the order follows the children list.
    if (cw != nullptr && (cw->style & WS_VISIBLE) != 0) shown.push_back(c);
  }
  return shown;
}

BOOL AccessibleDoDefaultAction(HWND hwnd) {
  AccessibleInfo info;
  // A window that is disabled, hidden or has no action is not acted on.
  if (!GetAccessibleInfo(hwnd, &info) || info.defaultAction.empty() ||
      (info.state & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE)) != 0) {
    return FALSE;
  }
  Window* w = Find(hwnd);
  // Buttons get BM_CLICK, which ButtonProc carries out only while the button is enabled and
  // visible.
  if (IsClass(*w, WC_BUTTONW)) return PostMessageW(hwnd, BM_CLICK, 0, 0);
  // Anything else that acts is clicked in its middle.
  RECT client{};
  GetClientRect(hwnd, &client);
  // For example, an 80 by 24 client area is clicked at (40, 12).
  const LPARAM middle = MakePointLParam(client.right / 2, client.bottom / 2);
  return PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, middle) &&
         PostMessageW(hwnd, WM_LBUTTONUP, 0, middle);
}

void NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild) {
  // Events go only to a present host and only for windows the window system knows.
  if (Host* host = S().host; host != nullptr && Find(hwnd) != nullptr)
    host->WinEvent(event, hwnd, idObject, idChild);
}

}  // namespace quenmoor::win
