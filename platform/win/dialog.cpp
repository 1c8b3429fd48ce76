// Dialog creation from templates, the default dialog procedure and the dialog manager.
#include "platform/win/dialog.h"

#include <algorithm>
#include <cwctype>
#include <map>

#include "platform/win/gdi.h"
#include "platform/win/system.h"
#include "platform/win/window_internal.h"

namespace quenmoor::win {

using namespace detail;

// The font is deleted only when CreateDialogIndirectParamW made it for a DS_SETFONT template; a
// font that only arrived through WM_SETFONT is stored in font but not in ownedFont, so it is not
// deleted here.
detail::DialogState::~DialogState() {
  if (ownedFont != nullptr) DeleteObject(ownedFont);
}

namespace {

// Fixed horizontal and vertical base units that every dialog-unit conversion here and
// GetDialogBaseUnits use, whatever font the dialog has; X pixels are dlu*6/4 and Y pixels are
// dlu*13/8.
constexpr int kBaseX = 6;
constexpr int kBaseY = 13;

// Function-local static, so the table is built on first use; it maps integer resource ids to
// templates.
std::map<WORD, DialogTemplate>& Templates() {
  static std::map<WORD, DialogTemplate> table;
  return table;
}

// The dialog procedure of a dialog being created, until its window takes it over.
DLGPROC pendingProc = nullptr;

// Window procedure of the registered dialog class; all of the class's behaviour comes from
// DefDlgProcW, which also calls the dialog's own procedure.
LRESULT StandardDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcW(hwnd, msg, wParam, lParam);
}

// GetClassInfoExW lets this run before every dialog creation while registering the class only
// once. DLGWINDOWEXTRA reserves the window slots that DWLP_DLGPROC and DWLP_MSGRESULT read and
// write.
void RegisterDialogClass() {
  WNDCLASSEXW probe;
  if (GetClassInfoExW(nullptr, WC_DIALOG, &probe)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = StandardDialogProc;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = WC_DIALOG;
  RegisterClassExW(&wc);
}

// Yields null both for unknown windows and for windows that have no dialog state.
DialogState* StateOf(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? nullptr : w->dialog.get();
}

// Passes the key's wParam and the MSG itself so a control can decide per message; with a null msg
// it reports its general code.
LRESULT DlgCode(HWND hwnd, const MSG* msg) {
  return SendMessageW(hwnd, WM_GETDLGCODE, msg != nullptr ? msg->wParam : 0,
                      reinterpret_cast<LPARAM>(msg));
}

bool Usable(HWND hwnd) {
  return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd);
}

// The dialog's control that stands for the focus (the focus itself or its ancestor).
HWND FocusedControl(HWND dialog) {
  // Walks up from the focus to the direct child of the dialog. It yields null when the focus is
  // outside the dialog, and also when the dialog itself has the focus, since the dialog is not its
  // own child.
  HWND focus = GetFocus();
  while (focus != nullptr && GetParent(focus) != dialog) {
    if (!IsChild(dialog, focus)) return nullptr;
    focus = GetParent(focus);
  }
  return focus;
}

// Edit-like controls (DLGC_HASSETSEL) get their whole text selected. lastFocus is recorded so
// WM_ACTIVATE and WM_SETFOCUS can later return the focus to this control.
void FocusControl(HWND dialog, HWND control) {
  if (control == nullptr) return;
  SetFocus(control);
  if ((DlgCode(control, nullptr) & DLGC_HASSETSEL) != 0) SendMessageW(control, EM_SETSEL, 0, -1);
  if (DialogState* d = StateOf(dialog)) d->lastFocus = control;
}

// Sends the same WM_COMMAND/BN_CLICKED a pressed button would send; control may be null when no
// such button exists.
void ClickCommand(HWND dialog, int id, HWND control) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
               reinterpret_cast<LPARAM>(control));
}

// The character a control's text marks with '&', or 0.
wchar_t Mnemonic(const std::wstring& text) {
  // "&&" is a literal ampersand and is skipped; a trailing '&' is ignored because the loop stops
  // before the last character. Example: "Save && &Quit" skips the pair at 5 and 6, finds '&' at 8
  // and returns 'q'.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[i + 1])));
  }
  return 0;
}

