// Popup menus: a list of commands shown in a popup window of its own (class "#32768") at a screen
// point, chosen with the mouse or the keyboard: Up and Down (Home, End) move, Enter or the
// underlined letter chooses, Esc, Alt or a click elsewhere dismisses.
#pragma once

#include "platform/win/types.h"

namespace quenmoor::win {

// AppendMenuW flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_SEPARATOR = 0x0800;
// TrackPopupMenu flags.
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

inline const LPCWSTR WC_POPUPMENU = L"#32768";

HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
// `text` may hold a mnemonic ("&Open...") and, after a tab, the shortcut shown on the right
// ("\tCtrl+O").
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
int GetMenuItemCount(HMENU menu);

// Shows `menu` with its top left at (x, y) in screen coordinates (moved to stay on the work area)
// and runs until an item is chosen or the menu is dismissed. The chosen item's id is posted to
// `owner` as WM_COMMAND, or returned with TPM_RETURNCMD (0: none chosen). The first item is
// selected when the menu opens, so the keyboard can take it at once.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* reservedRect);
// The popup window of the menu being tracked, for tests; null when none is.
HWND TrackedMenuWindow();

}  // namespace quenmoor::win
