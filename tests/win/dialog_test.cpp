// Dialogs: templates in dialog units, WM_INITDIALOG focus, the dialog procedure's results and
// the dialog manager's keys.
#include <gtest/gtest.h>

#include "tests/win/win_test_support.h"

namespace quenmoor::win {
namespace {

using testing::Log;

// Answers WM_GETDLGCODE from the BS_TYPEMASK bits of the current style. A test that clears
// BS_DEFPUSHBUTTON at run time therefore turns the button into an undefault push button for the
// dialog manager. Every other message is logged by RecordingProc.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETDLGCODE) {
    const DWORD type = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
    return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
  }
  return testing::RecordingProc(hwnd, msg, wParam, lParam);
}

// Claims Tab and characters, so the dialog manager lets Tab through to this control as a
// WM_KEYDOWN instead of moving the focus.
LRESULT TabEaterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETDLGCODE) return DLGC_WANTTAB | DLGC_WANTCHARS;
  return testing::RecordingProc(hwnd, msg, wParam, lParam);
}

// Reports itself as a static. A matching mnemonic on it then moves the focus to the next tab stop
// instead of clicking it.
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETDLGCODE) return DLGC_STATIC;
  return testing::RecordingProc(hwnd, msg, wParam, lParam);
}

// Function-local static that collects the low word of each WM_COMMAND the dialog procedure sees.
// SetUp clears it before the dialog is created.
std::vector<int>& Commands() {
  static std::vector<int> commands;
  return commands;
}
// Holds the lParam of WM_INITDIALOG, which is the last argument of CreateDialogParamW (1234 in
// SetUp).
LPARAM g_initParam = 0;
// Handle value returned unchanged for WM_CTLCOLORSTATIC; the tests only compare it and never draw
// with it.
HBRUSH const kBrush = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(0xB0B0));

// TRUE from WM_INITDIALOG lets the dialog manager focus the first tab stop. TRUE from WM_COMMAND
// only records the id, so nothing closes the dialog. WM_APP answers through DWLP_MSGRESULT, while
// WM_CTLCOLORSTATIC returns its brush directly as the result. FALSE leaves everything else to
// default handling.
INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      g_initParam = lParam;
      return TRUE;
    case WM_COMMAND:
      Commands().push_back(LOWORD(wParam));
      return TRUE;
    case WM_APP:
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 42);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(kBrush);
    default:
      return FALSE;
  }
}

// Every item is a visible child with WS_EX_TRANSPARENT, and the test checks that this extended
// style reaches the created control unchanged.
DialogItemTemplate Control(LPCWSTR cls, int id, LPCWSTR text, DWORD style, short x, short y,
                           short cx, short cy) {
  return DialogItemTemplate{cls, id, text, WS_CHILD | WS_VISIBLE | style, WS_EX_TRANSPARENT, x,
                            y,   cx, cy};
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RegisterTestClass(L"TestButton", ButtonProc);
    testing::RegisterTestClass(L"TabEater", TabEaterProc);
    testing::RegisterTestClass(L"TestStatic", StaticProc);
    testing::RegisterTestClass(L"PlainCtl");
    DialogTemplate t;
    // DS_SETFONT gives the dialog a font, so WM_GETFONT must then report a non-zero handle.
    t.style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT;
    t.exStyle = WS_EX_APPWINDOW;
    t.cx = 524;
    t.cy = 354;
    t.caption = L"Tavrello - Print Calculator";
    // Tab stops in template order are 1, 2, 3 and 1013, which fixes the Tab cycle. Item 1 is the
    // only default push button, 1016 is the static whose &L passes the focus on, and 1001 wants
    // Tab. Positions and sizes are in dialog units.
    t.items = {
        Control(L"TestButton", 1, L"", BS_DEFPUSHBUTTON | WS_TABSTOP, 27, 273, 87, 73),
        Control(L"TabEater", 1001, L"", 0, 389, 48, 106, 12),
        Control(L"TestStatic", 1016, L"&Label", 0, 398, 174, 107, 17),
        Control(L"TestButton", 1020, L"&Centimeter", BS_RADIOBUTTON, 312, 177, 47, 10),
        Control(L"TestButton", 2, L"&Save", BS_PUSHBUTTON | WS_TABSTOP, 293, 235, 163, 28),
        Control(L"TestButton", 3, L"", BS_PUSHBUTTON | WS_TABSTOP, 41, 1, 88, 32),
        Control(L"PlainCtl", 1013, L"", WS_TABSTOP, 389, 89, 106, 25),
    };
    // Registered under resource id 129, which the MAKEINTRESOURCEW below names; an unregistered id
    // makes CreateDialogParamW return null.
    RegisterDialogTemplate(129, t);
    Commands().clear();
    dialog_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(129), nullptr, DialogProc, 1234);
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    // Every pumped message goes first through IsDialogMessageW, and a true result keeps the host
    // from dispatching it again. The IsWindow check keeps the filter from using the dialog once it
    // is destroyed.
    host_.messageFilter = [this](MSG* m) {
      return IsWindow(dialog_) && IsDialogMessageW(dialog_, m) != FALSE;
    };
    host_.Pump();
    // Cleared after the first pump so that each test sees only the messages its own actions cause.
    Log().clear();
  }
  void TearDown() override { DestroyWindow(dialog_); }
  // The modifier goes down before the key and up after it, so the dialog manager sees it held.
  // Nothing is delivered until Pump.
  void Press(UINT vk, UINT modifier = 0) {
    if (modifier != 0) host_.KeyDown(dialog_, modifier);
    host_.Key(dialog_, vk);
    if (modifier != 0) host_.KeyUp(dialog_, modifier);
    host_.Pump();
  }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  host::HeadlessHost host_;
  HWND dialog_ = nullptr;
};

