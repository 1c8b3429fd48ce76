// The tooltip control: delays driven by the host's clock, subclassed and relayed tools,
// activation, sizing to the text and the popup's pixels.
#include "controls_test_support.h"

namespace quenmoor::win::testing {
namespace {

class TooltipTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // Fixture whose clock is scripted before any tooltip exists, so the delays below pass only
    // through Wait and can be checked to the millisecond; every test hovers the read-only field at
    // 50,50 (100 x 20) or the push button at 200,50 (80 x 30).
    host_.ScriptClock();
    field_ = Child(WC_EDITW, L"4:3", ES_READONLY | ES_AUTOHSCROLL, 50, 50, 100, 20, 1010);
    button_ = Child(WC_BUTTONW, L"Go", BS_PUSHBUTTON, 200, 50, 80, 30, 1);
  }

  // Each delay goes in the low word of the LPARAM, so it must fit in 16 bits; 0xFFFF is how -1
  // arrives, which later tests use to restore a default.
  HWND MakeTip(DWORD style, int initial = 2000, int autopop = 5000, int reshow = 2000) {
    HWND tip =
        CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, top_, nullptr, nullptr, nullptr);
    EXPECT_NE(tip, nullptr);
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 0);
    SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(static_cast<WORD>(initial), 0));
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(static_cast<WORD>(autopop), 0));
    SendMessageW(tip, TTM_SETDELAYTIME, TTDT_RESHOW, MAKELPARAM(static_cast<WORD>(reshow), 0));
    return tip;
  }

  // The tool is named by its window handle in uId, with top_ as hwnd; TTF_IDISHWND says so. With
  // TTF_SUBCLASS the tooltip sees the tool's mouse messages itself; without it, nothing shows
  // unless the owner relays them.
  BOOL AddTool(HWND tip, HWND tool, UINT flags, const wchar_t* text) {
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = flags;
    info.hwnd = top_;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = const_cast<LPWSTR>(text);
    return static_cast<BOOL>(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
  }

  // Lets time pass in steps, as a running loop would see it.
  void Wait(DWORD ms) {
    host_.AdvanceClock(ms);
    host_.Pump();
  }

  static bool Shown(HWND tip) { return IsWindowVisible(tip) != 0; }

  HWND field_ = nullptr;
  HWND button_ = nullptr;
};

constexpr const wchar_t* kAspect =
    L"The aspect ratio of a shape is \r\nthe ratio of its longer dimension to its shorter "
    L"dimension.\r\n common "
    L"aspect ratio are 1:1, 5:4, 4:3, 7:5, 3:2, 16:9.";

TEST_F(TooltipTest, SubclassedToolShowsAfterTheInitialDelayAndPopsAfterAutoPop) {
  HWND tip = MakeTip(TTS_BALLOON | TTS_NOPREFIX);
  ASSERT_TRUE(AddTool(tip, field_, TTF_IDISHWND | TTF_SUBCLASS, kAspect));
  // The host's own record of the window, checked as a popup owned by top_, not a child.
  const auto* presented = host_.Window(tip);
  ASSERT_NE(presented, nullptr);
  EXPECT_TRUE(presented->info.popup);
  EXPECT_EQ(presented->info.owner, top_);

  host_.MouseMove(top_, 60, 55);
  host_.Pump();
  // With the 2000 ms initial delay: hidden at 1990, shown by 2010.
  Wait(1990);
  EXPECT_FALSE(Shown(tip));
  Wait(20);
  ASSERT_TRUE(Shown(tip));
  EXPECT_TRUE(host_.Window(tip)->visible);
  // Near the pointer, below it, on the screen.
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_GE(r.top, 55);
  EXPECT_LT(r.top, 80);
  EXPECT_LE(r.left, 60);
  EXPECT_GT(r.right, 60);
  // Three lines, none wrapped: wider than the screen's narrowest idea of a tip.
  EXPECT_GT(r.right - r.left, 250);

  // The tip appeared after 2000 ms, so the 5000 ms autopop falls after 7000 ms: still shown at
  // 7000, gone by 7020.
  Wait(4990);
  EXPECT_TRUE(Shown(tip));
  Wait(20);
  EXPECT_FALSE(Shown(tip));
  // It stays away while the pointer rests on the same tool.
  host_.MouseMove(top_, 62, 56);
  host_.Pump();
  // 3000 ms is longer than the initial delay, so a restarted hover would have shown the tip again.
  Wait(3000);
  EXPECT_FALSE(Shown(tip));
}

