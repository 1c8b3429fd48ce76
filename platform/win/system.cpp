// System metrics and colours, resources, icons and cursors, the shell and the open-file dialog.
#include "platform/win/system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <string>

#include "platform/text/wide_text.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/window_internal.h"

namespace quenmoor::win {

using namespace detail;

namespace {

// Screen and work area used when no host is attached, so metrics still have a plausible size:
// SM_CXSCREEN then gives 1920.
constexpr RECT kDefaultScreen{0, 0, 1920, 1080};

// Asks the host each call, so a changed screen is seen at once; without a host, kDefaultScreen.
RECT Screen() {
  return S().host != nullptr ? S().host->ScreenRect() : kDefaultScreen;
}
RECT WorkArea() {
  return S().host != nullptr ? S().host->WorkArea() : kDefaultScreen;
}

// Bytes of one registered resource. Its address is the handle that FindResourceW, LoadResource and
// LockResource pass between them.
struct Resource {
  std::vector<unsigned char> bytes;
};

// Registered resources keyed by the pair of type and name keys from ResourceKey. Entries are only
// added in this file and never removed, and unique_ptr keeps each Resource at one address, so a
// handle stays valid for the whole run.
std::map<std::pair<std::wstring, std::wstring>, std::unique_ptr<Resource>>& Resources() {
  static std::map<std::pair<std::wstring, std::wstring>, std::unique_ptr<Resource>> table;
  return table;
}

// An integer id becomes "#" and its decimal value (MAKEINTRESOURCEW(14) gives L"#14"), and a
// string is upper-cased so "png" and "PNG" find the same entry. A string name "#14" therefore gets
// the same key as the integer 14.
std::wstring ResourceKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<UINT_PTR>(name));
  std::wstring key = name;
  for (auto& ch : key) ch = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
  return key;
}

// Checks that a handle is the address of a registered Resource by scanning the whole table. A
// stale or made-up handle, or null, gives nullptr, so the resource calls fail instead of
// dereferencing it.
Resource* FindRecord(const void* handle) {
  for (auto& [key, r] : Resources()) {
    if (r.get() == handle) return r.get();
  }
  return nullptr;
}

// Loaded icons keyed by the handle value LoadImageW hands out; DestroyIcon erases entries,
// GetIconData reads them.
std::map<UINT_PTR, std::unique_ptr<IconData>>& Icons() {
  static std::map<UINT_PTR, std::unique_ptr<IconData>> table;
  return table;
}

// Set by GetOpenFileNameW and read by CommDlgExtendedError. Reset to 0 at the start of each dialog
// call, so after a cancel it reads 0.
DWORD lastDialogError = 0;

}  // namespace

// The window's top-level window picks the scale; a null or unknown handle passes null to the host.
// The clamp keeps a host answer of 0 or less at 96, and a scale of 2 gives 192.
UINT GetDpiForWindow(HWND hwnd) {
  detail::Window* w = detail::Find(hwnd);
  if (w != nullptr) w = detail::TopLevelOf(w);
  Host* host = GetHost();
  const int scale = host != nullptr ? host->SurfaceScale(w != nullptr ? w->hwnd : nullptr) : 1;
  return static_cast<UINT>(96 * std::clamp(scale, 1, gdi::kMaxSurfaceScale));
}

// Only the screen and full-screen sizes come from the host; the rest are fixed, and any index not
// listed returns 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: {
      const RECT r = Screen();
      return r.right - r.left;
    }
    case SM_CYSCREEN: {
      const RECT r = Screen();
      return r.bottom - r.top;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CYMENU:
      return 20;
    case SM_CXFULLSCREEN: {
      const RECT r = WorkArea();
      return r.right - r.left;
    }
    case SM_CYFULLSCREEN: {
      const RECT r = WorkArea();
      // The work area less one caption height (23, as SM_CYCAPTION): a 1040-tall work area gives
      // 1017.
      return r.bottom - r.top - 23;
    }
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 3;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CMONITORS:
      return 1;
    default:
      return 0;
  }
}