// The first usable child in child order whose mnemonic matches wins. A static label hands the
// focus to the next tab stop after it, push buttons get the focus and a command, check and radio
// buttons get BM_CLICK, and other controls only get the focus.
bool HandleMnemonic(HWND dialog, wchar_t ch) {
  Window* d = Find(dialog);
  if (d == nullptr || ch == 0) return false;
  const auto lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
  // The children are copied because the messages sent below can create or destroy children while
  // the loop runs.
  const auto children = d->children;
  for (HWND c : children) {
    Window* cw = Find(c);
    if (cw == nullptr || !Usable(c)) continue;
    const bool isStatic = (DlgCode(c, nullptr) & DLGC_STATIC) != 0;
    // A static with SS_NOPREFIX shows '&' literally, so its text has no mnemonic.
    if (isStatic && (cw->style & SS_NOPREFIX) != 0) continue;
    if (Mnemonic(cw->text) != lower) continue;
    const LRESULT code = DlgCode(c, nullptr);
    if ((code & DLGC_STATIC) != 0) {
      FocusControl(dialog, GetNextDlgTabItem(dialog, c, FALSE));
    } else if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
      FocusControl(dialog, c);
      ClickCommand(dialog, GetDlgCtrlID(c), c);
    } else if ((code & (DLGC_BUTTON | DLGC_RADIOBUTTON)) != 0) {
      FocusControl(dialog, c);
      SendMessageW(c, BM_CLICK, 0, 0);
    } else {
      FocusControl(dialog, c);
    }
    return true;
  }
  return false;
}

// The first child in child order that reports DLGC_DEFPUSHBUTTON; DM_GETDEFID falls back to this
// when no id was set.
HWND FindDefaultButton(HWND dialog) {
  Window* d = Find(dialog);
  if (d == nullptr) return nullptr;
  const auto children = d->children;
  for (HWND c : children) {
    if ((DlgCode(c, nullptr) & DLGC_DEFPUSHBUTTON) != 0) return c;
  }
  return nullptr;
}

// For the listed messages the dialog procedure's return value is itself the result; for all others
// DefDlgProcW reads the result from DWLP_MSGRESULT.
bool ReturnsDirectly(UINT msg) {
  return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_INITDIALOG ||
         msg == 0x0039 /* WM_COMPAREITEM */ || msg == 0x002E /* WM_VKEYTOITEM */ ||
         msg == 0x002F /* WM_CHARTOITEM */ || msg == 0x0037 /* WM_QUERYDRAGICON */;
}

}  // namespace

// Example: 100 dialog units wide is MulDiv(100, 6, 4) = 150 pixels.
int DialogUnitsToPixelsX(int dlu) {
  return MulDiv(dlu, kBaseX, 4);
}
// Example: 50 dialog units tall is MulDiv(50, 13, 8), 81.25 rounded to 81 pixels.
int DialogUnitsToPixelsY(int dlu) {
  return MulDiv(dlu, kBaseY, 8);
}

LONG GetDialogBaseUnits() {
  return MAKELONG(kBaseX, kBaseY);
}

// Converts all four edges in place with the fixed base units; fails only for an unknown window or
// a null rect.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (Find(dialog) == nullptr || rect == nullptr) return FALSE;
  rect->left = DialogUnitsToPixelsX(rect->left);
  rect->right = DialogUnitsToPixelsX(rect->right);
  rect->top = DialogUnitsToPixelsY(rect->top);
  rect->bottom = DialogUnitsToPixelsY(rect->bottom);
  return TRUE;
}

// emplace never overwrites: a duplicate id returns false and the first template stays registered.
bool RegisterDialogTemplate(WORD id, DialogTemplate dialogTemplate) {
  return Templates().emplace(id, std::move(dialogTemplate)).second;
}

