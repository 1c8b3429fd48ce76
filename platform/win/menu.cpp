// Popup menus and their modal tracking loop.
#include "platform/win/menu.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_selection.h"
#include "platform/win/system.h"
#include "platform/win/window.h"

namespace quenmoor::win {

// A popup menu is a plain list of items, owned by whoever called CreatePopupMenu until
// DestroyMenu.
struct HMENU__ {
  struct Item {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::wstring text;      // before the tab
    std::wstring shortcut;  // after it
  };
  std::vector<Item> items;
};

namespace {

// Item heights and margins in pixels, shared by measuring, hit testing and painting so that they
// agree.
constexpr int kTextItemHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kLeftMargin = 24;  // where a check mark would stand
constexpr int kShortcutGap = 32;
constexpr int kRightMargin = 18;

// Only one menu is tracked at a time. The pointer refers to a local in TrackPopupMenu and is null
// whenever no tracking loop runs.
struct Tracking {
  HMENU menu = nullptr;
  HWND window = nullptr;
  int hot = -1;
  bool done = false;
  UINT_PTR chosen = 0;
};
Tracking* tracking = nullptr;

bool Selectable(const HMENU__::Item& item) {
  return (item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) == 0;
}

int ItemHeight(const HMENU__::Item& item) {
  return (item.flags & MF_SEPARATOR) != 0 ? kSeparatorHeight : kTextItemHeight;
}

// The item at client point `y`, or -1.
int ItemAt(HMENU menu, int y) {
  // Rows start below the 1-pixel frame. With a text item and then a separator, y = 25 falls in the
  // separator's rows 23 to 31, giving index 1.
  int top = 1;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const int height = ItemHeight(menu->items[i]);
    if (y >= top && y < top + height) return static_cast<int>(i);
    top += height;
  }
  return -1;
}

RECT ItemRect(HWND hwnd, HMENU menu, int index) {
  RECT client;
  GetClientRect(hwnd, &client);
  int top = 1;
  for (int i = 0; i < index; ++i) top += ItemHeight(menu->items[static_cast<size_t>(i)]);
  // Inset one pixel on each side for the frame. The index must be valid.
  return RECT{1, top, client.right - 1, top + ItemHeight(menu->items[static_cast<size_t>(index)])};
}

void SetHot(int index) {
  if (tracking == nullptr || tracking->hot == index) return;
  tracking->hot = index;
  // The whole menu is repainted, without erasing, whenever the highlight moves.
  InvalidateRect(tracking->window, nullptr, FALSE);
}

void Choose(int index) {
  // A miss (-1) or an unselectable item leaves tracking running.
  if (tracking == nullptr || index < 0) return;
  const HMENU__::Item& item = tracking->menu->items[static_cast<size_t>(index)];
  if (!Selectable(item)) return;
  tracking->chosen = item.id;
  tracking->done = true;
}

// The next selectable item after (or before) `from`, wrapping round.
int NextSelectable(int from, int step) {
  const int count = static_cast<int>(tracking->menu->items.size());
  int i = from;
  for (int n = 0; n < count; ++n) {
    // The double modulo keeps the index non-negative when stepping back. With three items,
    // stepping -1 from 0 gives 2. When nothing is selectable, the loop ends after one full round
    // and the result is -1.
    i = ((i + step) % count + count) % count;
    if (Selectable(tracking->menu->items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

wchar_t MnemonicOf(const std::wstring& text) {
  // A doubled ampersand is a literal one and is skipped. A trailing ampersand marks nothing.
  // "&&Save &As" gives 'a'.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == L'&') {
      if (text[i + 1] != L'&') return static_cast<wchar_t>(std::towlower(text[i + 1]));
      ++i;
    }
  }
  return 0;
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
  HPEN edge = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  {
    SelectionGuard pen(dc, edge);
    // The null brush draws only the frame. The guards restore the old objects before the pen is
    // deleted at the end.
    SelectionGuard brush(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, client.right, client.bottom);
  }
  // Items are drawn only for the window being tracked. Otherwise just the background and frame
  // appear.
  if (tracking != nullptr && tracking->window == hwnd) {
    SelectionGuard font(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    HMENU menu = tracking->menu;
    for (size_t i = 0; i < menu->items.size(); ++i) {
      const HMENU__::Item& item = menu->items[i];
      RECT r = ItemRect(hwnd, menu, static_cast<int>(i));
      if ((item.flags & MF_SEPARATOR) != 0) {
        SelectionGuard pen(dc, edge);
        const int y = (r.top + r.bottom) / 2;
        MoveToEx(dc, r.left + 4, y, nullptr);
        LineTo(dc, r.right - 4, y);
        continue;
      }
      const bool hot = static_cast<int>(i) == tracking->hot;
      if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, !Selectable(item) ? GetSysColor(COLOR_GRAYTEXT)
                       : hot             ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                         : GetSysColor(COLOR_MENUTEXT));
      RECT text{r.left + kLeftMargin, r.top, r.right - kRightMargin, r.bottom};
      DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      // Text and shortcut share one rectangle, left- and right-aligned. DT_NOPREFIX keeps an
      // ampersand in a shortcut literal.
      DrawTextW(dc, item.shortcut.c_str(), static_cast<int>(item.shortcut.size()), &text,
                DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  DeleteObject(edge);
  EndPaint(hwnd, &ps);
}

LRESULT MenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself.
      return 1;
    case WM_MOUSEMOVE:
      if (tracking != nullptr && tracking->window == hwnd) {
        const int index = ItemAt(tracking->menu, GET_Y_LPARAM(lParam));
        // The pointer over a separator, a disabled item or the frame clears the highlight.
        SetHot(index >= 0 && Selectable(tracking->menu->items[static_cast<size_t>(index)]) ? index
                                                                                           : -1);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (tracking != nullptr && tracking->window == hwnd) {
        // Choosing on button release lets a press, drag and release pick an item. A release off
        // any selectable item keeps the menu open.
        Choose(ItemAt(tracking->menu, GET_Y_LPARAM(lParam)));
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void RegisterMenuClass() {
  WNDCLASSEXW probe;
  // The class is registered once, on first use.
  if (GetClassInfoExW(nullptr, WC_POPUPMENU, &probe)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_SAVEBITS;
  wc.lpfnWndProc = MenuProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = WC_POPUPMENU;
  RegisterClassExW(&wc);
}

SIZE MeasureMenu(HMENU menu) {
  HDC dc = GetDC(nullptr);
  int textWidth = 0;
  int shortcutWidth = 0;
  // Starts at 2 for the top and bottom frame lines.
  int height = 2;
  {
    SelectionGuard font(dc, GetStockObject(DEFAULT_GUI_FONT));
    for (const HMENU__::Item& item : menu->items) {
      height += ItemHeight(item);
      if ((item.flags & MF_SEPARATOR) != 0) continue;
      RECT r{0, 0, 0, 0};
      DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &r,
                DT_CALCRECT | DT_SINGLELINE);
      textWidth = std::max(textWidth, static_cast<int>(r.right));
      SIZE size{};
      GetTextExtentPoint32W(dc, item.shortcut.c_str(), static_cast<int>(item.shortcut.size()),
                            &size);
      shortcutWidth = std::max(shortcutWidth, static_cast<int>(size.cx));
    }
  }
  ReleaseDC(nullptr, dc);
  // A text of 80 and a shortcut of 40 pixels give 2 + 24 + 80 + 32 + 40 + 18 = 196. Without any
  // shortcut, the gap is left out.
  const int gap = shortcutWidth > 0 ? kShortcutGap : 0;
  return SIZE{2 + kLeftMargin + textWidth + gap + shortcutWidth + kRightMargin, height};
}

bool IsMouseDown(UINT msg) {
  // A double click counts as a press too, so it also dismisses the menu.
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
         msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}

bool IsMouse(UINT msg) {
  return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
}

// A key while the menu is up; every key goes to the menu, whichever window has the focus.
void MenuKey(const MSG& msg) {
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    switch (msg.wParam) {
      case VK_UP:
        // With nothing highlighted, Up starts from the first item and so wraps to the last
        // selectable one.
        SetHot(NextSelectable(tracking->hot < 0 ? 0 : tracking->hot, -1));
        return;
      case VK_DOWN:
        SetHot(NextSelectable(tracking->hot, 1));
        return;
      case VK_HOME:
        SetHot(NextSelectable(-1, 1));
        return;
      case VK_END:
        SetHot(NextSelectable(0, -1));
        return;
      case VK_RETURN:
        Choose(tracking->hot);
        return;
      case VK_ESCAPE:
      // Escape, Alt and F10 close the menu with nothing chosen. Other keys, and every key release,
      // are swallowed.
      case VK_MENU:
      case VK_F10:
        tracking->done = true;
        return;
      default:
        return;
    }
  }
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
    const auto ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(msg.wParam)));
    for (size_t i = 0; i < tracking->menu->items.size(); ++i) {
      const HMENU__::Item& item = tracking->menu->items[i];
      // The first selectable item whose mnemonic matches the lowercased character is chosen.
      if (Selectable(item) && MnemonicOf(item.text) == ch) {
        Choose(static_cast<int>(i));
        return;
      }
    }
  }
}

}  // namespace

HMENU CreatePopupMenu() {
  return new HMENU__;
}

BOOL DestroyMenu(HMENU menu) {
  // A menu cannot be destroyed while it is being tracked.
  if (menu == nullptr || (tracking != nullptr && tracking->menu == menu)) return FALSE;
  delete menu;
  return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  if (menu == nullptr) return FALSE;
  HMENU__::Item item;
  item.flags = flags;
  item.id = id;
  // A separator, or a null text, leaves both strings empty. The text is split at its first tab.
  if ((flags & MF_SEPARATOR) == 0 && text != nullptr) {
    const std::wstring whole = text;
    const size_t tab = whole.find(L'\t');
    item.text = whole.substr(0, tab);
    if (tab != std::wstring::npos) item.shortcut = whole.substr(tab + 1);
  }
  menu->items.push_back(std::move(item));
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  return menu == nullptr ? -1 : static_cast<int>(menu->items.size());
}

HWND TrackedMenuWindow() {
  return tracking != nullptr ? tracking->window : nullptr;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  // A null or empty menu is refused, and so is a second menu while one is tracked.
  if (menu == nullptr || menu->items.empty() || tracking != nullptr) return FALSE;
  RegisterMenuClass();
  const HWND top = owner != nullptr ? GetAncestorTopLevel(owner) : nullptr;
  const SIZE size = MeasureMenu(menu);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Keeps the menu inside the work area. With a work area 0 to 1920 wide and a menu 196 wide, x =
  // 1800 becomes 1724. A menu wider than the work area starts at its left edge.
  x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right - size.cx)));
  y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom - size.cy)));

  Tracking state;
  state.menu = menu;
  // Set before the window is created, so any paint during creation already sees the menu. The
  // failure path below must clear it again.
  tracking = &state;
  state.window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WC_POPUPMENU, L"", WS_POPUP, x,
                                 y, size.cx, size.cy, top, nullptr, nullptr, nullptr);
  if (state.window == nullptr) {
    tracking = nullptr;
    return FALSE;
  }
  state.hot = NextSelectable(-1, 1);
  // Shown without activation, so the owner keeps the activation and the keyboard messages.
  ShowWindow(state.window, SW_SHOWNOACTIVATE);
  UpdateWindow(state.window);

  bool quit = false;
  int quitCode = 0;
  MSG msg{};
  while (!state.done) {
    // A WM_QUIT arriving during tracking ends the menu. It is posted again after cleanup so that
    // the caller's loop still sees it.
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    const UINT m = msg.message;
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_SYSCHAR || m == WM_KEYUP ||
        m == WM_SYSKEYUP) {
      // Keys are never dispatched to the focus. They are translated so that the WM_CHAR for
      // mnemonics follows.
      TranslateMessage(&msg);  // the characters of the menu's letters
      MenuKey(msg);
      continue;
    }
    if (IsMouse(m) && msg.hwnd != state.window) {
      // A click anywhere else dismisses the menu and is not passed on.
      if (IsMouseDown(m)) state.done = true;
      continue;
    }
    DispatchMessageW(&msg);
    // Tracking also ends if the menu window or the owner's top-level window was destroyed by a
    // dispatched message.
    if (!IsWindow(state.window) || (top != nullptr && !IsWindow(top))) break;
  }
  if (IsWindow(state.window)) DestroyWindow(state.window);
  // Cleared before returning because it points to this function's local state.
  tracking = nullptr;
  if (quit) PostQuitMessage(quitCode);
  // With TPM_RETURNCMD the chosen id is returned, or 0, and no command is posted.
  if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(state.chosen);
  if (state.chosen != 0 && owner != nullptr && (flags & TPM_NONOTIFY) == 0) {
    // The command goes to the owner itself, not its top-level window, with the id cut to 16 bits.
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(state.chosen), 0), 0);
  }
  return state.chosen != 0 ? TRUE : FALSE;
}

}  // namespace quenmoor::win
