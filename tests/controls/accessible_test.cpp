// What assistive technology is told of the standard controls: roles, names (labels included),
// values, states and places, the default action, and the events that say what changed.
#include <algorithm>

#include "tests/controls/controls_test_support.h"

namespace quenmoor::win::testing {
namespace {

// Adds two helpers to the controls fixture: one reads what a window tells assistive technology,
// the other drains the recorded accessibility events for one window.
class AccessibleTest : public ControlsTest {
 protected:
  // A failed GetAccessibleInfo is recorded as a non-fatal failure, and the default-constructed
  // info is still returned, so the caller's checks still run.
  static AccessibleInfo Info(HWND hwnd) {
    AccessibleInfo info;
    EXPECT_TRUE(GetAccessibleInfo(hwnd, &info));
    return info;
  }
  // The events sent for `hwnd` since the last call, in order.
  std::vector<DWORD> EventsOf(HWND hwnd) {
    std::vector<DWORD> events;
    for (const auto& e : host_.winEvents) {
      if (e.hwnd == hwnd) events.push_back(e.event);
    }
    // This clears the events of every window, not only those of hwnd, so the next call, for any
    // window, sees only what happened after this one.
    host_.winEvents.clear();
    return events;
  }
};

TEST_F(AccessibleTest, StandardControlsHaveRolesNamesAndStates) {
  struct Case {
    LPCWSTR cls;
    LPCWSTR text;
    DWORD style;
    DWORD role;
    LPCWSTR name;
    LPCWSTR action;
    DWORD state;  // beside visible and enabled
  };
  // A single & marks a mnemonic and is dropped from the name, and && stands for one &. With
  // SS_NOPREFIX the text is kept as written, so "50 & more" keeps its &.
  const Case cases[] = {
      {WC_BUTTONW, L"&Open && go", BS_PUSHBUTTON, ROLE_SYSTEM_PUSHBUTTON, L"Open & go", L"Press",
       STATE_SYSTEM_FOCUSABLE},
      {WC_BUTTONW, L"OK", BS_DEFPUSHBUTTON, ROLE_SYSTEM_PUSHBUTTON, L"OK", L"Press",
       STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_DEFAULT},
      {WC_BUTTONW, L"&Inch", BS_RADIOBUTTON, ROLE_SYSTEM_RADIOBUTTON, L"Inch", L"Check",
       STATE_SYSTEM_FOCUSABLE},
      {WC_BUTTONW, L"Keep", BS_AUTOCHECKBOX, ROLE_SYSTEM_CHECKBUTTON, L"Keep", L"Check",
       STATE_SYSTEM_FOCUSABLE},
      {WC_BUTTONW, L"Units", BS_GROUPBOX, ROLE_SYSTEM_GROUPING, L"Units", L"", 0},
      {WC_STATICW, L"&Size", SS_LEFT, ROLE_SYSTEM_STATICTEXT, L"Size", L"", 0},
      {WC_STATICW, L"50 & more", SS_LEFT | SS_NOPREFIX, ROLE_SYSTEM_STATICTEXT, L"50 & more", L"",
       0},
      {WC_EDITW, L"6000 X 4000 Pixels", ES_READONLY, ROLE_SYSTEM_TEXT, L"", L"",
       STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_READONLY},
  };
  // The trace puts the case's text into any failure message, so a failing row can be told apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    // Every case reuses id 7, because each control is destroyed before the next one is made.
    const HWND control = Child(c.cls, c.text, c.style, 10, 10, 100, 20, 7);
    const AccessibleInfo info = Info(control);
    EXPECT_EQ(info.role, c.role);
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.defaultAction, c.action);
    EXPECT_EQ(info.state, c.state);
    DestroyWindow(control);
  }
}

