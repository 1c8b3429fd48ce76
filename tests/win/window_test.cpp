// Windows: creation and destruction order, handle validation, subclassing, window data and
// texts, rectangles.
#include <gtest/gtest.h>

#include "tests/win/win_test_support.h"

namespace quenmoor::win {
namespace {

using testing::Count;
using testing::Log;
using testing::RegisterTestClass;
using testing::WindowsFor;

// Each test starts with the Recorder class registered and an empty log; host_ is the headless host
// the window layer reports to, and tests read its per-window records through Window().
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClass(L"Recorder");
    Log().clear();
  }
  host::HeadlessHost host_;
};

// The default style has no WS_VISIBLE, so these windows start hidden, as the show test relies on.
HWND MakeTop(DWORD style = WS_CAPTION | WS_SYSMENU, int w = 800, int h = 600) {
  return CreateWindowExW(0, L"Recorder", L"top", style, 0, 0, w, h, nullptr, nullptr, nullptr,
                         nullptr);
}

// The control id travels in the menu parameter, as for any child window, and GetDlgItem and
// GetDlgCtrlID read it back from there.
HWND MakeChild(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_VISIBLE) {
  return CreateWindowExW(0, L"Recorder", L"", WS_CHILD | style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

TEST_F(WindowTest, DestroyingSendsDestroyParentFirstAndNcDestroyChildrenFirst) {
  HWND top = MakeTop();
  HWND a = MakeChild(top, 1, 0, 0, 10, 10);
  HWND a1 = MakeChild(a, 2, 0, 0, 5, 5);
  HWND b = MakeChild(top, 3, 20, 0, 10, 10);
  ASSERT_TRUE(top && a && a1 && b);
  EXPECT_EQ(WindowsFor(WM_NCCREATE), (std::vector<HWND>{top, a, a1, b}));
  EXPECT_EQ(WindowsFor(WM_CREATE), (std::vector<HWND>{top, a, a1, b}));
  Log().clear();
  EXPECT_TRUE(DestroyWindow(top));
  // WM_DESTROY walks the tree parent first (top, a, a1, b), while WM_NCDESTROY comes children
  // first (a1 before a, b before top), so each window's children are gone before it gets its last
  // message.
  EXPECT_EQ(WindowsFor(WM_DESTROY), (std::vector<HWND>{top, a, a1, b}));
  EXPECT_EQ(WindowsFor(WM_NCDESTROY), (std::vector<HWND>{a1, a, b, top}));
  for (HWND h : {top, a, a1, b}) EXPECT_FALSE(IsWindow(h));
}

LRESULT RefuseCreate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Returning -1 from WM_CREATE aborts creation; every other message, WM_NCCREATE included, is
  // recorded and handled by default.
  if (msg == WM_CREATE) return -1;
  return testing::RecordingProc(hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, MinusOneFromCreateFailsCreationAndLeavesNoWindow) {
  RegisterTestClass(L"Refuser", RefuseCreate);
  HWND top = MakeTop();
  EXPECT_EQ(
      CreateWindowExW(0, L"Refuser", L"", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr),
      nullptr);
  // The refused window still got exactly one WM_NCDESTROY, its handle is already invalid, and it
  // was never linked under its parent.
  const auto destroyed = WindowsFor(WM_NCDESTROY);
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_FALSE(IsWindow(destroyed[0]));
  EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
  EXPECT_EQ(
      CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  DestroyWindow(top);
}

TEST_F(WindowTest, CallsOnNullDestroyedAndMadeUpHandlesFailTheClassicWay) {
  HWND gone = MakeTop();
  DestroyWindow(gone);
  // Four kinds of bad handle: null, one already destroyed, a made-up value, and one with all bits
  // set.
  const HWND bad[] = {nullptr, gone, reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1234)),
                      reinterpret_cast<HWND>(~static_cast<UINT_PTR>(0))};
  for (HWND h : bad) {
    SCOPED_TRACE(reinterpret_cast<UINT_PTR>(h));
    Log().clear();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessageW(h, WM_USER, 1, 2), 0);
    EXPECT_EQ(GetParent(h), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE), 0);
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 5), 0);
    EXPECT_FALSE(SetWindowTextW(h, L"x"));
    wchar_t buffer[8] = L"junk";
    EXPECT_EQ(GetWindowTextW(h, buffer, 8), 0);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(GetWindowTextLengthW(h), 0);
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_FALSE(EnableWindow(h, FALSE));
    RECT r{1, 2, 3, 4};
    EXPECT_FALSE(GetClientRect(h, &r));
    EXPECT_FALSE(GetWindowRect(h, &r));
    EXPECT_FALSE(MoveWindow(h, 0, 0, 10, 10, TRUE));
    EXPECT_FALSE(UpdateWindow(h));
    EXPECT_FALSE(ValidateRect(h, nullptr));
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(GetDlgItem(h, 1), nullptr);
    EXPECT_EQ(GetDlgCtrlID(h), 0);
    POINT p{0, 0};
    EXPECT_FALSE(ClientToScreen(h, &p));
    PAINTSTRUCT ps;
    EXPECT_EQ(BeginPaint(h, &ps), nullptr);
    // None of the calls above delivered a message to any procedure, and the empty log shows this
    // for every handle.
    EXPECT_TRUE(Log().empty());
    // In Win32 these calls give null a meaning of its own (the thread queue, every window,
    // releasing capture or focus, the screen DC, a thread timer), so only the non-null bad handles
    // are checked here.
    if (h != nullptr) {
      EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
      EXPECT_FALSE(InvalidateRect(h, nullptr, TRUE));
      EXPECT_EQ(SetCapture(h), nullptr);
      EXPECT_EQ(SetFocus(h), nullptr);
      EXPECT_EQ(GetDC(h), nullptr);
      EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
    }
  }
}