// Only integer ids made with MAKEINTRESOURCE are found; string names always yield null.
const DialogTemplate* FindDialogTemplate(LPCWSTR name) {
  if (name == nullptr || !IS_INTRESOURCE(name)) return nullptr;
  auto& table = Templates();
  auto it = table.find(static_cast<WORD>(reinterpret_cast<UINT_PTR>(name)));
  return it == table.end() ? nullptr : &it->second;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam) {
  const DialogTemplate* t = FindDialogTemplate(templateName);
  if (t == nullptr) return nullptr;
  const DialogTemplate copy = *t;  // the dialog's procedure could register templates
  return CreateDialogIndirectParamW(instance, &copy, parent, proc, initParam);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* t, HWND parent,
                                DLGPROC proc, LPARAM initParam) {
  if (t == nullptr) return nullptr;
  if (parent != nullptr && FindAlive(parent) == nullptr) return nullptr;
  RegisterDialogClass();
  // The template gives the client size in dialog units; AdjustWindowRectEx grows it to the outer
  // window size for the template's style.
  RECT rect{0, 0, DialogUnitsToPixelsX(t->cx), DialogUnitsToPixelsY(t->cy)};
  AdjustWindowRectEx(&rect, t->style, FALSE, t->exStyle);
  POINT pos{DialogUnitsToPixelsX(t->x), DialogUnitsToPixelsY(t->y)};
  // DS_ABSALIGN keeps the coordinates as screen coordinates even when there is a parent.
  if (parent != nullptr && (t->style & WS_CHILD) == 0 && (t->style & DS_ABSALIGN) == 0) {
    ClientToScreen(parent, &pos);  // top-level dialogs stand relative to their owner
  }
  const LPCWSTR className = t->className.empty() ? WC_DIALOG : t->className.c_str();
  // DefDlgProcW takes this procedure on WM_NCCREATE, so the procedure already sees the creation
  // messages; it is cleared afterwards so it cannot reach a later, unrelated window.
  pendingProc = proc;
  // The window is created hidden, so its controls and WM_INITDIALOG run before it is shown;
  // WS_VISIBLE is applied at the end.
  HWND dialog = CreateWindowExW(t->exStyle, className, t->caption.c_str(), t->style & ~WS_VISIBLE,
                                pos.x, pos.y, rect.right - rect.left, rect.bottom - rect.top,
                                parent, nullptr, instance, nullptr);
  pendingProc = nullptr;
  Window* w = FindAlive(dialog);
  if (w == nullptr) return nullptr;
  // A custom class whose procedure never reached DefDlgProcW on WM_NCCREATE left pendingProc
  // unused, so the procedure is set here.
  if (GetWindowLongPtrW(dialog, DWLP_DLGPROC) == 0) {
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  }
  if (w->dialog == nullptr) w->dialog = std::make_unique<DialogState>();

  HFONT font = nullptr;
  if ((t->style & DS_SETFONT) != 0) {
    // A negative height asks for the character height in pixels at 96 DPI; for example, 9 points
    // gives -MulDiv(9, 96, 72) = -12.
    font = CreateFontW(-MulDiv(t->pointSize, 96, 72), 0, 0, 0, t->weight, t->italic, 0, 0,
                       t->charSet, 0, 0, 0, 0, t->faceName.c_str());
    w->dialog->ownedFont = font;
    w->dialog->font = font;
    SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }

  // Controls are created in template order, and that child order is the order the tab and group
  // navigation below walk.
  for (const DialogItemTemplate& item : t->items) {
    const int x = DialogUnitsToPixelsX(item.x);
    const int y = DialogUnitsToPixelsY(item.y);
    const int cx = DialogUnitsToPixelsX(item.cx);
    const int cy = DialogUnitsToPixelsY(item.cy);
    // WS_CHILD is forced, and the item id travels in the HMENU argument, where GetDlgCtrlID and
    // GetDlgItem find it.
    HWND control = CreateWindowExW(
        item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD, x, y, cx,
        cy, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
    if (control == nullptr) {
      // With DS_NOFAILCREATE a control that fails is skipped; otherwise the whole dialog is
      // destroyed and creation fails.
      if ((t->style & DS_NOFAILCREATE) != 0) continue;
      DestroyWindow(dialog);
      return nullptr;
    }
    if (font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // Handlers run during control creation may have destroyed the dialog.
  if (FindAlive(dialog) == nullptr) return nullptr;

  // The first tab stop is passed to WM_INITDIALOG; a nonzero return asks for the focus to be put
  // on the first tab stop found after it returns.
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  const LRESULT focusDefault =
      SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
  if (FindAlive(dialog) == nullptr) return nullptr;
  if (focusDefault != 0) FocusControl(dialog, GetNextDlgTabItem(dialog, nullptr, FALSE));
  if ((t->style & DS_CENTER) != 0) CenterWindowInWorkArea(dialog, nullptr);
  if ((t->style & WS_VISIBLE) != 0) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
  }
  // Showing and painting can run code that destroys the dialog, so its handle is returned only if
  // it still exists.
  return FindAlive(dialog) != nullptr ? dialog : nullptr;
}

LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  // This is where pendingProc is attached, before the dialog procedure can be asked about any
  // message.
  if (msg == WM_NCCREATE) {
    if (w->dialog == nullptr) w->dialog = std::make_unique<DialogState>();
    if (pendingProc != nullptr) {
      SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(pendingProc));
      pendingProc = nullptr;
    }
  }
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
  if (proc != nullptr) {
    // The result slot is reset so that a handled message never returns the result left over from
    // an earlier one.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    const INT_PTR result = proc(hwnd, msg, wParam, lParam);
    if (result != 0) {
      if (ReturnsDirectly(msg)) return result;
      // The procedure may have destroyed the dialog; its result slot can then no longer be read,
      // so 0 is returned.
      return Find(hwnd) != nullptr ? GetWindowLongPtrW(hwnd, DWLP_MSGRESULT) : 0;
    }
    // The Window may be gone after the procedure ran, so it is looked up again rather than reused.
    w = Find(hwnd);
    if (w == nullptr) return 0;
  }
  DialogState* d = w->dialog.get();
  switch (msg) {
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->background != nullptr
                         ? w->cls->background
                         : reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_BTNFACE + 1));
      FillClientWithBrush(reinterpret_cast<HDC>(wParam), ClientRectOf(*w), brush);
      return 1;
    }
    case WM_SETFONT:
      if (d != nullptr) d->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return d != nullptr ? reinterpret_cast<LRESULT>(d->font) : 0;
    case DM_GETDEFID: {
      // An id set with DM_SETDEFID wins; otherwise the first button that reports itself as default
      // is used, and 0 means there is none.
      if (d != nullptr && d->defId != 0) return MAKELONG(d->defId, DC_HASDEFID);
      HWND button = FindDefaultButton(hwnd);
      return button != nullptr ? MAKELONG(static_cast<WORD>(GetDlgCtrlID(button)), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      // Only records the id (0 clears it); no button style is changed.
      if (d != nullptr) d->defId = static_cast<WORD>(wParam);
      return TRUE;
    case WM_NEXTDLGCTL: {
      // With lParam nonzero, wParam is the control to focus; otherwise a nonzero wParam means the
      // previous tab stop instead of the next.
      HWND target = lParam != 0
                        ? reinterpret_cast<HWND>(wParam)
                        : GetNextDlgTabItem(hwnd, FocusedControl(hwnd), wParam != 0 ? TRUE : FALSE);
      if (target != nullptr && IsChild(hwnd, target)) FocusControl(hwnd, target);
      return 0;
    }
    case WM_CLOSE: {
      // Closing acts as a click on IDCANCEL unless that button exists and is disabled. The command
      // is posted, so it runs after the current message has returned.
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel == nullptr || IsWindowEnabled(cancel)) {
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED),
                     reinterpret_cast<LPARAM>(cancel));
      }
      return 0;
    }
    case WM_ACTIVATE:
      // On activation the focus goes back to the last focused control if it is still a child, or
      // else to the first tab stop; on deactivation the current control is remembered.
      if (LOWORD(wParam) != 0) {
        if (FocusedControl(hwnd) == nullptr) {
          HWND target = (d != nullptr && d->lastFocus != nullptr && IsChild(hwnd, d->lastFocus))
                            ? d->lastFocus
                            : GetNextDlgTabItem(hwnd, nullptr, FALSE);
          if (target != nullptr) FocusControl(hwnd, target);
        }
      } else if (d != nullptr) {
        if (HWND f = FocusedControl(hwnd)) d->lastFocus = f;
      }
      return 0;
    case WM_SETFOCUS: {
      // The dialog never keeps the focus itself; it hands it to the remembered control or to the
      // first tab stop.
      HWND target = (d != nullptr && d->lastFocus != nullptr && IsChild(hwnd, d->lastFocus))
                        ? d->lastFocus
                        : GetNextDlgTabItem(hwnd, nullptr, FALSE);
      if (target != nullptr) FocusControl(hwnd, target);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Searches the children in a circle starting after control. Example: with 4 children and control
// at index 2, forward tries 3, 0, 1, then 2, so a sole tab stop returns itself. If control is null
// or not a child, forward starts at index 0 and backward at n-1. Null means there is no visible,
// enabled WS_TABSTOP child.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = Find(dialog);
  if (d == nullptr) return nullptr;
  const auto& children = d->children;
  const size_t n = children.size();
  if (n == 0) return nullptr;
  auto isStop = [](HWND c) {
    Window* cw = Find(c);
    return cw != nullptr && (cw->style & WS_TABSTOP) != 0 && Usable(c);
  };
  size_t start = n;  // not among the children: begin at an end
  for (size_t i = 0; i < n; ++i) {
    if (children[i] == control) start = i;
  }
  for (size_t step = 1; step <= n; ++step) {
    size_t i;
    if (start == n) {
      i = previous ? n - step : step - 1;
    } else {
      i = previous ? (start + n - step) % n : (start + step) % n;
    }
    if (isStop(children[i])) return children[i];
  }
  return nullptr;
}

