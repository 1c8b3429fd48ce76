// Dialogs: in-memory templates in dialog units, modeless dialog creation, the default dialog
// procedure and the dialog manager's keyboard handling (Tab, Enter, Esc, mnemonics).
#pragma once

#include <string>
#include <vector>

#include "platform/win/window.h"

namespace quenmoor::win {

// One control of a template. Position and size in dialog units.
struct DialogItemTemplate {
  std::wstring className;  // "Button", "Static", "Edit", ... or a registered class
  int id = 0;
  std::wstring text;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
};

// An extended dialog template. Position and size in dialog units; the size is the client area.
struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  std::wstring caption;
  std::wstring className;  // empty: the standard dialog class
  WORD pointSize = 8;      // with DS_SETFONT
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charSet = 0;
  std::wstring faceName = L"MS Sans Serif";
  std::vector<DialogItemTemplate> items;
};

inline const LPCWSTR WC_DIALOG = L"#32770";

// Dialog units to pixels with the platform's base units (6 x 13 pixels): x = dlu * 6 / 4 and
// y = dlu * 13 / 8, halves rounded away from zero.
int DialogUnitsToPixelsX(int dlu);
int DialogUnitsToPixelsY(int dlu);
LONG GetDialogBaseUnits();
BOOL MapDialogRect(HWND dialog, RECT* rect);

// Templates are registered by resource id at start, as resources are.
bool RegisterDialogTemplate(WORD id, DialogTemplate dialogTemplate);
const DialogTemplate* FindDialogTemplate(LPCWSTR name);

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam);
HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* dialogTemplate,
                                HWND parent, DLGPROC proc, LPARAM initParam);
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next or previous usable control of the group (WS_GROUP starts one) that holds `control`.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

}  // namespace quenmoor::win