TEST_F(AccessibleTest, AFieldIsNamedByTheStaticBeforeItVisibleOrNot) {
  // Created in z order: label, field; then a field after a button, which names nothing.
  const HWND label = CreateWindowExW(0, WC_STATICW, L"&Dimensions", WS_CHILD, 0, 0, 0, 0, top_,
                                     nullptr, nullptr, nullptr);
  const HWND field = Child(WC_EDITW, L"6000 X 4000 Pixels", ES_READONLY, 10, 10, 150, 20, 1);
  Child(WC_BUTTONW, L"Go", BS_PUSHBUTTON, 10, 40, 50, 20, 2);
  const HWND unnamed = Child(WC_EDITW, L"x", ES_MULTILINE, 10, 70, 150, 40, 3);
  ASSERT_NE(label, nullptr);

  // The field comes straight after the label in creation order. It takes the label's text,
  // mnemonic removed, even though the label has no WS_VISIBLE and zero size.
  const AccessibleInfo info = Info(field);
  EXPECT_EQ(info.name, L"Dimensions");
  EXPECT_EQ(info.value, L"6000 X 4000 Pixels");
  EXPECT_FALSE(info.multiLine);
  // This field comes after the button, and a button before a field gives it no name.
  const AccessibleInfo other = Info(unnamed);
  EXPECT_EQ(other.name, L"");
  EXPECT_TRUE(other.multiLine);
  // The hidden label is no child a screen reader walks to; it only names.
  const std::vector<HWND> children = AccessibleChildren(top_);
  EXPECT_EQ(std::count(children.begin(), children.end(), label), 0);
  // The three are the field, the Go button and the unnamed field; the hidden label is not among
  // them.
  EXPECT_EQ(children.size(), 3u);
  EXPECT_EQ(children.front(), field);
}

TEST_F(AccessibleTest, StatesFollowCheckFocusEnablingAndVisibility) {
  const HWND radio = Child(WC_BUTTONW, L"Inch", BS_RADIOBUTTON, 10, 10, 80, 20, 1);
  const HWND edit = Child(WC_EDITW, L"abc def", 0, 10, 40, 150, 20, 2);
  SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_NE(Info(radio).state & STATE_SYSTEM_CHECKED, 0u);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 4, 7);
  const AccessibleInfo focused = Info(edit);
  EXPECT_NE(focused.state & STATE_SYSTEM_FOCUSED, 0u);
  // The selection from 4 to 7 covers "def" in "abc def".
  EXPECT_EQ(focused.selectionStart, 4u);
  EXPECT_EQ(focused.selectionEnd, 7u);
  EnableWindow(radio, FALSE);
  EXPECT_NE(Info(radio).state & STATE_SYSTEM_UNAVAILABLE, 0u);
  // A disabled parent makes its children unavailable too.
  EnableWindow(radio, TRUE);
  EnableWindow(top_, FALSE);
  EXPECT_NE(Info(radio).state & STATE_SYSTEM_UNAVAILABLE, 0u);
  EnableWindow(top_, TRUE);
  ShowWindow(edit, SW_HIDE);
  EXPECT_NE(Info(edit).state & STATE_SYSTEM_INVISIBLE, 0u);
  // Hiding the edit leaves the radio as top_'s only accessible child.
  EXPECT_EQ(AccessibleChildren(top_), std::vector<HWND>{radio});
}

TEST_F(AccessibleTest, BoundsAreInTheTopLevelClientAreaWhereverItStands) {
  const HWND panel = Child(L"ControlsTestParent", L"", 0, 30, 40, 200, 100, 1);
  const HWND inner = CreateWindowExW(0, WC_BUTTONW, L"In", WS_CHILD | WS_VISIBLE, 5, 6, 50, 20,
                                     panel, nullptr, nullptr, nullptr);
  // The top window is moved to another place on the screen. The bounds must not change, because
  // they are relative to the top-level client area.
  MoveWindow(top_, 300, 200, 400, 300, TRUE);
  // The panel sits at (30,40) and inner at (5,6) within it, 50x20 in size. That gives left
  // 30+5=35, top 40+6=46, right 35+50=85 and bottom 46+20=66.
  const RECT expected{35, 46, 85, 66};
  const RECT bounds = Info(inner).bounds;
  EXPECT_TRUE(EqualRect(&bounds, &expected));
  EXPECT_EQ(AccessibleChildren(panel), std::vector<HWND>{inner});
}

TEST_F(AccessibleTest, DefaultActionIsPostedAndClicks) {
  const HWND button = Child(WC_BUTTONW, L"Go", BS_PUSHBUTTON, 10, 10, 50, 20, 5);
  const HWND label = Child(WC_STATICW, L"Text", SS_LEFT, 10, 40, 50, 20, 6);
  EXPECT_TRUE(AccessibleDoDefaultAction(button));
  EXPECT_EQ(Commands(5, BN_CLICKED), 0);  // not while the request is answered
  host_.Pump();
  EXPECT_EQ(Commands(5, BN_CLICKED), 1);
  // A static has no default action, and a disabled button refuses its action. The count stays at 1
  // after the pump, so neither request queued a click.
  EXPECT_FALSE(AccessibleDoDefaultAction(label));
  EnableWindow(button, FALSE);
  EXPECT_FALSE(AccessibleDoDefaultAction(button));
  host_.Pump();
  EXPECT_EQ(Commands(5, BN_CLICKED), 1);
}