TEST_F(TooltipTest, TipHidesWhenThePointerLeavesOrAButtonIsPressed) {
  // A 500 ms initial and 100 ms reshow delay, so Wait(600) shows the tip and Wait(150) covers a
  // hide.
  HWND tip = MakeTip(0, 500, 5000, 100);
  AddTool(tip, field_, TTF_IDISHWND | TTF_SUBCLASS, L"field");
  host_.MouseMove(top_, 60, 55);
  host_.Pump();
  Wait(600);
  ASSERT_TRUE(Shown(tip));
  host_.MouseMove(top_, 350, 250);  // the parent, no tool there
  host_.Pump();
  Wait(150);
  EXPECT_FALSE(Shown(tip));

  host_.MouseMove(top_, 60, 55);
  host_.Pump();
  Wait(600);
  ASSERT_TRUE(Shown(tip));
  host_.MouseDown(top_, 60, 55);
  host_.Pump();
  // No Wait here: a press hides the tip at once, and after the release 1000 ms on the same tool
  // does not bring it back.
  EXPECT_FALSE(Shown(tip));
  host_.MouseUp(top_, 60, 55);
  host_.Pump();
  Wait(1000);
  EXPECT_FALSE(Shown(tip));

  // TTM_POP takes a shown tip away at once.
  host_.MouseMove(top_, 350, 250);
  host_.Pump();
  Wait(150);
  host_.MouseMove(top_, 60, 55);
  host_.Pump();
  Wait(600);
  ASSERT_TRUE(Shown(tip));
  SendMessageW(tip, TTM_POP, 0, 0);
  EXPECT_FALSE(Shown(tip));
}

TEST_F(TooltipTest, AutomaticDelaySetsAllThreeFromOneValue) {
  HWND tip = MakeTip(0);
  // One value of 500 sets initial to 500, autopop to ten times it (5000) and reshow to a fifth
  // (100).
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(500, 0));
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 5000);
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 100);
  // -1 puts one delay back to its default, from the double-click time.
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(0xFFFF, 0));
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0),
            static_cast<LRESULT>(GetDoubleClickTime()));
}

TEST_F(TooltipTest, RelayedToolShowsOnlyWhatItsOwnerRelays) {
  HWND tip = MakeTip(0, 500, 5000, 100);
  // Added without TTF_SUBCLASS, so the hover below goes unseen and nothing shows after 1000 ms.
  AddTool(tip, button_, TTF_IDISHWND, L"Analyze your photo!");
  host_.MouseMove(top_, 220, 60);
  host_.Pump();
  Wait(1000);
  EXPECT_FALSE(Shown(tip));
  // What a button that relays does: hand its mouse message over, with no time and no point.
  MSG relayed{button_, WM_MOUSEMOVE, 0, MakePointLParam(20, 10), 0, POINT{0, 0}};
  SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
  // The 500 ms initial delay counts from the relay: hidden at 400, shown by 600.
  Wait(400);
  EXPECT_FALSE(Shown(tip));
  Wait(200);
  EXPECT_TRUE(Shown(tip));
}

TEST_F(TooltipTest, InactiveTooltipShowsNothingUntilActivated) {
  HWND tip = MakeTip(0, 500);
  AddTool(tip, field_, TTF_IDISHWND | TTF_SUBCLASS, L"field");
  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  host_.MouseMove(top_, 60, 55);
  host_.Pump();
  Wait(2000);
  EXPECT_FALSE(Shown(tip));
  SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
  // A one-pixel move after activation starts a new hover; the earlier one was ignored while
  // inactive.
  host_.MouseMove(top_, 61, 55);
  host_.Pump();
  Wait(600);
  EXPECT_TRUE(Shown(tip));
  // Deactivating takes a shown tip away.
  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  EXPECT_FALSE(Shown(tip));
}

TEST_F(TooltipTest, MovingToAnotherToolSoonShowsItAfterTheReshowDelay) {
  HWND tip = MakeTip(0, 1000, 5000, 200);
  AddTool(tip, field_, TTF_IDISHWND | TTF_SUBCLASS, L"field");
  AddTool(tip, button_, TTF_IDISHWND | TTF_SUBCLASS, L"button");
  host_.MouseMove(top_, 60, 55);
  host_.Pump();
  Wait(1100);
  ASSERT_TRUE(Shown(tip));
  host_.MouseMove(top_, 220, 60);
  host_.Pump();
  // Leaving a shown tool hides it at once; the button's tip is back by 250 ms, well before the
  // 1000 ms initial delay, so the 200 ms reshow delay was used.
  EXPECT_FALSE(Shown(tip));
  Wait(250);
  EXPECT_TRUE(Shown(tip));
  TOOLINFOW current{};
  current.cbSize = sizeof current;
  ASSERT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&current)));
  EXPECT_EQ(current.uId, reinterpret_cast<UINT_PTR>(button_));
}

