/*
 * Ties window handles to C++ objects so that static window and dialog procedures can send each
 * message to its object's message map. A single process-wide table maps each handle to its object.
 * Before CreateWindowExW or CreateDialogParamW, the object is parked in the Creating() slot, and
 * the first message from an unknown handle claims it through Lookup. SubclassWindow instead binds
 * at once and swaps GWLP_WNDPROC, keeping the previous procedure for default processing. On
 * WM_NCDESTROY the binding is dropped before OnFinalMessage, so the object may delete itself
 * there. RunModal runs its own message loop around a modeless dialog while the owner is disabled.
 */
#include "platform/toolkit/window_impl.h"

#include "platform/toolkit/app.h"

#include <unordered_map>

namespace quenmoor::toolkit {

namespace {

// A function-local static, so the table exists on first use whatever the order of static
// initialisation; one table serves the whole process.
std::unordered_map<HWND, CWindowImplRoot*>& Table() {
  static std::unordered_map<HWND, CWindowImplRoot*> table;
  return table;
}

// Ties a window to the object being created when its first message arrives.
CWindowImplRoot* Lookup(HWND hWnd, CWindowImplRoot*& creating) {
  auto& table = Table();
  // A handle that is already bound wins over the pending object, so a window that sends messages
  // during someone else's creation cannot take the parked object.
  if (auto found = table.find(hWnd); found != table.end()) return found->second;
  // With nothing parked, an unknown handle gets null and its procedure falls back to default
  // processing.
  if (creating == nullptr || !::quenmoor::win::IsWindow(hWnd)) return nullptr;
  CWindowImplRoot* object = creating;
  // Emptying the slot first means only the first unknown window to send a message claims the
  // object.
  creating = nullptr;
  table[hWnd] = object;
  // m_hWnd is set here, before WM_NCCREATE and WM_CREATE reach the map, so handlers can already
  // use the CWindow methods.
  object->m_hWnd = hWnd;
  return object;
}

// The dialog procedure's own return value carries these results; all others go through
// DWLP_MSGRESULT.
bool ResultIsReturnValue(UINT msg) {
  // For example, WM_CTLCOLORBTN answers with a brush handle, and WM_INITDIALOG answers whether the
  // dialog manager should set the focus.
  switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

CWindowImplRoot::~CWindowImplRoot() {
  // After this, messages to a window that outlives the object find no entry and get default
  // processing.
  if (m_hWnd != nullptr) Unbind(m_hWnd);
  // Empties the slot when the object dies while it is still waiting to be claimed.
  if (Creating() == this) Creating() = nullptr;
}

CWindowImplRoot* CWindowImplRoot::FromHandle(HWND hWnd) {
  auto found = Table().find(hWnd);
  return found == Table().end() ? nullptr : found->second;
}

void CWindowImplRoot::Bind(HWND hWnd, CWindowImplRoot* object) {
  // Overwrites any object already bound to the handle.
  Table()[hWnd] = object;
  object->m_hWnd = hWnd;
}

void CWindowImplRoot::Unbind(HWND hWnd) {
  Table().erase(hWnd);
}

CWindowImplRoot*& CWindowImplRoot::Creating() {
  // A single static pointer: the Create functions set it just before creating the window and empty
  // it afterwards.
  static CWindowImplRoot* creating = nullptr;
  return creating;
}

LRESULT CWindowImplRoot::Dispatch(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                  BOOL* handled) {
  MSG current{};
  current.hwnd = hWnd;
  current.message = msg;
  current.wParam = wParam;
  current.lParam = lParam;
  // Saving and restoring the previous message keeps an outer handler's m_pCurrentMsg right when a
  // handler causes a nested message through SendMessage. The result stays 0 unless the map sets
  // it.
  const MSG* previous = m_pCurrentMsg;
  m_pCurrentMsg = &current;
  LRESULT result = 0;
  *handled = ProcessWindowMessage(hWnd, msg, wParam, lParam, result, 0);
  m_pCurrentMsg = previous;
  return result;
}

// A subclassed window that outlives its object goes back to its own procedure.
CWindowImplBase::~CWindowImplBase() {
  // Restores the procedure only while this object is still the bound one and a previous procedure
  // was saved; a window the object created itself keeps DefWindowProcW here.
  if (m_hWnd != nullptr && FromHandle(m_hWnd) == this &&
      m_pfnSuperWindowProc != ::quenmoor::win::DefWindowProcW)
    UnsubclassWindow();
}

BOOL CWindowImplBase::SubclassWindow(HWND hWnd) {
  // Refuses when the object already has a window, the handle is not a window, or another object
  // already holds the handle.
  if (m_hWnd != nullptr || !::quenmoor::win::IsWindow(hWnd) || FromHandle(hWnd) != nullptr) {
    return FALSE;
  }
  // Binding before the swap lets a message sent as soon as our procedure is installed find the
  // object.
  Bind(hWnd, this);
  const LONG_PTR previous = ::quenmoor::win::SetWindowLongPtrW(
      hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWindowImplBase::WindowProc));
  // SetWindowLongPtrW returns 0 when it fails, so the binding is undone and the object stays
  // detached.
  if (previous == 0) {
    Unbind(hWnd);
    m_hWnd = nullptr;
    return FALSE;
  }
  m_pfnSuperWindowProc = reinterpret_cast<WNDPROC>(previous);
  return TRUE;
}

HWND CWindowImplBase::UnsubclassWindow() {
  HWND hWnd = m_hWnd;
  if (hWnd == nullptr) return nullptr;
  const auto current =
      reinterpret_cast<WNDPROC>(::quenmoor::win::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
  // Returns null without change when another procedure was installed over ours, since restoring
  // ours would cut it out.
  if (current != &CWindowImplBase::WindowProc) return nullptr;  // someone subclassed after us
  ::quenmoor::win::SetWindowLongPtrW(hWnd, GWLP_WNDPROC,
                                     reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
  // Resetting to DefWindowProcW keeps the destructor from trying to restore anything.
  m_pfnSuperWindowProc = ::quenmoor::win::DefWindowProcW;
  Unbind(hWnd);
  m_hWnd = nullptr;
  return hWnd;
}

LRESULT CWindowImplBase::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Lookup may claim the object that is being created.
  auto* self = static_cast<CWindowImplBase*>(Lookup(hWnd, Creating()));
  if (self == nullptr) return ::quenmoor::win::DefWindowProcW(hWnd, msg, wParam, lParam);

  BOOL handled = FALSE;
  LRESULT result = self->Dispatch(hWnd, msg, wParam, lParam, &handled);
  if (!handled) {
    // What the map leaves goes to the saved procedure: the previous one for a subclassed window,
    // DefWindowProcW for a window created here.
    result =
        ::quenmoor::win::CallWindowProcW(self->m_pfnSuperWindowProc, hWnd, msg, wParam, lParam);
  }
  // The FromHandle check skips this when a handler already unbound or rebound the window.
  // OnFinalMessage comes last because the object may delete itself there, and self is not touched
  // after it.
  if (msg == WM_NCDESTROY && FromHandle(hWnd) == self) {
    Unbind(hWnd);
    self->m_hWnd = nullptr;
    self->m_pfnSuperWindowProc = ::quenmoor::win::DefWindowProcW;
    self->OnFinalMessage(hWnd);
  }
  return result;
}

LRESULT CWindowImplBase::StartWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The class procedure registered by CreateWithClass; it only forwards to WindowProc.
  return WindowProc(hWnd, msg, wParam, lParam);
}

HWND CWindowImplBase::CreateWithClass(LPCWSTR className, UINT classStyle, HWND parent,
                                      const RECT& rect, LPCWSTR name, DWORD style, DWORD exStyle,
                                      UINT id, LPVOID param) {
  if (m_hWnd != nullptr) return nullptr;
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // A class is registered only once per name. When the name already exists, its registered
  // procedure is used as it stands.
  if (!::quenmoor::win::GetClassInfoExW(nullptr, className, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = classStyle;
    wc.lpfnWndProc = &CWindowImplBase::StartWindowProc;
    wc.hCursor = ::quenmoor::win::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one stands for that colour's brush as a class background.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = className;
    if (::quenmoor::win::RegisterClassExW(&wc) == 0) return nullptr;
  }
  Creating() = this;
  // The rectangle becomes an origin and a size; for example {10, 20, 110, 70} gives x 10, y 20,
  // width 100 and height 50.
  HWND hWnd = ::quenmoor::win::CreateWindowExW(
      exStyle, className, name, style, rect.left, rect.top, rect.right - rect.left,
      rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
      param);
  // Empties the slot when no message claimed it, for example when creation failed before the first
  // message.
  if (Creating() == this) Creating() = nullptr;
  if (hWnd == nullptr) m_hWnd = nullptr;
  return hWnd;
}

INT_PTR CDialogImplBase::DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CDialogImplBase*>(Lookup(hWnd, Creating()));
  // Returning FALSE for an unknown handle leaves the message to the dialog manager.
  if (self == nullptr) return FALSE;

  BOOL handled = FALSE;
  const LRESULT result = self->Dispatch(hWnd, msg, wParam, lParam, &handled);
  if (msg == WM_NCDESTROY && FromHandle(hWnd) == self) {
    Unbind(hWnd);
    self->m_hWnd = nullptr;
    self->OnFinalMessage(hWnd);
  }
  // FALSE asks the dialog manager for its own default handling.
  if (!handled) return FALSE;
  if (ResultIsReturnValue(msg)) return static_cast<INT_PTR>(result);
  ::quenmoor::win::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR CDialogImplBase::StartDialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DialogProc(hWnd, msg, wParam, lParam);
}

HWND CDialogImplBase::CreateFromTemplate(int templateId, HWND parent, LPARAM initParam) {
  if (m_hWnd != nullptr) return nullptr;
  Creating() = this;
  HWND hWnd =
      ::quenmoor::win::CreateDialogParamW(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(templateId)),
                                          parent, &CDialogImplBase::StartDialogProc, initParam);
  if (Creating() == this) Creating() = nullptr;
  if (hWnd == nullptr) m_hWnd = nullptr;
  return hWnd;
}

BOOL CDialogImplBase::EndDialog(INT_PTR result) {
  // Only sets flags; the loop in RunModal sees them once the current dispatch returns and then
  // destroys the window. If EndDialog is never called, the result stays IDCANCEL.
  modalEnded_ = true;
  modalResult_ = result;
  return TRUE;
}

INT_PTR CDialogImplBase::RunModal(int templateId, HWND owner, LPARAM initParam) {
  namespace w = ::quenmoor::win;
  // The dialog is owned by, and disables, the owner's top-level window rather than the child
  // handed in.
  const HWND top = owner != nullptr ? w::GetAncestorTopLevel(owner) : nullptr;
  // Reset before creation because a WM_INITDIALOG handler may already call EndDialog.
  modalEnded_ = false;
  modalResult_ = IDCANCEL;
  if (CreateFromTemplate(templateId, top, initParam) == nullptr) return -1;
  // Remembers whether the owner was enabled, so an owner that was already disabled (for example by
  // an outer modal dialog) is not enabled again afterwards.
  const bool ownerWasEnabled = top != nullptr && w::IsWindowEnabled(top) != FALSE;
  if (ownerWasEnabled) w::EnableWindow(top, FALSE);
  // A dialog ended during WM_INITDIALOG is never shown.
  if (!modalEnded_) {
    ShowWindow(SW_SHOWNORMAL);
    w::SetActiveWindow(m_hWnd);
  }
  CMessageLoop* loop = AppModule().GetMessageLoop(CurrentThreadId());
  bool quit = false;
  int quitCode = 0;
  MSG msg{};
  // Stops when the window is gone (m_hWnd becomes null on WM_NCDESTROY) or EndDialog was called.
  while (m_hWnd != nullptr && !modalEnded_) {
    // On WM_QUIT, the code is kept and posted again after cleanup so that the outer loop also
    // ends.
    if (!w::GetMessageW(&msg, nullptr, 0, 0)) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    const bool taken = loop != nullptr ? loop->FilterMessage(&msg) != FALSE
                                       : w::IsDialogMessageW(m_hWnd, &msg) != FALSE;
    if (taken) continue;
    w::TranslateMessage(&msg);
    w::DispatchMessageW(&msg);
  }
  // The owner takes input again before the dialog goes, so it is the one activated.
  if (ownerWasEnabled && w::IsWindow(top)) w::EnableWindow(top, TRUE);
  // Destroys the window when EndDialog, rather than the window's own destruction, ended the loop.
  if (m_hWnd != nullptr) DestroyWindow();
  if (top != nullptr && w::IsWindow(top)) w::SetActiveWindow(top);
  if (quit) w::PostQuitMessage(quitCode);
  return modalResult_;
}

}  // namespace quenmoor::toolkit