// Unlike tab order, any visible and enabled control counts, tab stop or not. Example: for children
// [A(G), B, C, D(G), E] and control C, the group is A..C, and forward from C wraps to A. If no
// other member is usable, control itself is returned; a control that is not a child falls back to
// the tab order.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = Find(dialog);
  if (d == nullptr) return nullptr;
  const auto& children = d->children;
  auto it = std::find(children.begin(), children.end(), control);
  if (it == children.end()) return GetNextDlgTabItem(dialog, nullptr, previous);
  auto startsGroup = [](HWND c) {
    Window* cw = Find(c);
    return cw != nullptr && (cw->style & WS_GROUP) != 0;
  };
  // The group runs from the nearest WS_GROUP at or before the control up to the next one.
  size_t first = static_cast<size_t>(it - children.begin());
  while (first > 0 && !startsGroup(children[first])) --first;
  size_t end = static_cast<size_t>(it - children.begin()) + 1;
  while (end < children.size() && !startsGroup(children[end])) ++end;
  const size_t count = end - first;
  const size_t at = static_cast<size_t>(it - children.begin()) - first;
  for (size_t step = 1; step < count; ++step) {
    const size_t i = first + (previous ? (at + count - step) % count : (at + step) % count);
    if (Usable(children[i])) return children[i];
  }
  return control;
}

