// The queue, timers, keyboard translation, mouse routing, capture, mouse-leave and focus.
#include <gtest/gtest.h>

#include <thread>

#include "platform/text/wide_text.h"
#include "tests/win/win_test_support.h"

namespace quenmoor::win {
namespace {

using testing::Count;
using testing::Log;
using testing::RegisterTestClass;
using testing::WindowsFor;

class QueueTest : public ::testing::Test {
 protected:
  // Recorder logs through RecordingProc, and DoubleClicker adds CS_DBLCLKS. The top window is
  // created visible and pumped, then the log is cleared, so each test starts quiet.
  void SetUp() override {
    RegisterTestClass(L"Recorder");
    RegisterTestClass(L"DoubleClicker", testing::RecordingProc, CS_DBLCLKS);
    Log().clear();
    top_ = CreateWindowExW(0, L"Recorder", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                           nullptr, nullptr, nullptr);
    host_.Pump();
    Log().clear();
  }
  void TearDown() override {
    // Draining the queue after the window is destroyed keeps leftover posts, quits or drops from
    // reaching the next test.
    DestroyWindow(top_);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND Child(LPCWSTR cls, int x, int y, int w, int h, DWORD style = WS_VISIBLE) {
    return CreateWindowExW(0, cls, L"", WS_CHILD | style, x, y, w, h, top_, nullptr, nullptr,
                           nullptr);
  }
  // Filters the shared log down to one message, keeping arrival order.
  std::vector<testing::Entry> Of(UINT msg) const {
    std::vector<testing::Entry> out;
    for (const auto& e : Log()) {
      if (e.msg == msg) out.push_back(e);
    }
    return out;
  }
  host::HeadlessHost host_;
  HWND top_ = nullptr;
};

TEST_F(QueueTest, PostedMessagesKeepTheirOrderAndQuitEndsGetMessageWithItsCode) {
  PostMessageW(top_, WM_USER, 1, 0);
  PostMessageW(top_, WM_USER, 2, 0);
  PostQuitMessage(3);
  MSG msg;
  // PM_NOREMOVE leaves the message in place, so GetMessageW returns the same one next.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 1u);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.wParam, 2u);
  // The quit was posted after the two messages but comes out only once they are gone. GetMessageW
  // then returns FALSE with the exit code in wParam.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  // Nothing scripted and nothing due: the headless host ends the wait instead of hanging.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(static_cast<int>(msg.wParam), host::HeadlessHost::kStarvedExitCode);
}

std::vector<UINT_PTR> g_timerCalls;
void TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  g_timerCalls.push_back(id);
}

TEST_F(QueueTest, TimersFireWhenDueAndStopWhenKilled) {
  // SetTimer with a window returns the id it was given, here 7.
  ASSERT_EQ(SetTimer(top_, 7, 30, nullptr), 7u);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // not due yet
  const DWORD start = GetTickCount();
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, top_);
  EXPECT_EQ(msg.wParam, 7u);
  // Expecting 25 rather than 30 leaves room for the coarse tick count.
  EXPECT_GE(GetTickCount() - start, 25u);
  DispatchMessageW(&msg);
  EXPECT_EQ(Count(top_, WM_TIMER), 1);
  // Posted messages go before a due timer.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  // Timer 7 is due again after 40 ms, yet the posted WM_USER is returned first.
  PostMessageW(top_, WM_USER, 0, 0);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_TRUE(KillTimer(top_, 7));
  // The timer is already gone, so the second kill fails.
  EXPECT_FALSE(KillTimer(top_, 7));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  // Killing the timer also drops the tick that was already due when WM_USER was taken.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));