TEST_F(DialogTest, TemplateUnitsBecomePixelsWithBaseUnitsSixByThirteen) {
  RECT client;
  GetClientRect(dialog_, &client);
  EXPECT_EQ(client.right, 786);   // 524 * 6 / 4
  EXPECT_EQ(client.bottom, 575);  // 354 * 13 / 8 = 575.25
  RECT window;
  GetWindowRect(dialog_, &window);
  // The window rectangle adds the frame and caption to the client area: 6 pixels across and 29
  // down.
  EXPECT_EQ(window.right - window.left, 792);
  EXPECT_EQ(window.bottom - window.top, 604);
  // 27,273 87 x 73: 40.5 -> 41, 443.6 -> 444, 130.5 -> 131, 118.6 -> 119.
  RECT button;
  // Measured from the client origin in screen coordinates, so the frame and caption do not enter
  // the expected offsets.
  GetWindowRect(Item(1), &button);
  POINT origin{0, 0};
  ClientToScreen(dialog_, &origin);
  EXPECT_EQ(button.left - origin.x, 41);
  EXPECT_EQ(button.top - origin.y, 444);
  EXPECT_EQ(button.right - button.left, 131);
  EXPECT_EQ(button.bottom - button.top, 119);
  EXPECT_EQ(DialogUnitsToPixelsX(-1), -2);  // halves away from zero
  // The caption has 27 characters.
  EXPECT_EQ(GetWindowTextLengthW(dialog_), 27);
  EXPECT_EQ(GetWindowLongW(Item(1001), GWL_EXSTYLE), static_cast<LONG>(WS_EX_TRANSPARENT));
  EXPECT_NE(SendMessageW(dialog_, WM_GETFONT, 0, 0), 0);
  EXPECT_EQ(g_initParam, 1234);
  // No template is registered under 4321, so creation fails.
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(4321), nullptr, DialogProc, 0), nullptr);
}

TEST_F(DialogTest, InitDialogReturningTrueFocusesTheFirstTabStop) {
  EXPECT_EQ(GetFocus(), Item(1));
}

TEST_F(DialogTest, TabAndShiftTabCycleThroughTheTabStopsInOrder) {
  std::vector<int> order;
  // Focus starts on item 1, so four Tabs visit 2, 3 and 1013 and then wrap back to 1. Shift+Tab
  // from 1 then wraps backwards to 1013.
  for (int i = 0; i < 4; ++i) {
    Press(VK_TAB);
    order.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(order, (std::vector<int>{2, 3, 1013, 1}));
  Press(VK_TAB, VK_SHIFT);
  EXPECT_EQ(GetFocus(), Item(1013));
  // A control that wants Tab keeps it.
  SetFocus(Item(1001));
  Log().clear();
  // TabEaterProc claims Tab, so the key reaches 1001 exactly once and the focus stays there.
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(1001));
  EXPECT_EQ(testing::Count(Item(1001), WM_KEYDOWN), 1);
  // Disabled and hidden controls are passed over.
  SetFocus(Item(1));
  EnableWindow(Item(2), FALSE);
  ShowWindow(Item(3), SW_HIDE);
  // From 1, item 2 is disabled and 3 is hidden, so the next tab stop is 1013.
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(1013));
}

TEST_F(DialogTest, ArrowKeysMoveWithinTheGroupAndWrapAround) {
  // Groups: {1, 1001} up to the label with WS_GROUP, then {1016, 1020, 2, 3, 1013}.
  SetWindowLongW(Item(1016), GWL_STYLE,
                 GetWindowLongW(Item(1016), GWL_STYLE) | static_cast<LONG>(WS_GROUP));
  // Focus is on item 1, so Right goes to 1001, the other member of its group. Left from 1 wraps to
  // that same control because the group has only two members.
  Press(VK_RIGHT);
  EXPECT_EQ(GetFocus(), Item(1001));
  SetFocus(Item(1));
  Press(VK_LEFT);
  EXPECT_EQ(GetFocus(), Item(1001));  // wraps inside the group
  SetFocus(Item(1013));
  // 1013 is the last control of the second group, so Down wraps to its first, 1016. Asking for the
  // previous item from 1016 wraps the other way to 1013.
  Press(VK_DOWN);
  EXPECT_EQ(GetFocus(), Item(1016));
  EXPECT_EQ(GetNextDlgGroupItem(dialog_, Item(1016), TRUE), Item(1013));
}