COLORREF GetSysColor(int index) {
  // Indexed directly by the COLOR_* value, so the entries must stay in the order of those
  // constants.
  static constexpr COLORREF kColors[] = {
      RGB(200, 200, 200),  // COLOR_SCROLLBAR
      RGB(0, 0, 0),        // COLOR_BACKGROUND
      RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
      RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
      RGB(240, 240, 240),  // COLOR_MENU
      RGB(255, 255, 255),  // COLOR_WINDOW
      RGB(100, 100, 100),  // COLOR_WINDOWFRAME
      RGB(0, 0, 0),        // COLOR_MENUTEXT
      RGB(0, 0, 0),        // COLOR_WINDOWTEXT
      RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
      RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
      RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
      RGB(171, 171, 171),  // COLOR_APPWORKSPACE
      RGB(0, 120, 215),    // COLOR_HIGHLIGHT
      RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
      RGB(240, 240, 240),  // COLOR_BTNFACE
      RGB(160, 160, 160),  // COLOR_BTNSHADOW
      RGB(109, 109, 109),  // COLOR_GRAYTEXT
      RGB(0, 0, 0),        // COLOR_BTNTEXT
      RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
      RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
      RGB(105, 105, 105),  // COLOR_3DDKSHADOW
      RGB(227, 227, 227),  // COLOR_3DLIGHT
      RGB(0, 0, 0),        // COLOR_INFOTEXT
      RGB(255, 255, 225),  // COLOR_INFOBK
      RGB(181, 181, 181),  // 25, unused
      RGB(0, 102, 204),    // COLOR_HOTLIGHT
      RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
      RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
      RGB(51, 153, 255),   // COLOR_MENUHILIGHT
      RGB(240, 240, 240),  // COLOR_MENUBAR
  };
  // A negative or past-the-end index gives 0, which is black.
  if (index < 0 || static_cast<size_t>(index) >= std::size(kColors)) return 0;
  return kColors[index];
}

// Keeps one brush per index. If the cached handle no longer names a brush, for instance because a
// caller deleted it, GetObjectType says so and a new brush replaces it in the cache.
HBRUSH GetSysColorBrush(int index) {
  static std::map<int, HBRUSH> brushes;
  if (index < 0 || index > COLOR_MENUBAR) return nullptr;
  auto it = brushes.find(index);
  if (it != brushes.end() && GetObjectType(it->second) == OBJ_BRUSH) return it->second;
  HBRUSH brush = CreateSolidBrush(GetSysColor(index));
  brushes[index] = brush;
  return brush;
}

// Only SPI_GETWORKAREA is answered, writing the work area into pvParam. Any other action, or a
// null pvParam, returns FALSE and leaves pvParam untouched.
BOOL SystemParametersInfoW(UINT action, UINT, LPVOID pvParam, UINT) {
  if (action == SPI_GETWORKAREA && pvParam != nullptr) {
    *static_cast<RECT*>(pvParam) = WorkArea();
    return TRUE;
  }
  return FALSE;
}

// A null type or name is refused; the bytes are moved into the table under the case-folded key.
bool RegisterResource(LPCWSTR type, LPCWSTR name, std::vector<unsigned char> bytes) {
  if (type == nullptr || name == nullptr) return false;
  auto key = std::make_pair(ResourceKey(type), ResourceKey(name));
  auto& table = Resources();
  if (table.count(key) != 0) return false;
  table.emplace(key, std::make_unique<Resource>(Resource{std::move(bytes)}));
  return true;
}

// The module is ignored, since there is one table. Returns the Resource address as the handle, or
// null when nothing matches.
HRSRC FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
  if (type == nullptr || name == nullptr) return nullptr;
  auto& table = Resources();
  auto it = table.find(std::make_pair(ResourceKey(type), ResourceKey(name)));
  return it == table.end() ? nullptr : reinterpret_cast<HRSRC>(it->second.get());
}

// Loading does no work: once FindRecord confirms the handle, the same address comes back as the
// HGLOBAL.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  return FindRecord(resource) != nullptr ? reinterpret_cast<HGLOBAL>(resource) : nullptr;
}