  // A timer procedure is called by DispatchMessageW.
  g_timerCalls.clear();
  SetTimer(top_, 9, 10, TimerProc);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, WM_TIMER, WM_TIMER));
  DispatchMessageW(&msg);
  // DispatchMessageW calls TimerProc with the timer's id instead of sending WM_TIMER to the window
  // procedure.
  EXPECT_EQ(g_timerCalls, (std::vector<UINT_PTR>{9}));
  // Timers die with their window.
  HWND child = Child(L"Recorder", 0, 0, 5, 5);
  SetTimer(child, 1, 10, nullptr);
  DestroyWindow(child);
  KillTimer(top_, 9);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Neither the destroyed child's timer nor the killed timer 9 produces a message within 20 ms.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(QueueTest, TranslateMessageTurnsKeysIntoCharactersWithShiftAndControl) {
  SetFocus(top_);
  struct Case {
    UINT modifier;
    UINT vk;
    wchar_t expected;
  };
  // Control with C gives 3, the control code of the third letter, and Shift with 1 gives an
  // exclamation mark.
  const Case cases[] = {{0, 'A', L'a'}, {VK_SHIFT, 'A', L'A'}, {VK_CONTROL, 'C', 3},
                        {0, '1', L'1'}, {VK_SHIFT, '1', L'!'}, {0, VK_SPACE, L' '}};
  for (const Case& c : cases) {
    Log().clear();
    if (c.modifier != 0) host_.KeyDown(top_, c.modifier);
    // TranslateMessage during the pump must add exactly one WM_CHAR for each key.
    host_.Key(top_, c.vk);
    if (c.modifier != 0) host_.KeyUp(top_, c.modifier);
    host_.Pump();
    const auto chars = Of(WM_CHAR);
    ASSERT_EQ(chars.size(), 1u) << c.vk;
    EXPECT_EQ(static_cast<wchar_t>(chars[0].wParam), c.expected);
  }
  Log().clear();
  host_.Key(top_, VK_LEFT);
  host_.Pump();
  // Arrow keys have no character, so no WM_CHAR follows.
  EXPECT_TRUE(Of(WM_CHAR).empty());
  // Each case released its modifier, so the high bit of Shift's state is clear.
  EXPECT_EQ(GetKeyState(static_cast<int>(VK_SHIFT)) & 0x8000, 0);
}

TEST_F(QueueTest, MouseGoesToTheWindowUnderThePointerSkippingDisabledOnes) {
  HWND child = Child(L"Recorder", 10, 10, 50, 50);
  HWND disabled = Child(L"Recorder", 100, 10, 50, 50, WS_VISIBLE | WS_DISABLED);
  // Coordinates are in top_'s client area. The child at (10,10) receives (15,20) as (5,10) in its
  // own.
  host_.MouseMove(top_, 15, 20);
  host_.Click(top_, 110, 20);
  host_.Pump();
  const auto moves = Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, child);
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 5);
  EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 10);
  const auto downs = Of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, top_);  // the disabled child's parent takes the click
  // The parent gets the point in its own client coordinates.
  EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 110);
  EXPECT_EQ(Count(disabled, WM_LBUTTONUP), 0);
}

TEST_F(QueueTest, DoubleClicksOnlyForClassesThatAskForThem) {
  HWND plain = Child(L"Recorder", 0, 0, 50, 50);
  HWND dbl = Child(L"DoubleClicker", 100, 0, 50, 50);
  for (HWND target : {plain, dbl}) {
    // The two children lie at different x, so clicks on one never pair with clicks on the other.
    const int x = target == plain ? 10 : 110;
    host_.Click(top_, x, 10);
    host_.Click(top_, x, 10);
    // 1000 ms on the host's clock is beyond the double-click interval, so the third click is a
    // plain one.
    host_.AdvanceClock(1000);
    host_.Click(top_, x, 10);  // too late for a double click
  }
  host_.Pump();
  EXPECT_EQ(Count(plain, WM_LBUTTONDOWN), 3);
  EXPECT_EQ(Count(plain, WM_LBUTTONDBLCLK), 0);
  // For DoubleClicker the second click of the pair becomes WM_LBUTTONDBLCLK instead of a second
  // down, while the plain class gets three downs.
  EXPECT_EQ(Count(dbl, WM_LBUTTONDOWN), 2);
  EXPECT_EQ(Count(dbl, WM_LBUTTONDBLCLK), 1);
}

