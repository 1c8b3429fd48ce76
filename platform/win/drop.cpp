// Files dropped on a window: the host hands over paths, the window that accepts files gets
// WM_DROPFILES with a drop handle it reads with DragQueryFileW.
#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>

#include "platform/text/wide_text.h"
#include "platform/win/host.h"
#include "platform/win/system.h"
#include "platform/win/window_internal.h"

namespace quenmoor::win {

using namespace detail;

namespace {

struct Drop {
  std::vector<std::wstring> paths;
  POINT point{};
};

// Drops live here until DragFinish; one never finished (its window went before the message was
// read) is freed with the process.
std::map<HDROP, std::unique_ptr<Drop>>& Drops() {
  static std::map<HDROP, std::unique_ptr<Drop>> drops;
  return drops;
}

Drop* FindDrop(HDROP drop) {
  auto it = Drops().find(drop);
  return it == Drops().end() ? nullptr : it->second.get();
}

// The window under `client` that accepts files, or its nearest ancestor that does.
Window* DropTarget(HWND topLevel, POINT client) {
  Window* top = FindAlive(topLevel);
  if (top == nullptr || top->parent != nullptr || !EnabledChain(*top)) return nullptr;
  for (Window* w = Find(HitTest(top, client)); w != nullptr; w = Find(w->parent)) {
    if ((w->exStyle & WS_EX_ACCEPTFILES) != 0) return w;
  }
  return nullptr;
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  const LONG_PTR next =
      accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG_PTR>(WS_EX_ACCEPTFILES));
  if (next != ex) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, next);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT cch) {
  const Drop* d = FindDrop(drop);
  if (d == nullptr) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->paths.size());
  if (index >= d->paths.size()) return 0;
  const std::wstring& path = d->paths[index];
  if (buffer == nullptr || cch == 0) return static_cast<UINT>(path.size());
  const size_t n = std::min<size_t>(path.size(), cch - 1);
  std::wmemcpy(buffer, path.data(), n);
  buffer[n] = L'\0';
  return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  const Drop* d = FindDrop(drop);
  if (d == nullptr || point == nullptr) return FALSE;
  *point = d->point;
  return TRUE;
}

void DragFinish(HDROP drop) {
  Drops().erase(drop);
}

bool HostAcceptsFiles(HWND topLevel, POINT client) {
  return DropTarget(topLevel, client) != nullptr;
}

bool HostDropFiles(HWND topLevel, POINT client, const std::vector<std::string>& paths) {
  Window* target = DropTarget(topLevel, client);
  Window* top = FindAlive(topLevel);
  if (target == nullptr || top == nullptr || paths.empty()) return false;
  auto drop = std::make_unique<Drop>();
  for (const std::string& path : paths) drop->paths.push_back(WideFromBytes(path));
  const POINT topOrigin = ClientOriginScreen(*top);
  const POINT targetOrigin = ClientOriginScreen(*target);
  drop->point =
      POINT{client.x + topOrigin.x - targetOrigin.x, client.y + topOrigin.y - targetOrigin.y};
  static UINT_PTR next = 0x0D000000;
  next += 4;
  const auto handle = reinterpret_cast<HDROP>(next);
  Drops()[handle] = std::move(drop);
  return PostMessageW(target->hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0) != FALSE;
}

}  // namespace quenmoor::win
