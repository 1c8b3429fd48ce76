// CFileDialog: the open-file dialog, run modally.
#pragma once

#include <cwchar>

#include "platform/win/win.h"

namespace quenmoor::toolkit {

using namespace quenmoor::win;

class CFileDialog {
 public:
  // Room for any path the system opens (PATH_MAX bytes, each at most one character); a file
  // name alone fits in NAME_MAX bytes.
  static constexpr int kMaxPath = 4096;
  static constexpr int kMaxTitle = 260;

  OPENFILENAMEW m_ofn{};
  wchar_t m_szFileName[kMaxPath] = {};
  wchar_t m_szFileTitle[kMaxTitle] = {};

  // The toolkit adds OFN_EXPLORER, OFN_ENABLEHOOK and OFN_ENABLESIZING to the given flags.
  CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension = nullptr, LPCWSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
              HWND parent = nullptr)
      : open_(openFileDialog) {
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = parent;
    m_ofn.lpstrFilter = filter;
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = kMaxPath;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = kMaxTitle;
    m_ofn.lpstrDefExt = defaultExtension;
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lpfnHook = &CFileDialog::HookProc;
    if (fileName != nullptr) {
      std::wcsncpy(m_szFileName, fileName, kMaxPath - 1);
      m_szFileName[kMaxPath - 1] = L'\0';
    }
  }

  // IDOK when the user confirmed a file (its full path is in m_szFileName), else IDCANCEL.
  INT_PTR DoModal(HWND parent = nullptr) {
    if (parent != nullptr) m_ofn.hwndOwner = parent;
    if (!open_) return IDCANCEL;  // saving is not needed by the program
    return ::quenmoor::win::GetOpenFileNameW(&m_ofn) ? IDOK : IDCANCEL;
  }

 private:
  // The toolkit's own hook: it handles no message.
  static UINT_PTR HookProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
  BOOL open_;
};

}  // namespace quenmoor::toolkit