TEST_F(QueueTest, CaptureKeepsTheMouseAndTellsTheLoser) {
  HWND a = Child(L"Recorder", 0, 0, 50, 50);
  HWND b = Child(L"Recorder", 100, 0, 50, 50);
  // No window held the capture, so the previous holder returned is null.
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  host_.MouseMove(top_, 120, 20);  // over b, but a holds the capture
  host_.Pump();
  const auto moves = Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, a);
  // a sits at the client origin, so its client x equals top_'s 120 even though the pointer is
  // outside a.
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 120);
  // Taking the capture tells the old holder through WM_CAPTURECHANGED, with the new holder in
  // lParam.
  EXPECT_EQ(SetCapture(b), a);
  ASSERT_EQ(Of(WM_CAPTURECHANGED).size(), 1u);
  EXPECT_EQ(Of(WM_CAPTURECHANGED)[0].hwnd, a);
  EXPECT_EQ(Of(WM_CAPTURECHANGED)[0].lParam, reinterpret_cast<LPARAM>(b));
  EXPECT_TRUE(ReleaseCapture());
  // ReleaseCapture tells b, the holder, the same way.
  EXPECT_EQ(Count(b, WM_CAPTURECHANGED), 1);
  EXPECT_EQ(GetCapture(), nullptr);
  SetCapture(a);
  // Destroying the holder clears the capture.
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(QueueTest, TrackingTheMouseGivesExactlyOneLeave) {
  HWND a = Child(L"Recorder", 0, 0, 50, 50);
  host_.MouseMove(top_, 10, 10);
  host_.Pump();
  TRACKMOUSEEVENT track{16, TME_LEAVE, a, 0};  // the classic 32-bit size is accepted
  ASSERT_TRUE(_TrackMouseEvent(&track));
  host_.MouseMove(top_, 20, 10);  // still inside
  host_.Pump();
  EXPECT_EQ(Count(a, WM_MOUSELEAVE), 0);
  // Two moves outside and the host's leave all arrive before one pump, yet a receives a single
  // WM_MOUSELEAVE.
  host_.MouseMove(top_, 120, 10);
  host_.MouseMove(top_, 130, 10);
  host_.MouseLeave(top_);
  host_.Pump();
  EXPECT_EQ(Count(a, WM_MOUSELEAVE), 1);
  // Asked for while the pointer is already elsewhere: the leave comes at once.
  ASSERT_TRUE(_TrackMouseEvent(&track));
  host_.Pump();
  EXPECT_EQ(Count(a, WM_MOUSELEAVE), 2);
  // The capture holder keeps the pointer: no leave until it lets go.
  host_.MouseMove(top_, 10, 10);
  host_.Pump();
  _TrackMouseEvent(&track);
  // a holds the capture and keeps receiving the pointer, so the move to x 120 sends no leave.
  SetCapture(a);
  host_.MouseMove(top_, 120, 10);
  host_.Pump();
  EXPECT_EQ(Count(a, WM_MOUSELEAVE), 2);
  ReleaseCapture();
  // The first move after the release finds the pointer outside a and sends the leave.
  host_.MouseMove(top_, 121, 10);
  host_.Pump();
  EXPECT_EQ(Count(a, WM_MOUSELEAVE), 3);
  // The pointer leaves the whole window while captured (into a modal dialog) and no further
  // move comes: the leave arrives once the capture is released.
  host_.MouseMove(top_, 10, 10);
  host_.Pump();
  _TrackMouseEvent(&track);
  SetCapture(a);
  host_.MouseLeave(top_);
  host_.Pump();
  EXPECT_EQ(Count(a, WM_MOUSELEAVE), 3);
  ReleaseCapture();
  host_.Pump();
  EXPECT_EQ(Count(a, WM_MOUSELEAVE), 4);
  // Back inside before the release: no leave.
  host_.MouseMove(top_, 10, 10);
  host_.Pump();
  _TrackMouseEvent(&track);
  SetCapture(a);
  host_.MouseLeave(top_);
  // Moving back into a before the release cancels the pending leave.
  host_.MouseMove(top_, 12, 10);
  host_.Pump();
  ReleaseCapture();
  host_.Pump();
  EXPECT_EQ(Count(a, WM_MOUSELEAVE), 4);
}

LRESULT ParentSetsCursor(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Returning TRUE tells the child's default handling that the parent has set the cursor, so the
  // class cursor is not used.
  if (msg == WM_SETCURSOR) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(QueueTest, SetCursorAsksTheParentFirstThenUsesTheClassCursor) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
  wc.lpszClassName = L"HandClass";
  RegisterClassExW(&wc);
  // The child's class cursor is the hand, and top_ at first leaves WM_SETCURSOR to the default.
  HWND hand = Child(L"HandClass", 0, 0, 50, 50);
  host_.MouseMove(top_, 10, 10);
  host_.Pump();
  EXPECT_EQ(host_.Cursor(), CursorShape::Hand);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  // Now the parent answers WM_SETCURSOR first, and its wait cursor wins over the child's hand.
  SetWindowLongPtrW(top_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ParentSetsCursor));
  host_.MouseMove(top_, 11, 10);
  host_.Pump();
  EXPECT_EQ(host_.Cursor(), CursorShape::Wait);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  // RecordingProc goes back before the child is destroyed, so top_'s messages are logged again.
  SetWindowLongPtrW(top_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(testing::RecordingProc));
  DestroyWindow(hand);
}