// A chain of three procedures: each hands on to the one it replaced.
std::vector<int>& Calls() {
  static std::vector<int> calls;
  return calls;
}
WNDPROC g_previous2 = nullptr;
WNDPROC g_previous3 = nullptr;
// Sub2 and Sub3 read g_previous2 and g_previous3, so both must hold the replaced procedures before
// any message reaches them.
LRESULT Sub2(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) Calls().push_back(2);
  return CallWindowProcW(g_previous2, hwnd, msg, wParam, lParam);
}
LRESULT Sub3(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    Calls().push_back(3);
    if (wParam == 99) return 7;  // handled here; the older procedures never see it
  }
  return CallWindowProcW(g_previous3, hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, SubclassingChainsThroughThePreviousProcedures) {
  HWND top = MakeTop();
  // SetWindowLongPtrW returns the procedure it replaces: first the class procedure, then Sub2,
  // which gives the chain Sub3, Sub2, RecordingProc.
  g_previous2 = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Sub2)));
  g_previous3 = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Sub3)));
  EXPECT_EQ(g_previous2, testing::RecordingProc);
  EXPECT_EQ(g_previous3, Sub2);
  EXPECT_EQ(GetWindowLongPtrW(top, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(Sub3));
  Calls().clear();
  Log().clear();
  SendMessageW(top, WM_USER, 0, 0);
  // The newest procedure runs first: Sub3 logs 3 and calls Sub2, Sub2 logs 2 and calls
  // RecordingProc, and RecordingProc is the only one that writes the log.
  EXPECT_EQ(Calls(), (std::vector<int>{3, 2}));
  EXPECT_EQ(Count(top, WM_USER), 1);  // the class procedure came last
  Calls().clear();
  EXPECT_EQ(SendMessageW(top, WM_USER, 99, 0), 7);
  EXPECT_EQ(Calls(), (std::vector<int>{3}));
  // The count is still 1 from the earlier send: wParam 99 stopped at Sub3 with result 7, so
  // RecordingProc never logged it.
  EXPECT_EQ(Count(top, WM_USER), 1);
  EXPECT_EQ(SetWindowLongPtrW(top, GWLP_WNDPROC, 0), 0);  // a null procedure is refused
  EXPECT_EQ(GetWindowLongPtrW(top, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(Sub3));
  DestroyWindow(top);
}

TEST_F(WindowTest, WindowDataIsReadAndWrittenAtRunTime) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  // Two pointer-sized slots of window data, at offsets 0 and sizeof(LONG_PTR); the test reads both
  // slots and also the offset just past them.
  wc.cbWndExtra = 2 * static_cast<int>(sizeof(LONG_PTR));
  wc.lpszClassName = L"WithExtra";
  RegisterClassExW(&wc);
  EXPECT_EQ(RegisterClassExW(&wc), 0);  // once only
  HWND top = MakeTop();
  // The lowercase name still finds WithExtra, so class lookup ignores case.
  HWND child =
      CreateWindowExW(WS_EX_TRANSPARENT, L"withextra", L"", WS_CHILD | SS_NOTIFY, 0, 0, 5, 5, top,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(1016)), nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetDlgItem(top, 1016), child);
  EXPECT_EQ(GetDlgCtrlID(child), 1016);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)), WS_CHILD | SS_NOTIFY);
  // Read-modify-write of the style: SS_NOTIFY is cleared and BS_OWNERDRAW is set, while WS_CHILD
  // stays.
  SetWindowLongW(child, GWL_STYLE,
                 static_cast<LONG>((GetWindowLongW(child, GWL_STYLE) & ~SS_NOTIFY) | BS_OWNERDRAW));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)), WS_CHILD | BS_OWNERDRAW);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE)), WS_EX_TRANSPARENT);
  // The set call returns the previous value, which is 0 for fresh user data, and the get call
  // returns the new one.
  EXPECT_EQ(SetWindowLongPtrW(child, GWLP_USERDATA, 77), 0);
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_USERDATA), 77);
  EXPECT_EQ(SetWindowLongPtrW(child, static_cast<int>(sizeof(LONG_PTR)), 5), 0);
  EXPECT_EQ(GetWindowLongPtrW(child, static_cast<int>(sizeof(LONG_PTR))), 5);
  // Past the window's extra bytes nothing is read or written.
  EXPECT_EQ(SetWindowLongPtrW(child, 2 * static_cast<int>(sizeof(LONG_PTR)), 5), 0);
  EXPECT_EQ(GetWindowLongPtrW(child, 2 * static_cast<int>(sizeof(LONG_PTR))), 0);
  EXPECT_EQ(GetWindowLongPtrW(child, 1000000), 0);
  wchar_t name[8];
  // With room for 8 characters, 7 are copied and terminated, and the return value counts those 7
  // rather than the full name.
  EXPECT_EQ(GetClassNameW(child, name, 8), 7);
  EXPECT_STREQ(name, L"WithExt");
  DestroyWindow(top);
}

