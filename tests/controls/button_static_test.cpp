// Push buttons, radio buttons, owner-drawn buttons and statics: clicks, keys, the dialog
// manager's Enter, and the colours they ask their parent for.
#include "controls_test_support.h"

namespace quenmoor::win::testing {
namespace {

using ButtonTest = ControlsTest;

// The button covers x 10..90 and y 10..40, so a click at (30,20) falls inside it.
TEST_F(ButtonTest, ClickSendsOneCommandOnlyWhenReleasedInside) {
  HWND button = Child(WC_BUTTONW, L"&Go", BS_PUSHBUTTON, 10, 10, 80, 30, 7);
  host_.Click(top_, 30, 20);
  host_.Pump();
  ASSERT_EQ(Parent().commands.size(), 1u);
  EXPECT_EQ(Parent().commands[0].id, 7);
  EXPECT_EQ(Parent().commands[0].code, BN_CLICKED);
  EXPECT_EQ(Parent().commands[0].control, button);
  // The capture taken on the press is let go again on release.
  EXPECT_EQ(GetCapture(), nullptr);

  // Pressed, dragged out and released outside: nothing.
  // Scripted events reach their window as they come in, so each step is pumped before the
  // next one: the capture decides where the next event goes.
  Parent().commands.clear();
  host_.MouseDown(top_, 30, 20);
  host_.Pump();
  host_.MouseMove(top_, 200, 200);
  host_.Pump();
  // With the pointer outside, the button no longer shows as pushed, although it still holds the
  // capture.
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & static_cast<LRESULT>(BST_PUSHED), 0);
  host_.MouseUp(top_, 200, 200);
  host_.Pump();
  EXPECT_TRUE(Parent().commands.empty());
  EXPECT_EQ(GetCapture(), nullptr);

  // Out and back in before the release: one click.
  host_.MouseDown(top_, 30, 20);
  host_.Pump();
  host_.MouseMove(top_, 200, 200);
  host_.Pump();
  // Both the move and the release lie inside the button, so no pump is needed between them.
  host_.MouseMove(top_, 40, 25);
  host_.MouseUp(top_, 40, 25);
  host_.Pump();
  EXPECT_EQ(Commands(7, BN_CLICKED), 1);
}

// One pixel at the button's middle (50,25) is read three times: idle, pressed, and pressed with
// the pointer outside. The last must equal the idle colour exactly.
TEST_F(ButtonTest, PressedLookFollowsThePointerWhileHeld) {
  Child(WC_BUTTONW, L"", BS_PUSHBUTTON, 10, 10, 80, 30, 7);
  host_.Pump();
  const COLORREF idle = Pixel(50, 25);
  host_.MouseDown(top_, 50, 25);
  host_.Pump();
  const COLORREF pressed = Pixel(50, 25);
  EXPECT_NE(idle, pressed);
  host_.MouseMove(top_, 300, 200);
  host_.Pump();
  EXPECT_EQ(Pixel(50, 25), idle);
  // The release is outside the button, so the test ends with no capture and no click.
  host_.MouseUp(top_, 300, 200);
  host_.Pump();
}

// Space down only pushes the button; Space up sends the click.
TEST_F(ButtonTest, SpaceBarClicksTheFocusedButtonOnRelease) {
  HWND button = Child(WC_BUTTONW, L"OK", BS_PUSHBUTTON, 10, 10, 80, 30, 3);
  SetFocus(button);
  host_.KeyDown(top_, VK_SPACE);
  host_.Pump();
  EXPECT_TRUE(Parent().commands.empty());
  EXPECT_NE(SendMessageW(button, BM_GETSTATE, 0, 0) & static_cast<LRESULT>(BST_PUSHED), 0);
  host_.KeyUp(top_, VK_SPACE);
  host_.Pump();
  EXPECT_EQ(Commands(3, BN_CLICKED), 1);

  // Esc while Space holds the button is the button's: it lets go without a click.
  host_.KeyDown(top_, VK_SPACE);
  host_.Pump();
  // A WM_KEYDOWN for Escape, passed the way a dialog manager passes it. While Space holds the
  // button, the button must claim it with DLGC_WANTMESSAGE.
  const MSG escape{button, WM_KEYDOWN, VK_ESCAPE, 0, 0, POINT{0, 0}};
  EXPECT_NE(SendMessageW(button, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)) &
                DLGC_WANTMESSAGE,
            0);
  host_.Key(top_, VK_ESCAPE);
  host_.Pump();
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & static_cast<LRESULT>(BST_PUSHED), 0);
  host_.KeyUp(top_, VK_SPACE);
  host_.Pump();
  // Still one: releasing Space after Escape sends no click.
  EXPECT_EQ(Commands(3, BN_CLICKED), 1);
}