TEST_F(TooltipTest, LineBreaksMakeATallerTipAndTheTextIsDrawn) {
  struct Case {
    const wchar_t* text;
  };
  const Case cases[] = {{L"One line"}, {L"One line\r\nand another\r\nand a third"}};
  std::vector<LONG> heights;
  for (const Case& c : cases) {
    HWND tip = MakeTip(0, 100);
    AddTool(tip, field_, TTF_IDISHWND | TTF_SUBCLASS, c.text);
    host_.MouseMove(top_, 60, 55);
    host_.Pump();
    Wait(150);
    ASSERT_TRUE(Shown(tip));
    RECT r;
    GetWindowRect(tip, &r);
    heights.push_back(r.bottom - r.top);
    // The info colours: a light ground with dark text on it.
    const RECT inside{2, 2, r.right - r.left - 2, r.bottom - r.top - 2};
    int ground = 0;
    int ink = 0;
    for (int y = inside.top; y < inside.bottom; ++y) {
      for (int x = inside.left; x < inside.right; ++x) {
        const COLORREF p = host_.Pixel(tip, x, y);
        ground += p == GetSysColor(COLOR_INFOBK) ? 1 : 0;
        // A pixel whose channels sum to under 200 counts as dark text.
        ink += (GetRValue(p) + GetGValue(p) + GetBValue(p)) < 200 ? 1 : 0;
      }
    }
    EXPECT_GT(ground, (inside.right - inside.left) * (inside.bottom - inside.top) / 2);
    EXPECT_GT(ink, 20);
    // Destroying the tip and moving away lets the next case start its own hover.
    DestroyWindow(tip);
    host_.MouseMove(top_, 350, 250);
    host_.Pump();
  }
  ASSERT_EQ(heights.size(), 2u);
  // Three lines must give more than twice the height of one.
  EXPECT_GT(heights[1], heights[0] * 2);
}

TEST_F(TooltipTest, BalloonIsRoundedWithAStemTowardsThePointer) {
  HWND tip = MakeTip(TTS_BALLOON, 100);
  AddTool(tip, field_, TTF_IDISHWND | TTF_SUBCLASS, L"Balloon text");
  host_.MouseMove(top_, 60, 55);
  host_.Pump();
  Wait(150);
  ASSERT_TRUE(Shown(tip));
  RECT r;
  GetWindowRect(tip, &r);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  cairo_surface_t* surface = HostSurface(tip);
  ASSERT_NE(surface, nullptr);
  // Flushed so that reading the surface's bytes directly sees everything drawn.
  cairo_surface_flush(surface);
  auto alpha = [&](int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // Byte 3 of each 4-byte pixel is taken as alpha.
    return row[x * 4 + 3];
  };
  // See-through corners, the body in the info colour, the stem's tip at the pointer's column.
  EXPECT_EQ(alpha(0, h - 1), 0);
  EXPECT_EQ(alpha(w - 1, h - 1), 0);
  EXPECT_EQ(host_.Pixel(tip, w / 2, h - 4), GetSysColor(COLOR_INFOBK));
  const int pointerX = 60 - r.left;
  ASSERT_GE(pointerX, 0);
  ASSERT_LT(pointerX + 1, w);
  // Row 3 is opaque just right of the pointer's column, where the stem rises, while row 2 thirty
  // pixels further right is see-through, above the body.
  EXPECT_NE(alpha(pointerX + 1, 3), 0);
  EXPECT_EQ(alpha(std::min(w - 1, pointerX + 30), 2), 0);
}

TEST_F(TooltipTest, ToolsComeAndGoAndTheSubclassIsUndone) {
  const LONG_PTR original = GetWindowLongPtrW(field_, GWLP_WNDPROC);
  HWND tip = MakeTip(0, 100);
  AddTool(tip, field_, TTF_IDISHWND | TTF_SUBCLASS, L"one");
  // Subclassing swaps the field's window procedure.
  EXPECT_NE(GetWindowLongPtrW(field_, GWLP_WNDPROC), original);
  AddTool(tip, button_, TTF_IDISHWND, L"two");
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = top_;
  info.uId = reinterpret_cast<UINT_PTR>(field_);
  SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  // Deleting the tool by the same hwnd and uId puts the original procedure back, and the button,
  // never subclassed, stays as a tool.
  EXPECT_EQ(GetWindowLongPtrW(field_, GWLP_WNDPROC), original);
  // The field still works as a field.
  SetWindowTextW(field_, L"16:9");
  EXPECT_EQ(Text(field_), L"16:9");

  // A tooltip destroyed before its tool window, and a tool window destroyed before its
  // tooltip, both leave everything usable.
  AddTool(tip, field_, TTF_IDISHWND | TTF_SUBCLASS, L"again");
  // Destroying the tooltip also undoes the subclass it still held on the field.
  DestroyWindow(tip);
  EXPECT_EQ(GetWindowLongPtrW(field_, GWLP_WNDPROC), original);
  HWND tip2 = MakeTip(0, 100);
  AddTool(tip2, field_, TTF_IDISHWND | TTF_SUBCLASS, L"again");
  host_.MouseMove(top_, 60, 55);
  host_.Pump();
  DestroyWindow(field_);
  // The field is destroyed with the hover already started; 500 ms is beyond the 100 ms initial
  // delay, so only the lost tool keeps the tip hidden.
  Wait(500);
  EXPECT_FALSE(Shown(tip2));
  DestroyWindow(tip2);
}

}  // namespace
}  // namespace quenmoor::win::testing