namespace {

// Moving the focus with the keyboard shows where it is from then on.
void ShowFocusCues(HWND dialog) {
  // The UI state is changed only when focus cues are currently hidden.
  if ((SendMessageW(dialog, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0) {
    SendMessageW(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  }
}

// Returns early when the state already matches: hidden and show differ only when nothing needs to
// change.
void ShowAccelerators(HWND dialog, bool show) {
  const bool hidden = (SendMessageW(dialog, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) != 0;
  if (hidden != show) return;
  SendMessageW(dialog, WM_CHANGEUISTATE, MAKEWPARAM(show ? UIS_CLEAR : UIS_SET, UISF_HIDEACCEL), 0);
}

// An arrow key on a radio button moves to the group's next radio button and selects it; the
// other controls of the group are passed over.
void SelectNextRadio(HWND dialog, HWND from, BOOL previous) {
  // Walks the group in the key's direction until it reaches a radio button, ending when it gets
  // back to from or to the first member it visited.
  const HWND first = GetNextDlgGroupItem(dialog, from, previous);
  for (HWND next = first; next != nullptr && next != from;) {
    if ((DlgCode(next, nullptr) & DLGC_RADIOBUTTON) == 0) {
      next = GetNextDlgGroupItem(dialog, next, previous);
      if (next == first) return;  // round the group once
      continue;
    }
    // lParam TRUE makes WM_NEXTDLGCTL focus this exact control.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    // Only an unchecked button is clicked, so moving onto an already checked one sends no further
    // click.
    if (SendMessageW(next, BM_GETCHECK, 0, 0) != BST_CHECKED) SendMessageW(next, BM_CLICK, 0, 0);
    return;
  }
}

}  // namespace

// FALSE only for a null msg, an unknown dialog, or a message for a window outside the dialog.
// Every other message is either handled here or translated and dispatched, and TRUE is returned,
// so the caller must not dispatch it again.
BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (msg == nullptr || Find(dialog) == nullptr) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN: {
      const LRESULT code = DlgCode(msg->hwnd, msg);
      // A control that asks for DLGC_WANTMESSAGE receives every key unchanged.
      if ((code & DLGC_WANTMESSAGE) != 0) break;
      switch (msg->wParam) {
        case VK_TAB: {
          if ((code & DLGC_WANTTAB) != 0) break;
          ShowFocusCues(dialog);
          // GetKeyState's high bit, which makes the value negative, means Shift is down, so the
          // search goes backwards.
          const bool back = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
          SendMessageW(dialog, WM_NEXTDLGCTL, back ? 1 : 0, 0);
          return TRUE;
        }
        case VK_RETURN: {
          // Return on a focused push button clicks that button itself rather than the default one.
          if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0 && msg->hwnd != dialog) {
            if (IsWindowEnabled(msg->hwnd))
              ClickCommand(dialog, GetDlgCtrlID(msg->hwnd), msg->hwnd);
            return TRUE;
          }
          const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
          // Without DC_HASDEFID in the high word, the default id is IDOK.
          const int id = HIWORD(static_cast<DWORD_PTR>(def)) == DC_HASDEFID
                             ? LOWORD(static_cast<DWORD_PTR>(def))
                             : IDOK;
          HWND button = GetDlgItem(dialog, id);
          // The command is sent even when no control has that id; only a disabled button
          // suppresses it.
          if (button == nullptr || IsWindowEnabled(button)) ClickCommand(dialog, id, button);
          return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if ((code & DLGC_WANTARROWS) != 0) break;
          ShowFocusCues(dialog);
          HWND from = FocusedControl(dialog);
          if (from == nullptr) break;
          const BOOL back = (msg->wParam == VK_LEFT || msg->wParam == VK_UP) ? TRUE : FALSE;
          if ((DlgCode(from, nullptr) & DLGC_RADIOBUTTON) != 0) {
            SelectNextRadio(dialog, from, back);
            return TRUE;
          }
          HWND next = GetNextDlgGroupItem(dialog, from, back);
          if (next != nullptr && next != from)
            SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
          return TRUE;
        }
        case VK_ESCAPE: {
          HWND button = GetDlgItem(dialog, IDCANCEL);
          if (button == nullptr || IsWindowEnabled(button)) ClickCommand(dialog, IDCANCEL, button);
          return TRUE;
        }
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      const LRESULT code = DlgCode(msg->hwnd, msg);
      if ((code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) != 0) break;
      const auto ch = static_cast<wchar_t>(msg->wParam);
      // Tab, Return and Escape were already acted on at WM_KEYDOWN, so their characters are
      // swallowed.
      if (ch == L'\t' || ch == L'\r' || ch == 0x1B) return TRUE;  // done on the key itself
      if (HandleMnemonic(dialog, ch)) return TRUE;
      break;
    }
    case WM_SYSCHAR:
      if (HandleMnemonic(dialog, static_cast<wchar_t>(msg->wParam))) return TRUE;
      break;
    // The mnemonics' underlines show while Alt is held.
    case WM_SYSKEYDOWN:
      if (msg->wParam == VK_MENU) ShowAccelerators(dialog, true);
      break;
    case WM_SYSKEYUP:
    case WM_KEYUP:
      if (msg->wParam == VK_MENU) ShowAccelerators(dialog, false);
      break;
    default:
      break;
  }
  // Every message not handled above still reaches its window through the normal translate and
  // dispatch path.
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  // Fails only when the dialog has no control with this id; the check state is not verified
  // afterwards.
  if (button == nullptr) return FALSE;
  SendMessageW(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

}  // namespace quenmoor::win