TEST_F(ButtonTest, DefaultPushButtonAnswersTheDialogManager) {
  HWND def = Child(WC_BUTTONW, L"Default", BS_DEFPUSHBUTTON, 10, 10, 80, 30, 1);
  HWND plain = Child(WC_BUTTONW, L"Plain", BS_PUSHBUTTON, 100, 10, 80, 30, 2);
  HWND radio = Child(WC_BUTTONW, L"Radio", BS_RADIOBUTTON, 200, 10, 80, 20, 3);
  EXPECT_EQ(SendMessageW(def, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(SendMessageW(plain, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  EXPECT_EQ(SendMessageW(radio, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
  // BM_SETSTYLE moves the default look from one to the other.
  host_.Pump();
  // (11,11) lies one pixel inside the top-left corner of def, on the edge where the default look
  // is drawn; (101,11) is the same spot on plain.
  const COLORREF edgeAsDefault = Pixel(11, 11);
  // The TRUE argument asks for a redraw, so the pump below paints the swapped looks.
  SendMessageW(def, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendMessageW(plain, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageW(def, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  EXPECT_EQ(SendMessageW(plain, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  host_.Pump();
  EXPECT_NE(Pixel(11, 11), edgeAsDefault);
  // After the swap, plain's edge has the colour def's edge had before.
  EXPECT_EQ(Pixel(101, 11), edgeAsDefault);
}

// A dialog from a template: Enter reaches the default push button, or the focused one.
TEST_F(ButtonTest, EnterInADialogClicksTheDefaultOrFocusedPushButton) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 200;
  t.cy = 100;
  t.items.push_back(DialogItemTemplate{
      L"Button", 5, L"Fine", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 10, 10, 50, 14});
  t.items.push_back(DialogItemTemplate{L"Button", 6, L"Other",
                                       WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 70, 10, 50, 14});
  t.items.push_back(DialogItemTemplate{L"Static", 7, L"Label", WS_VISIBLE, 0, 10, 40, 50, 10});
  t.items.push_back(
      DialogItemTemplate{L"Edit", 8, L"", WS_VISIBLE | ES_READONLY, 0, 10, 60, 50, 10});
  // The array is static because proc must be a lambda without captures to convert to a dialog
  // procedure, so it cannot capture ids.
  static std::vector<int> ids;
  ids.clear();
  auto proc = [](HWND, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
      ids.push_back(LOWORD(wParam));
      return TRUE;
    }
    return msg == WM_INITDIALOG ? TRUE : FALSE;
  };
  HWND dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, proc, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  // Every pumped message goes through IsDialogMessageW, so Enter and Tab get dialog handling. The
  // IsWindow check covers messages that arrive after the dialog is destroyed.
  host_.messageFilter = [dialog](MSG* m) {
    return IsWindow(dialog) && IsDialogMessageW(dialog, m) != FALSE;
  };
  // The template's font reached the controls.
  EXPECT_NE(SendDlgItemMessageW(dialog, 5, WM_GETFONT, 0, 0), 0);

  // With the focus on the read-only edit, which is not a push button, Enter goes to the default
  // button, id 5.
  SetFocus(GetDlgItem(dialog, 8));
  host_.Key(dialog, VK_RETURN);
  host_.Pump();
  EXPECT_EQ(ids, (std::vector<int>{5}));

  ids.clear();
  // A focused push button takes Enter before the default one.
  SetFocus(GetDlgItem(dialog, 6));
  host_.Key(dialog, VK_RETURN);
  host_.Pump();
  EXPECT_EQ(ids, (std::vector<int>{6}));
  DestroyWindow(dialog);
}

// As on any desktop, the dotted focus rectangle appears only once the keyboard moves the focus;
// clicking or a dialog's first focus shows none.
TEST_F(ButtonTest, FocusRectangleShowsOnlyOnceTheKeyboardMovesTheFocus) {
  DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 200;
  t.cy = 60;
  // Each radio has WS_GROUP and WS_TABSTOP, so each is a group of its own and Tab moves between
  // them.
  t.items.push_back(DialogItemTemplate{L"Button", 9, L"Inch",
                                       WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_RADIOBUTTON, 0, 10,
                                       10, 60, 12});
  t.items.push_back(DialogItemTemplate{L"Button", 10, L"Centimeter",
                                       WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_RADIOBUTTON, 0, 80,
                                       10, 60, 12});
  auto proc = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
  };
  HWND dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, proc, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  host_.messageFilter = [dialog](MSG* m) {
    return IsWindow(dialog) && IsDialogMessageW(dialog, m) != FALSE;
  };
  host_.Pump();
  HWND inch = GetDlgItem(dialog, 9);
  RECT area;
  GetWindowRect(inch, &area);
  // The window rectangle is in screen coordinates. It is converted to the dialog's client
  // coordinates, with the RECT treated as two POINTs.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
  // Pumping first lets any pending painting finish before the pixels are read.
  auto look = [&] {
    host_.Pump();
    std::vector<COLORREF> pixels;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) pixels.push_back(host_.Pixel(dialog, x, y));
    }
    return pixels;
  };
  SetFocus(inch);
  const auto focusedAtStart = look();
  SetFocus(GetDlgItem(dialog, 10));
  const auto unfocused = look();
  // Focus set by SetFocus alone draws no focus rectangle, so the pixels match the unfocused look.
  EXPECT_EQ(focusedAtStart, unfocused);
  // A click at (5,5) inside Inch gives it the focus, and still no rectangle is drawn.
  host_.Click(dialog, area.left + 5, area.top + 5);
  host_.Pump();
  ASSERT_EQ(GetFocus(), inch);
  EXPECT_EQ(look(), unfocused);

  // Two Tabs go from Inch to Centimeter and back to Inch. Now the keyboard has moved the focus, so
  // the rectangle shows.
  host_.Key(dialog, VK_TAB);
  host_.Pump();
  host_.Key(dialog, VK_TAB);
  host_.Pump();
  ASSERT_EQ(GetFocus(), inch);
  EXPECT_NE(look(), unfocused);
  EXPECT_EQ(SendMessageW(inch, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS, 0);
  DestroyWindow(dialog);
}

TEST_F(ButtonTest, PlainRadioOnlyNotifiesAndSetCheckDrawsTheMark) {
  HWND radio = Child(WC_BUTTONW, L"Inch", BS_RADIOBUTTON | BS_FLAT, 10, 10, 100, 20, 1021);
  host_.Pump();
  RECT mark{10, 10, 22, 30};  // the circle, left of where a focus rectangle may go
  // Counts the pixels within 60 of black on every channel, before any check mark is drawn.
  const int darkBefore = CountNear(mark, RGB(0, 0, 0), 60);

  host_.Click(top_, 15, 20);
  host_.Pump();
  EXPECT_EQ(Commands(1021, BN_CLICKED), 1);
  // A plain BS_RADIOBUTTON only notifies its parent; a click does not check it.
  EXPECT_EQ(SendMessageW(radio, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));

  SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(radio, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  host_.Pump();
  // The drawn dot must add more than 4 near-black pixels.
  EXPECT_GT(CountNear(mark, RGB(0, 0, 0), 60), darkBefore + 4);

  SendMessageW(radio, BM_SETCHECK, BST_UNCHECKED, 0);
  host_.Pump();
  // Unchecking restores exactly the count from before.
  EXPECT_EQ(CountNear(mark, RGB(0, 0, 0), 60), darkBefore);
}

TEST_F(ButtonTest, AutomaticRadiosCheckThemselvesAndClearTheirGroup) {
  // A starts a group with WS_GROUP and B joins it; C starts a new group.
  HWND a = Child(WC_BUTTONW, L"A", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 60, 20, 1);
  HWND b = Child(WC_BUTTONW, L"B", BS_AUTORADIOBUTTON, 10, 40, 60, 20, 2);
  HWND other = Child(WC_BUTTONW, L"C", BS_AUTORADIOBUTTON | WS_GROUP, 10, 70, 60, 20, 3);
  SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  // The point (15,50) lies on B, which covers y 40..60.
  host_.Click(top_, 15, 50);
  host_.Pump();
  EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  // C is in another group, so clicking B leaves it checked.
  EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(Commands(2, BN_CLICKED), 1);
}

TEST_F(ButtonTest, RadioStandsOnTheBrushItsParentGives) {
  // The parent answers the colour questions with a white brush and orange text.
  Parent().colorBrush = CreateSolidBrush(kWhite);
  Parent().textColor = kOrange;
  Child(WC_BUTTONW, L"Centimeter", BS_RADIOBUTTON, 10, 10, 120, 20, 1020);
  host_.Pump();
  // Right of the text, still inside the control: the parent's white, not the window's colour.
  EXPECT_EQ(Pixel(126, 12), kWhite);
  // (200,12) is past the control's right edge at 130, so it shows the parent's own background.
  EXPECT_EQ(Pixel(200, 12), kParentBackground);
  // The orange text is anti-aliased, so near matches are counted.
  EXPECT_GT(CountNear(RECT{26, 10, 130, 30}, kOrange, 40), 5);
}

TEST_F(ButtonTest, OwnerDrawnButtonAsksItsParentToDrawEachState) {
  HWND button = Child(WC_BUTTONW, L"", BS_PUSHBUTTON, 10, 10, 80, 30, 9);
  // What a subclassing owner does: add BS_OWNERDRAW to the style.
  SetWindowLongW(button, GWL_STYLE,
                 GetWindowLongW(button, GWL_STYLE) | static_cast<LONG>(BS_OWNERDRAW));
  // Repainting makes the button ask for owner drawing with the new style.
  InvalidateRect(button, nullptr, TRUE);
  host_.Pump();
  ASSERT_FALSE(Parent().drawItemStates.empty());
  EXPECT_EQ(Parent().drawItemStates.back() & ODS_SELECTED, 0u);
  host_.MouseDown(top_, 20, 20);
  host_.Pump();
  // Pressing selects the button and gives it the focus, and both show in the owner-draw state.
  EXPECT_NE(Parent().drawItemStates.back() & ODS_SELECTED, 0u);
  EXPECT_NE(Parent().drawItemStates.back() & ODS_FOCUS, 0u);
  host_.MouseUp(top_, 20, 20);
  host_.Pump();
  EXPECT_EQ(Commands(9, BN_CLICKED), 1);
}

using StaticTest = ControlsTest;

TEST_F(StaticTest, ClicksPassThroughUnlessNotifyIsSet) {
  HWND plain = Child(WC_STATICW, L"plain", SS_LEFT, 10, 10, 80, 20, 100);
  HWND notify = Child(WC_STATICW, L"notify", SS_LEFT | SS_NOTIFY, 10, 40, 80, 20, 101);
  // The plain static at y 10..30 lets the click through, so top_ itself gets WM_LBUTTONDOWN.
  host_.Click(top_, 20, 15);
  host_.Pump();
  EXPECT_EQ(Parent().clicks, 1);  // the window below got it
  EXPECT_TRUE(Parent().commands.empty());

  // The SS_NOTIFY static at y 40..60 takes the click and sends STN_CLICKED, so the parent's own
  // click count stays at 1.
  host_.Click(top_, 20, 45);
  host_.Pump();
  EXPECT_EQ(Parent().clicks, 1);
  EXPECT_EQ(Commands(101, STN_CLICKED), 1);

  // Taking the style away at run time makes it see-through again.
  SetWindowLongW(notify, GWL_STYLE,
                 GetWindowLongW(notify, GWL_STYLE) & ~static_cast<LONG>(SS_NOTIFY));
  host_.Click(top_, 20, 45);
  host_.Pump();
  EXPECT_EQ(Parent().clicks, 2);
  EXPECT_EQ(Commands(101, STN_CLICKED), 1);
  (void)plain;
}

TEST_F(StaticTest, TextIsDrawnWithTheParentsColoursAndAlignment) {
  Parent().colorBrush = CreateSolidBrush(kWhite);
  Parent().textColor = kOrange;
  Parent().transparent = true;
  struct Case {
    DWORD style;
  };
  const DWORD styles[] = {SS_LEFT, SS_CENTER, SS_RIGHT};
  std::vector<LONG> lefts;
  int y = 10;
  for (DWORD style : styles) {
    Child(WC_STATICW, L"Too Small", style, 10, y, 200, 24, 0);
    host_.Pump();
    const RECT area{10, y, 210, y + 24};
    // More than half of the 200x24 area (2400 pixels) must be white, so the parent's brush filled
    // the control.
    EXPECT_GT(CountColor(area, kWhite), 200 * 24 / 2);
    EXPECT_GT(CountNear(area, kOrange, 40), 10);
    // A value of 210 means no ink was found yet. Columns are scanned from the left, and the scan
    // stops at the first column that has any non-white pixel.
    LONG left = 210;
    for (int x = 10; x < 210 && left == 210; ++x) {
      for (int row = y; row < y + 24; ++row) {
        if (Pixel(x, row) != kWhite) {
          left = x;
          break;
        }
      }
    }
    lefts.push_back(left);
    // The rows are 30 apart and 24 tall, so the areas of the three statics do not overlap.
    y += 30;
  }
  ASSERT_EQ(lefts.size(), 3u);
  // Left-aligned text starts within 10 pixels of the control's edge, and each later alignment
  // starts at least 30 pixels further right.
  EXPECT_LT(lefts[0], 20);
  EXPECT_GT(lefts[1], lefts[0] + 30);
  EXPECT_GT(lefts[2], lefts[1] + 30);
}

TEST_F(StaticTest, AllFourClassesExistWithoutRegistration) {
  // The lower- and upper-case names check that class lookup ignores case. With a null instance,
  // the classes are found without this test registering them; a failing name is printed as an
  // address.
  for (LPCWSTR cls : {WC_BUTTONW, WC_STATICW, WC_EDITW, TOOLTIPS_CLASSW, L"button", L"STATIC"}) {
    WNDCLASSEXW wc;
    EXPECT_NE(GetClassInfoExW(nullptr, cls, &wc), 0) << static_cast<const void*>(cls);
  }
}

}  // namespace
}  // namespace quenmoor::win::testing
