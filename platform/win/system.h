// System values, resources, the shell and the open-file dialog: what the program asks of the
// system beside its windows.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace quenmoor::win {

using ULONG_PTR = UINT_PTR;
using HANDLE = void*;

int GetSystemMetrics(int index);
COLORREF GetSysColor(int index);
// A solid brush of a system colour, made once and kept for the whole run.
HBRUSH GetSysColorBrush(int index);
BOOL SystemParametersInfoW(UINT action, UINT uParam, LPVOID pvParam, UINT winIni);
// The dots per inch a window is drawn at: 96 times its screen's scale (192 on a screen at twice
// the density; for a null or unknown handle, the main screen's). Layout stays in 96-dpi logical
// pixels; this tells which artwork to pick.
UINT GetDpiForWindow(HWND hwnd);

// Resources: the program registers its embedded resources at start; FindResourceW and friends
// find them by type and name (integer names through MAKEINTRESOURCEW, or strings such as "PNG").
inline const LPCWSTR RT_ICON = reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(3));
inline const LPCWSTR RT_DIALOG = reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(5));
inline const LPCWSTR RT_RCDATA = reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(10));
inline const LPCWSTR RT_GROUP_ICON = reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(14));
// Returns false when a resource of that type and name is already registered.
bool RegisterResource(LPCWSTR type, LPCWSTR name, std::vector<unsigned char> bytes);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);
HINSTANCE GetModuleHandleW(LPCWSTR name);

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;
// Icons come from resources of type RT_GROUP_ICON (or RT_ICON) holding a PNG or ICO file.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);

// The shell: "open" hands the address to the host's default handler. Above 32 is success.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, int showCommand);

// The open-file dialog.
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};

// Modal; the owner is disabled meanwhile. FALSE on cancel and on failure (then
// CommDlgExtendedError tells which: FNERR_BUFFERTOOSMALL when the path does not fit).
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
DWORD CommDlgExtendedError();

// Files dropped on a window (WM_DROPFILES, wParam the HDROP) by the desktop's drag and drop. Only
// windows marked with DragAcceptFiles (WS_EX_ACCEPTFILES) get them; the receiver ends the drop
// with DragFinish.
struct HDROP__;
using HDROP = HDROP__*;
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. Else the length of that file's path without the NUL;
// with a buffer, as much of the path as fits in cch characters, NUL-terminated.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT cch);
// Where the files were dropped, in client coordinates of the receiving window.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

// The clipboard's text, through the host.
BOOL SetClipboardTextW(std::wstring_view text);

// Process set-up. There is one thread and no component system: these succeed and do what the
// program relies on (the standard control classes exist after InitCommonControlsEx).
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

constexpr DWORD ICC_LISTVIEW_CLASSES = 0x00000001;
constexpr DWORD ICC_TREEVIEW_CLASSES = 0x00000002;
constexpr DWORD ICC_BAR_CLASSES = 0x00000004;
constexpr DWORD ICC_TAB_CLASSES = 0x00000008;
constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
constexpr DWORD ICC_STANDARD_CLASSES = 0x00004000;
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

DWORD GetCurrentThreadId();
// Debug trace lines go to standard error.
void OutputDebugStringW(LPCWSTR text);

}  // namespace quenmoor::win