// A window of its own class says what it is; one with an action is clicked in its middle.
LRESULT PictureProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Where WM_LBUTTONDOWN stores its coordinates; WM_APP sets it. It stays null until then, so
  // earlier clicks are not recorded.
  static POINT* clickedAt = nullptr;
  if (msg == WM_APP) clickedAt = reinterpret_cast<POINT*>(lParam);
  if (msg == WM_LBUTTONDOWN && clickedAt != nullptr)
    *clickedAt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // Here wParam points to the AccessibleInfo being filled, and a nonzero result says the window
  // has described itself.
  if (msg == WM_GETOBJECT && lParam == OBJID_CLIENT) {
    auto* info = reinterpret_cast<AccessibleInfo*>(wParam);
    info->role = ROLE_SYSTEM_GRAPHIC;
    info->name = L"harbour.jpg";
    info->defaultAction = L"Open";
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(AccessibleTest, AWindowAnswersWhatItIsAndIsClickedForItsAction) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PictureProc;
  wc.lpszClassName = L"AccessibleTestPicture";
  RegisterClassExW(&wc);
  const HWND picture = Child(L"AccessibleTestPicture", L"", 0, 20, 20, 100, 60, 9);
  const AccessibleInfo info = Info(picture);
  EXPECT_EQ(info.role, ROLE_SYSTEM_GRAPHIC);
  EXPECT_EQ(info.name, L"harbour.jpg");
  POINT clicked{-1, -1};
  SendMessageW(picture, WM_APP, 0, reinterpret_cast<LPARAM>(&clicked));
  EXPECT_TRUE(AccessibleDoDefaultAction(picture));
  host_.Pump();
  // The middle of the 100x60 client area is (50,30).
  EXPECT_EQ(clicked.x, 50);
  EXPECT_EQ(clicked.y, 30);
  DestroyWindow(picture);
  // The class is unregistered so it does not outlive this test.
  UnregisterClassW(L"AccessibleTestPicture", nullptr);
}

TEST_F(AccessibleTest, ChangesAreToldAsTheyHappen) {
  // Events from the fixture's own setup are dropped, so that only this test's events are counted.
  host_.winEvents.clear();
  const HWND radio = Child(WC_BUTTONW, L"Inch", BS_RADIOBUTTON, 10, 10, 80, 20, 1);
  const HWND edit = Child(WC_EDITW, L"", ES_READONLY, 10, 40, 150, 20, 2);
  // The control is created with WS_VISIBLE, so creation reports CREATE and then SHOW.
  EXPECT_EQ(EventsOf(radio), (std::vector<DWORD>{EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW}));

  SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);  // no change, nothing told
  EXPECT_EQ(EventsOf(radio), std::vector<DWORD>{EVENT_OBJECT_STATECHANGE});
  SetFocus(radio);
  EXPECT_EQ(EventsOf(radio), std::vector<DWORD>{EVENT_OBJECT_FOCUS});
  EnableWindow(radio, FALSE);
  // Disabling again changes nothing, so only one STATECHANGE is expected.
  EnableWindow(radio, FALSE);
  EXPECT_EQ(EventsOf(radio), std::vector<DWORD>{EVENT_OBJECT_STATECHANGE});
  SetWindowTextW(radio, L"Inches");
  EXPECT_EQ(EventsOf(radio), std::vector<DWORD>{EVENT_OBJECT_NAMECHANGE});

  SetWindowTextW(edit, L"6000 X 4000 Pixels");
  const std::vector<DWORD> told = EventsOf(edit);
  // Setting the edit's text may report other events as well, so only the presence of VALUECHANGE
  // is checked.
  EXPECT_NE(std::find(told.begin(), told.end(), EVENT_OBJECT_VALUECHANGE), told.end());

  ShowWindow(edit, SW_HIDE);
  EXPECT_EQ(EventsOf(edit), std::vector<DWORD>{EVENT_OBJECT_HIDE});
  DestroyWindow(edit);
  // The handle is only compared as a value here, so it can still match recorded events after the
  // window is destroyed.
  EXPECT_EQ(EventsOf(edit), std::vector<DWORD>{EVENT_OBJECT_DESTROY});
}

}  // namespace
}  // namespace quenmoor::win::testing