TEST_F(WindowTest, WindowTextsGoThroughTheProcedureAndStayInsideTheBuffer) {
  HWND top = CreateWindowExW(0, L"Recorder", L"Initial", WS_CAPTION, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
  wchar_t buffer[6];
  // A buffer of 6 holds 5 characters and the terminator, so Initial is cut to Initi and 5 is
  // returned.
  EXPECT_EQ(GetWindowTextW(top, buffer, 6), 5);
  EXPECT_STREQ(buffer, L"Initi");
  EXPECT_TRUE(SetWindowTextW(top, L"Tavrello - Print Calculator"));
  // The length is the new caption's 27 characters, and the host's stored title matches it.
  EXPECT_EQ(GetWindowTextLengthW(top), 27);
  EXPECT_EQ(host_.Window(top)->title, L"Tavrello - Print Calculator");
  // A size of 0 writes nothing and a size of 1 writes only the terminator; both return 0.
  EXPECT_EQ(GetWindowTextW(top, buffer, 0), 0);
  EXPECT_EQ(GetWindowTextW(top, buffer, 1), 0);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_TRUE(SetWindowTextW(top, nullptr));
  EXPECT_EQ(GetWindowTextLengthW(top), 0);
  DestroyWindow(top);
}

TEST_F(WindowTest, CaptionedWindowOf800x600HasAClientAreaOf794x571) {
  // The window is created at another size and then moved, so the rectangles checked below come
  // from MoveWindow.
  HWND top = MakeTop(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT, 792, 604);
  ASSERT_TRUE(MoveWindow(top, 0, 0, 800, 600, TRUE));
  RECT window;
  RECT client;
  GetWindowRect(top, &window);
  GetClientRect(top, &client);
  EXPECT_TRUE((window.left == 0 && window.top == 0 && window.right == 800 && window.bottom == 600));
  // The frame is 3 pixels at the left, right and bottom and 26 at the top: 800 - 3 - 3 = 794 wide
  // and 600 - 26 - 3 = 571 high, which puts the client origin at screen (3, 26) and its right edge
  // at 3 + 794 = 797.
  EXPECT_EQ(client.right, 794);
  EXPECT_EQ(client.bottom, 571);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  EXPECT_EQ(origin.x, 3);
  EXPECT_EQ(origin.y, 26);
  EXPECT_EQ(host_.Window(top)->info.clientScreen.right, 797);

  HWND bordered = MakeChild(top, 5, 10, 20, 100, 50, WS_VISIBLE | WS_BORDER);
  GetWindowRect(bordered, &window);
  GetClientRect(bordered, &client);
  // The child's (10, 20) is in the parent's client area, so on screen it sits at (13, 46); its
  // one-pixel WS_BORDER leaves a 98 x 48 client area that starts at (11, 21) in the parent and at
  // screen (14, 47).
  EXPECT_TRUE(
      (window.left == 13 && window.top == 46 && window.right == 113 && window.bottom == 96));
  EXPECT_TRUE((client.right == 98 && client.bottom == 48));
  POINT p{0, 0};
  MapWindowPoints(bordered, top, &p, 1);
  EXPECT_TRUE((p.x == 11 && p.y == 21));
  POINT screen{14, 47};
  ScreenToClient(bordered, &screen);
  EXPECT_TRUE((screen.x == 0 && screen.y == 0));

  // Centred in the work area of 1920 x 1080, keeping the size.
  ASSERT_TRUE(CenterWindowInWorkArea(top, nullptr));
  GetWindowRect(top, &window);
  // (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
  EXPECT_TRUE(
      (window.left == 560 && window.top == 240 && window.right == 1360 && window.bottom == 840));
  DestroyWindow(top);
}

TEST_F(WindowTest, ShowWindowReportsThePreviousStateAndTellsTheHost) {
  HWND top = MakeTop();
  HWND child = MakeChild(top, 1, 0, 0, 10, 10);
  EXPECT_FALSE(IsWindowVisible(top));
  EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
  // ShowWindow returns whether the window was visible before, so the first call returns false and
  // the later ones return true.
  EXPECT_FALSE(ShowWindow(top, SW_SHOWNORMAL));
  EXPECT_TRUE(host_.Window(top)->visible);
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(top, SW_SHOW));
  EXPECT_EQ(host_.Window(top)->showCommand, SW_SHOWNORMAL);
  EXPECT_TRUE(ShowWindow(top, SW_SHOWMINIMIZED));  // a start-up show state reaches the host
  EXPECT_EQ(host_.Window(top)->showCommand, SW_SHOWMINIMIZED);
  EXPECT_TRUE(ShowWindow(child, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(child));
  // EnableWindow returns nonzero only if the window was disabled before; the child starts enabled,
  // so both calls return FALSE, and the second one disables it.
  EXPECT_TRUE(EnableWindow(child, TRUE) == FALSE);
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_FALSE(IsWindowEnabled(child));
  DestroyWindow(top);
  EXPECT_EQ(host_.Window(top), nullptr);
}

int g_installerRuns = 0;
void InstallLateClass() {
  ++g_installerRuns;
  RegisterTestClass(L"LateClass");
}

TEST_F(WindowTest, ClassesRegisteredLaterArriveThroughInstallers) {
  // LateClass is not registered yet, so only the installer can make the next creation succeed.
  AddClassInstaller(InstallLateClass);
  // A lookup that misses runs the installers once.
  HWND late = CreateWindowExW(0, L"lateclass", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                              nullptr);
  EXPECT_NE(late, nullptr);
  DestroyWindow(late);
  EXPECT_TRUE(UnregisterClassW(L"LateClass", nullptr));
  // After unregistering, the installer is added again, and this time InitCommonControlsEx is what
  // runs the installers.
  AddClassInstaller(InstallLateClass);
  const int before = g_installerRuns;
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&init));
  EXPECT_GT(g_installerRuns, before);
  EXPECT_EQ(GetClassNameW(nullptr, nullptr, 0), 0);
  late = CreateWindowExW(0, L"LateClass", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                         nullptr);
  EXPECT_NE(late, nullptr);
  DestroyWindow(late);
  init.dwSize = 0;
  EXPECT_FALSE(InitCommonControlsEx(&init));
  EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
}

}  // namespace
}  // namespace quenmoor::win