TEST_F(QueueTest, FocusMovesWithKillFocusThenSetFocusAndKeysFollowIt) {
  HWND a = Child(L"Recorder", 0, 0, 50, 50);
  HWND b = Child(L"Recorder", 100, 0, 50, 50);
  SetFocus(a);
  Log().clear();
  // SetFocus returns the previous focus. a first gets WM_KILLFOCUS naming b, then b gets
  // WM_SETFOCUS naming a, and nothing else is logged.
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_TRUE(Log()[0].hwnd == a && Log()[0].msg == WM_KILLFOCUS &&
              Log()[0].wParam == reinterpret_cast<WPARAM>(b));
  EXPECT_TRUE(Log()[1].hwnd == b && Log()[1].msg == WM_SETFOCUS &&
              Log()[1].wParam == reinterpret_cast<WPARAM>(a));
  EXPECT_EQ(GetFocus(), b);
  // Keys addressed to the top-level window go to the focused child b.
  host_.Key(top_, 'X');
  host_.Pump();
  EXPECT_EQ(Count(b, WM_KEYDOWN), 1);
  // Input named for a window that is not top-level, or for a disabled one, goes nowhere.
  host_.Key(b, 'Y');
  host_.MouseMove(b, 1, 1);
  host_.Key(top_, 'Z');
  host_.Click(top_, 120, 10);
  // Enabling is checked when the input is delivered. Disabling top_ after queuing still drops the
  // key and the click meant for it.
  EnableWindow(top_, FALSE);  // before the input arrives
  Log().clear();
  host_.Pump();
  EXPECT_TRUE(Log().empty());
  EnableWindow(top_, TRUE);
  SetFocus(b);
  EnableWindow(b, FALSE);  // a disabled window loses the focus
  EXPECT_EQ(GetFocus(), nullptr);
  // A disabled window cannot take the focus, so SetFocus fails and returns null.
  EXPECT_EQ(SetFocus(b), nullptr);
}

// Files dropped by the host go to the window under the point that accepts files, or its nearest
// ancestor that does, with the point in its client coordinates; file names keep their bytes.
TEST_F(QueueTest, DroppedFilesReachTheNearestWindowThatAcceptsThem) {
  const HWND inner = Child(L"Recorder", 50, 20, 100, 60);
  // top_ does not accept files yet, so both the query and the drop fail.
  EXPECT_FALSE(HostAcceptsFiles(top_, POINT{60, 30}));
  EXPECT_FALSE(HostDropFiles(top_, POINT{60, 30}, {"/tmp/a.jpg"}));

  DragAcceptFiles(top_, TRUE);
  // DragAcceptFiles works through WS_EX_ACCEPTFILES.
  EXPECT_NE(GetWindowLongW(top_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  EXPECT_TRUE(HostAcceptsFiles(top_, POINT{60, 30}));
  const std::string latin1 = "/tmp/Urlaub \xE4.jpg";  // not UTF-8
  // (60,30) lies inside inner, which spans x 50 to 149 and y 20 to 79 of top_.
  ASSERT_TRUE(HostDropFiles(top_, POINT{60, 30}, {latin1, "/tmp/second.png"}));
  // An empty file list is refused.
  EXPECT_FALSE(HostDropFiles(top_, POINT{60, 30}, {}));
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, top_);  // the child does not accept files: its parent gets them
  const auto drop = reinterpret_cast<HDROP>(msg.wParam);
  // The all-ones index asks for the number of files, which is two.
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  const std::wstring first = WideFromBytes(latin1);
  // A null buffer gives the length in characters without the terminator. The bytes go through
  // WideFromBytes and come back unchanged through BytesFromWide.
  EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), first.size());
  std::vector<wchar_t> buffer(first.size() + 1);
  EXPECT_EQ(DragQueryFileW(drop, 0, buffer.data(), static_cast<UINT>(buffer.size())), first.size());
  EXPECT_EQ(BytesFromWide(buffer.data()), latin1);
  wchar_t small[5];
  EXPECT_EQ(DragQueryFileW(drop, 1, small, 5), 4u);  // cut to the buffer, terminated
  EXPECT_EQ(std::wstring(small), L"/tmp");
  // Index 2 is past the two files, so nothing is copied.
  EXPECT_EQ(DragQueryFileW(drop, 2, small, 5), 0u);
  POINT at{};
  EXPECT_TRUE(DragQueryPoint(drop, &at));
  // The point is in top_'s client coordinates because top_ is the receiver.
  EXPECT_EQ(at.x, 60);
  EXPECT_EQ(at.y, 30);
  DragFinish(drop);
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 0u);  // finished: gone

  // The child that accepts files gets them itself, at its own client coordinates; a disabled
  // window takes none.
  DragAcceptFiles(inner, TRUE);
  ASSERT_TRUE(HostDropFiles(top_, POINT{60, 30}, {"/tmp/a.jpg"}));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, inner);
  EXPECT_TRUE(DragQueryPoint(reinterpret_cast<HDROP>(msg.wParam), &at));
  // inner's origin is at (50,20), so (60,30) becomes (10,10).
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(at.y, 10);
  DragFinish(reinterpret_cast<HDROP>(msg.wParam));
  EnableWindow(top_, FALSE);
  // With top_ disabled, no window takes the drop.
  EXPECT_FALSE(HostDropFiles(top_, POINT{60, 30}, {"/tmp/a.jpg"}));
  EnableWindow(top_, TRUE);
}

}  // namespace
}  // namespace quenmoor::win