// An unknown handle or a resource with no bytes gives null; otherwise the pointer stays valid as
// long as the entry, which is never erased.
LPVOID LockResource(HGLOBAL data) {
  Resource* r = FindRecord(data);
  return (r == nullptr || r->bytes.empty()) ? nullptr : r->bytes.data();
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  Resource* r = FindRecord(resource);
  return r == nullptr ? 0 : static_cast<DWORD>(r->bytes.size());
}

// Nothing is freed: the bytes stay in the table.
BOOL FreeResource(HGLOBAL) {
  return FALSE;
}

HINSTANCE GetModuleHandleW(LPCWSTR) {
  // The one module there is; its value only has to be non-null.
  return reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(0x400000));
}

// Only icons from registered resources load; files, bitmaps and cursors give null. RT_GROUP_ICON
// is tried before RT_ICON. A zero size becomes 32, taken from the icon metrics when LR_DEFAULTSIZE
// is set. Each call makes a fresh entry, so loading one name twice gives two handles, each to be
// destroyed; LR_SHARED changes nothing.
HANDLE LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_ICON || name == nullptr || (flags & LR_LOADFROMFILE) != 0) return nullptr;
  HRSRC res = FindResourceW(nullptr, name, RT_GROUP_ICON);
  if (res == nullptr) res = FindResourceW(nullptr, name, RT_ICON);
  Resource* r = FindRecord(res);
  if (r == nullptr) return nullptr;
  if (cx == 0) cx = (flags & LR_DEFAULTSIZE) != 0 ? GetSystemMetrics(SM_CXICON) : 32;
  if (cy == 0) cy = (flags & LR_DEFAULTSIZE) != 0 ? GetSystemMetrics(SM_CYICON) : 32;
  // Handles count up in steps of 4 from this start, the first being the start plus 4. They are map
  // keys and are never dereferenced.
  static UINT_PTR next = 0x5F000000;
  next += 4;
  Icons().emplace(next, std::make_unique<IconData>(IconData{r->bytes, cx, cy}));
  return reinterpret_cast<HANDLE>(next);
}

// Asks for the system icon size, 32 by 32, explicitly.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                       GetSystemMetrics(SM_CYICON), 0));
}

// An unknown or already destroyed handle erases nothing and gives FALSE.
BOOL DestroyIcon(HICON icon) {
  return Icons().erase(reinterpret_cast<UINT_PTR>(icon)) != 0 ? TRUE : FALSE;
}

const IconData* GetIconData(HICON icon) {
  auto& icons = Icons();
  auto it = icons.find(reinterpret_cast<UINT_PTR>(icon));
  return it == icons.end() ? nullptr : it->second.get();
}

// A null verb counts as "open"; any other verb, or no host, gives SE_ERR_NOASSOC. A null or empty
// file gives SE_ERR_FNF. Success returns 42, above 32.
HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, int) {
  auto code = [](int c) { return reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(c)); };
  if (file == nullptr || file[0] == L'\0') return code(SE_ERR_FNF);
  const std::wstring_view v =
      verb != nullptr ? std::wstring_view(verb) : std::wstring_view(L"open");
  if (v != L"open" || S().host == nullptr) return code(SE_ERR_NOASSOC);
  return S().host->OpenAddress(v, file) ? code(42) : code(SE_ERR_NOASSOC);
}

