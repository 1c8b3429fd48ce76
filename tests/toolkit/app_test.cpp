/*
 * Exercises the toolkit's message loop, application module and open-file dialog on the headless
 * host. In the loop test, kPing messages go to a popup window whose procedure logs them into a Log
 * kept in its user data. Filter objects log each ping and may swallow it, and an Idle handler
 * posts the second ping, which ends the loop. The dialog test scripts the host's answers and then
 * inspects the requests the host recorded.
 */
#include "platform/toolkit/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless/headless_host.h"
#include "platform/toolkit/file_dialog.h"

namespace quenmoor::toolkit {
namespace {

// Above WM_USER, so it cannot be mistaken for a system message.
constexpr UINT kPing = WM_USER + 10;

struct Log {
  std::vector<std::string> lines;
};

class Filter : public CMessageFilter {
 public:
  Filter(Log& log, std::string name, bool consume)
      : log_(log), name_(std::move(name)), consume_(consume) {}
  // Claims a message only when it is kPing and this filter was made to consume.
  BOOL FilterMessage(MSG* msg) override {
    if (msg->message == kPing) log_.lines.push_back(name_);
    return consume_ && msg->message == kPing;
  }

 private:
  Log& log_;
  std::string name_;
  bool consume_;
};

// Posts the message that ends the loop the first time the queue runs empty.
class Idle : public CIdleHandler {
 public:
  HWND target = nullptr;
  int calls = 0;
  BOOL HandleIdle() override {
    // Only the first call posts; the ping's wParam of 2 makes RecordingProc post the quit message.
    if (++calls == 1) PostMessageW(target, kPing, 2, 0);
    return FALSE;
  }
};

LRESULT RecordingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kPing) {
    // The Log pointer comes from GWLP_USERDATA, so it must be set before any kPing is dispatched.
    static_cast<Log*>(reinterpret_cast<void*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA)))
        ->lines.push_back("dispatched");
    // This exit code 7 is what the first Run returns.
    if (wParam == 2) PostQuitMessage(7);
    return 0;
  }
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// Filters see each message latest first; one that takes a message keeps it from the window; the
// idle handlers run once the queue has emptied; Run returns the quit message's code.
TEST(MessageLoop, FiltersIdleAndExitCode) {
  host::HeadlessHost host;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = L"LoopTestWindow";
  RegisterClassExW(&wc);
  HWND hWnd = CreateWindowExW(0, L"LoopTestWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hWnd, nullptr);
  Log log;
  SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&log));

  CMessageLoop loop;
  Filter first(log, "first", false);
  Filter second(log, "second", false);
  Filter taker(log, "taker", true);
  Idle idle;
  // Registered first, then second, yet the log shows second before first: the latest filter sees a
  // message first.
  loop.RegisterFilter(&first);
  loop.RegisterFilter(&second);
  loop.RegisterIdleHandler(&idle);

  idle.target = hWnd;
  // Trace: ping 1 gives second, first, dispatched. The queue empties, so idle posts ping 2, which
  // gives second, first, dispatched and quit 7. The loop then ends before idle could run again, so
  // idle.calls is 1.
  PostMessageW(hWnd, kPing, 1, 0);
  EXPECT_EQ(loop.Run(), 7);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"second", "first", "dispatched", "second", "first",
                                                 "dispatched"}));
  EXPECT_EQ(idle.calls, 1);

  log.lines.clear();
  // Registered last, taker sees the ping first and consumes it, so neither the other filters nor
  // the window log it.
  loop.RegisterFilter(&taker);
  PostMessageW(hWnd, kPing, 1, 0);
  // Posted after the ping, so the ping is handled before Run returns 3.
  PostQuitMessage(3);
  EXPECT_EQ(loop.Run(), 3);
  EXPECT_EQ(log.lines, std::vector<std::string>{"taker"});

  EXPECT_TRUE(loop.UnregisterFilter(&taker));
  // The filter is already gone, so the second removal reports false.
  EXPECT_FALSE(loop.UnregisterFilter(&taker));
  EXPECT_TRUE(loop.UnregisterIdleHandler(&idle));
  DestroyWindow(hWnd);
}

TEST(AppModule, OneLoopPerThread) {
  CAppModule module;
  EXPECT_EQ(module.InitModule(nullptr), 0);
  CMessageLoop a, b;
  EXPECT_EQ(module.GetMessageLoop(), nullptr);
  EXPECT_TRUE(module.AddMessageLoop(&a));
  EXPECT_FALSE(module.AddMessageLoop(&b));
  EXPECT_EQ(module.GetMessageLoop(CurrentThreadId()), &a);
  // A thread id with no loop added gives null.
  EXPECT_EQ(module.GetMessageLoop(CurrentThreadId() + 1), nullptr);
  EXPECT_TRUE(module.RemoveMessageLoop());
  EXPECT_EQ(module.GetMessageLoop(), nullptr);
  module.TermModule();
}

TEST(FileDialog, ReturnsThePathOrCancel) {
  host::HeadlessHost host;
  const wchar_t filter[] = L"Any Image\0*.jpg;*.png\0All Files(*.*)\0*.*\0";
  {
    CFileDialog dialog(TRUE, L"JPG", nullptr, OFN_OVERWRITEPROMPT, filter);
    EXPECT_EQ(dialog.m_ofn.Flags, 0x00880022u);
    // The host answers in UTF-8 bytes; C3 A9 arrives in the dialog's buffer as the wide character
    // é.
    host.AnswerOpenFile("/photos/caf\xc3\xa9.jpg");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::wstring(dialog.m_szFileName), L"/photos/caf\u00e9.jpg");
  }
  {
    CFileDialog dialog(TRUE, L"JPG", nullptr, OFN_OVERWRITEPROMPT, filter);
    host.CancelOpenFile();
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Cancelling leaves the file name buffer empty.
    EXPECT_EQ(dialog.m_szFileName[0], L'\0');
  }
  // The host records one request per DoModal; the double-null-terminated filter string arrives
  // split into name and pattern pairs.
  ASSERT_EQ(host.FileDialogRequests().size(), 2u);
  EXPECT_EQ(host.FileDialogRequests()[0].defaultExtension, L"JPG");
  ASSERT_EQ(host.FileDialogRequests()[0].filters.size(), 2u);
  EXPECT_EQ(host.FileDialogRequests()[0].filters[0].second, L"*.jpg;*.png");
}

}  // namespace
}  // namespace quenmoor::toolkit