TEST_F(DialogTest, EnterSendsTheFocusedOrTheDefaultButtonsCommand) {
  SetFocus(Item(2));
  // Item 2 is a push button with the focus, so Enter clicks it and records 2.
  Press(VK_RETURN);
  SetFocus(Item(1013));  // not a button: the default push button's command
  Press(VK_RETURN);
  // After DM_SETDEFID the dialog manager treats 3 as the default, so the same Enter from 1013
  // records 3.
  SendMessageW(dialog_, DM_SETDEFID, 3, 0);
  Press(VK_RETURN);
  EXPECT_EQ(Commands(), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(SendMessageW(dialog_, DM_GETDEFID, 0, 0), MAKELONG(3, DC_HASDEFID));
}

TEST_F(DialogTest, EnterWithoutAnyDefaultButtonSendsIdOk) {
  // Clearing the BS_DEFPUSHBUTTON bit leaves a plain push button. ButtonProc now reports
  // DLGC_UNDEFPUSHBUTTON, and DM_GETDEFID finds no default.
  SetWindowLongW(Item(1), GWL_STYLE,
                 GetWindowLongW(Item(1), GWL_STYLE) & ~static_cast<LONG>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(SendMessageW(dialog_, DM_GETDEFID, 0, 0), 0);
  SetFocus(Item(1013));
  Press(VK_RETURN);
  EXPECT_EQ(Commands(), (std::vector<int>{IDOK}));
}

TEST_F(DialogTest, EscapeSendsIdCancelAndLeavesTheDialogOpen) {
  // DialogProc returns TRUE for the IDCANCEL command without closing, so the modeless dialog stays
  // open and visible.
  Press(VK_ESCAPE);
  EXPECT_EQ(Commands(), (std::vector<int>{IDCANCEL}));
  EXPECT_TRUE(IsWindow(dialog_));
  EXPECT_TRUE(IsWindowVisible(dialog_));
}

TEST_F(DialogTest, MnemonicsPressButtonsAndMoveFromLabelsToTheNextTabStop) {
  // Alt+S matches the &Save mnemonic of item 2, so the button takes the focus and its command is
  // sent.
  Press('S', VK_MENU);
  EXPECT_EQ(Commands(), (std::vector<int>{2}));
  EXPECT_EQ(GetFocus(), Item(2));
  SetFocus(Item(1));
  // Item 1 does not report DLGC_WANTCHARS, so L alone matches &Label on the static 1016. Item 1020
  // after it has no WS_TABSTOP, so the focus lands on 2.
  Press('L');  // the focus does not want characters, so no Alt is needed
  EXPECT_EQ(GetFocus(), Item(2));
}

// The mnemonics' underlines show only while Alt is held, in every control of the dialog.
TEST_F(DialogTest, AltShowsTheMnemonicsWhileHeld) {
  // A set UISF_HIDEACCEL bit in the queried state means the underlines are hidden.
  const auto hidden = [&] {
    return (SendMessageW(Item(1020), WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) != 0;
  };
  EXPECT_TRUE(hidden());
  host_.KeyDown(dialog_, VK_MENU);
  host_.Pump();
  EXPECT_FALSE(hidden());
  host_.KeyUp(dialog_, VK_MENU);
  host_.Pump();
  EXPECT_TRUE(hidden());
}

TEST_F(DialogTest, TheDialogProcedureAnswersThroughMsgResultOrDirectly) {
  // DialogProc wrote 42 into DWLP_MSGRESULT and returned TRUE, so SendMessageW yields 42 rather
  // than TRUE.
  EXPECT_EQ(SendMessageW(dialog_, WM_APP, 0, 0), 42);
  // WM_CTLCOLORSTATIC is answered by the procedure's return value itself, so the brush comes back
  // without DWLP_MSGRESULT.
  EXPECT_EQ(SendMessageW(dialog_, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(Item(1001))),
            reinterpret_cast<LRESULT>(kBrush));
  EXPECT_EQ(GetWindowLongPtrW(dialog_, DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(DialogProc));
}

TEST_F(DialogTest, MessagesOutsideTheDialogAreLeftToTheCaller) {
  HWND other = CreateWindowExW(0, L"TestButton", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                               nullptr, nullptr);
  MSG msg{other, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  // The message is for a window outside the dialog, so IsDialogMessageW declines it and Escape
  // produces no IDCANCEL.
  EXPECT_FALSE(IsDialogMessageW(dialog_, &msg));
  EXPECT_TRUE(Commands().empty());
  DestroyWindow(other);
}

}  // namespace
}  // namespace quenmoor::win