// Runs the host's dialog modally. Errors go to lastDialogError; a cancel returns FALSE with it
// still 0.
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
  lastDialogError = 0;
  if (ofn == nullptr || ofn->lStructSize < sizeof(OPENFILENAMEW)) {
    lastDialogError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0 || S().host == nullptr) {
    lastDialogError = CDERR_INITIALIZATION;
    return FALSE;
  }
  OpenFileRequest request;
  // The filter list: description and pattern pairs, each ended by NUL, the list by one more.
  for (LPCWSTR p = ofn->lpstrFilter; p != nullptr && *p != L'\0';) {
    std::wstring description = p;
    p += description.size() + 1;
    // A description with no pattern after it ends the list: L"Text\0\0" adds nothing, while
    // L"Text\0*.txt\0\0" adds one pair.
    if (*p == L'\0') break;
    std::wstring pattern = p;
    p += pattern.size() + 1;
    request.filters.emplace_back(std::move(description), std::move(pattern));
  }
  // nFilterIndex counts from 1. An index of 0 or one past the list leaves request.selectedFilter
  // as it was.
  if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= request.filters.size()) {
    request.selectedFilter = ofn->nFilterIndex - 1;
  }
  if (ofn->lpstrDefExt != nullptr) request.defaultExtension = ofn->lpstrDefExt;
  if (ofn->lpstrTitle != nullptr) request.title = ofn->lpstrTitle;
  if (ofn->lpstrInitialDir != nullptr) request.initialFolder = ofn->lpstrInitialDir;
  // The current contents of lpstrFile are the suggested name. wcsnlen stops at nMaxFile, so an
  // unterminated buffer is not read past its end.
  request.initialName.assign(ofn->lpstrFile, wcsnlen(ofn->lpstrFile, ofn->nMaxFile));

  // Only an owner that was enabled is disabled and later re-enabled, so an owner already disabled
  // stays so. The focus is saved first because EnableWindow clears a focus inside a window it
  // disables.
  HWND owner = ofn->hwndOwner != nullptr ? GetAncestorTopLevel(ofn->hwndOwner) : nullptr;
  const bool disabled = owner != nullptr && IsWindowEnabled(owner) != FALSE;
  const HWND focus = GetFocus();
  if (disabled) EnableWindow(owner, FALSE);
  std::optional<std::string> answer = S().host->RunOpenFileDialog(owner, request);
  // The owner may have been destroyed while the dialog ran; then it is left alone.
  if (disabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    // The owner gets its focus back, as when it is activated again.
    if (focus != nullptr && IsWindow(focus) && GetFocus() == nullptr) SetFocus(focus);
  }
  if (!answer.has_value()) return FALSE;

  const std::wstring path = WideFromBytes(*answer);
  if (path.empty()) return FALSE;
  // The path and its NUL must fit: with nMaxFile 260, a 260-character path gives
  // FNERR_BUFFERTOOSMALL.
  if (path.size() + 1 > ofn->nMaxFile) {
    lastDialogError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::wmemcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
  // Offsets come from the last '/' and the last '.'. For "/home/a/notes.txt", nFileOffset is 8 and
  // nFileExtension 14; for "/a.b/c" the dot lies before the name, so nFileExtension is 0. Both
  // clamp to 0xFFFF.
  const size_t slash = path.find_last_of(L'/');
  const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of(L'.');
  ofn->nFileOffset = static_cast<WORD>(std::min<size_t>(nameStart, 0xFFFF));
  ofn->nFileExtension = (dot == std::wstring::npos || dot < nameStart)
                            ? 0
                            : static_cast<WORD>(std::min<size_t>(dot + 1, 0xFFFF));
  // The file title is the name part alone, cut to fit nMaxFileTitle by CopyTextOut.
  if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
    CopyTextOut(path.substr(nameStart), ofn->lpstrFileTitle,
                static_cast<int>(std::min<DWORD>(ofn->nMaxFileTitle, 0x7FFFFFFF)));
  }
  return TRUE;
}

DWORD CommDlgExtendedError() {
  return lastDialogError;
}

BOOL SetClipboardTextW(std::wstring_view text) {
  if (S().host == nullptr) return FALSE;
  S().host->SetClipboardText(text);
  return TRUE;
}

HRESULT CoInitialize(LPVOID) {
  return S_OK;
}

void CoUninitialize() {}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  // dwSize must match exactly. dwICC is not read: every queued installer runs, and only when they
  // have not yet run.
  if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  RunClassInstallers();
  return TRUE;
}

DWORD GetCurrentThreadId() {
  return 1;
}  // one GUI thread

// The text is converted to bytes and written as it is; no newline is added.
void OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  const std::string bytes = BytesFromWide(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

}  // namespace quenmoor::win
