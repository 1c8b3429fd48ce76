// CBmpBtn on the headless host: strip frames by state checked pixel by pixel against the decoded
// strip, the capture and its drag transitions, the click command, double clicks, the space bar,
// the hand cursor and the tooltip.
#include "ui/bmpbtn.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/system.h"
#include "res/resources.h"
#include "tests/ui_controls/controls_test_support.h"
#include "ui/atllabel.h"
#include "ui/program_resources.h"

namespace quenmoor::ui {
namespace {

using testing::ControlsTest;
using testing::kParentBackground;
using testing::Parent;

// Messages that reach the button's tooltip, recorded by subclassing it.
struct TipMessage {
  UINT msg;
  WPARAM wParam;
  MSG relayed;            // TTM_RELAYEVENT
  TOOLINFOW tool;         // TTM_ADDTOOLW
  std::wstring toolText;  // TTM_ADDTOOLW
};
std::vector<TipMessage> g_tip;
WNDPROC g_tipProc = nullptr;

LRESULT RecordingTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_USER) {
    TipMessage m{msg, wParam, {}, {}, {}};
    if (msg == TTM_RELAYEVENT && lParam != 0) m.relayed = *reinterpret_cast<const MSG*>(lParam);
    if (msg == TTM_ADDTOOLW && lParam != 0) {
      m.tool = *reinterpret_cast<const TOOLINFOW*>(lParam);
      if (m.tool.lpszText != nullptr) m.toolText = m.tool.lpszText;
    }
    g_tip.push_back(m);
  }
  return CallWindowProcW(g_tipProc, hwnd, msg, wParam, lParam);
}

class BmpBtnTest : public ControlsTest {
 protected:
  static constexpr int kX = 50;
  static constexpr int kY = 40;

  void SetUp() override {
    ControlsTest::SetUp();
    RegisterProgramResources();
    g_tip.clear();
  }

  // The main dialog's setup of a picture button, on a push button of the given client size.
  HWND MakeButton(CBmpBtn& button, int resource, int frameWidth, int frameHeight, int width,
                  int height, const wchar_t* tip = L"Analyze your photo!", int id = 1) {
    HWND hwnd = testing::CreateControl(L"Button", top_, L"", BS_PUSHBUTTON | WS_TABSTOP, kX, kY,
                                       width, height, id);
    EXPECT_NE(hwnd, nullptr);
    button.SetStyleFlags(1, 0);
    button.SetFrameSize(frameWidth, frameHeight);
    EXPECT_TRUE(button.LoadStrip(resource));
    EXPECT_TRUE(button.SetTipText(tip));
    EXPECT_TRUE(button.AttachToControl(hwnd));
    width_ = width;
    height_ = height;
    frameWidth_ = frameWidth;
    strip_ = &button.m_strip;
    return hwnd;
  }

  void RecordTip(CBmpBtn& button) {
    ASSERT_TRUE(button.m_tip.IsWindow());
    g_tipProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        button.m_tip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingTipProc)));
    ASSERT_NE(g_tipProc, nullptr);
  }

  // The decoded strip's pixel, read straight from its store (every strip pixel is opaque).
  COLORREF StripPixel(int x, int y) const {
    const std::uint32_t p =
        strip_->Store().At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
  }

  // Client pixels that do not show strip pixel (frame × frame width + x, y).
  int MismatchesWithFrame(int frame) const {
    int bad = 0;
    const int stripHeight = static_cast<int>(strip_->PixelHeight());
    for (int y = 0; y < height_ && y < stripHeight; ++y) {
      for (int x = 0; x < width_; ++x) {
        bad += At(kX + x, kY + y) != StripPixel(frame * frameWidth_ + x, y) ? 1 : 0;
      }
    }
    return bad;
  }

  // The frame on screen: 0, 1 or 3, or -1 when none of them matches.
  int ShownFrame() const {
    for (const int k : {0, 1, 3}) {
      if (MismatchesWithFrame(k) == 0) return k;
    }
    return -1;
  }

  int Commands() const {
    int n = 0;
    for (const auto& r : Parent().received) n += r.msg == WM_COMMAND ? 1 : 0;
    return n;
  }

  // Client coordinates of the button inside the parent.
  int Inside() const { return kX + width_ / 2; }

  const imaging::CxImage* strip_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int frameWidth_ = 0;
};

TEST_F(BmpBtnTest, TheThreeStripsLoadFromTheEmbeddedResources) {
  struct Case {
    int id;
    std::uint32_t width;
    std::uint32_t height;
  };
  for (const Case c : {Case{220, 530, 120}, Case{222, 1000, 35}, Case{223, 540, 48}}) {
    SCOPED_TRACE(c.id);
    CBmpBtn button;
    ASSERT_TRUE(button.LoadStrip(c.id));
    EXPECT_NE(button.m_stripResource, nullptr);
    EXPECT_EQ(button.m_strip.PixelWidth(), c.width);
    EXPECT_EQ(button.m_strip.PixelHeight(), c.height);
  }
  CBmpBtn missing;
  EXPECT_FALSE(missing.LoadStrip(221));
  EXPECT_FALSE(missing.m_strip.IsValid());
}

// On a screen of twice the density the strip comes from its render at twice the size: the same
// size in the window's pixels, and the artwork of every frame in the same place.
TEST_F(BmpBtnTest, AtScale2TheStripIsTheDenseRenderInTheSamePlaces) {
  struct Case {
    int id, frameWidth;
  } cases[] = {{res::kAnalyzeStripId, 130}, {res::kWebStripId, 250}, {res::kLogoStripId, 135}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CBmpBtn normal, dense;
    normal.SetFrameSize(c.frameWidth, 0);
    dense.SetFrameSize(c.frameWidth, 0);
    host_.scale = 1;
    ASSERT_TRUE(normal.LoadStrip(c.id));
    host_.scale = 2;
    ASSERT_TRUE(dense.LoadStrip(c.id));
    host_.scale = 1;
    EXPECT_EQ(normal.m_strip.ArtDensity(), 1);
    EXPECT_EQ(dense.m_strip.ArtDensity(), 2);
    EXPECT_EQ(dense.m_strip.PixelWidth(), normal.m_strip.PixelWidth());
    EXPECT_EQ(dense.m_strip.PixelHeight(), normal.m_strip.PixelHeight());
    EXPECT_EQ(static_cast<int>(dense.m_strip.Store().Width()),
              2 * static_cast<int>(normal.m_strip.Store().Width()));
    for (int frame = 0; frame < 4; ++frame) {
      const RECT a = normal.ArtBounds(frame), b = dense.ArtBounds(frame);
      EXPECT_LE(std::abs(a.left - b.left), 1) << frame;
      EXPECT_LE(std::abs(a.top - b.top), 1) << frame;
      EXPECT_LE(std::abs(a.right - b.right), 1) << frame;
      EXPECT_LE(std::abs(a.bottom - b.bottom), 1) << frame;
    }
  }
}

// The analyse button through a whole visit of the pointer: normal, over, pressed, over, normal.
TEST_F(BmpBtnTest, FramesFollowTheState) {
  CBmpBtn button;
  HWND hwnd = MakeButton(button, res::kAnalyzeStripId, 130, 120, 130, 120);
  Show();
  // The frames really differ, so that a wrong one shows.
  ASSERT_NE(StripPixel(65, 100), StripPixel(130 + 65, 100));
  ASSERT_GT(MismatchesWithFrame(1), 0);
  ASSERT_GT(MismatchesWithFrame(3), 0);

  EXPECT_EQ(ShownFrame(), 0);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & 0x0B, 0x0B);  // owner-drawn now
  Snapshot("button_analyze_normal");

  host_.MouseMove(top_, Inside(), 60);
  host_.Pump();
  EXPECT_EQ(ShownFrame(), 3);
  EXPECT_EQ(host_.Cursor(), CursorShape::Hand);
  Snapshot("button_analyze_over");

  host_.MouseDown(top_, Inside(), 60);
  host_.Pump();
  EXPECT_EQ(ShownFrame(), 1);
  EXPECT_EQ(GetCapture(), hwnd);
  Snapshot("button_analyze_pressed");

  host_.MouseUp(top_, Inside(), 60);
  host_.Pump();
  EXPECT_EQ(Commands(), 1);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(ShownFrame(), 3);  // the pointer is still over it

  host_.MouseMove(top_, 300, 220);  // onto the parent
  host_.Pump();
  EXPECT_EQ(ShownFrame(), 0);
  EXPECT_EQ(button.m_mouseOver, 0u);
}

TEST_F(BmpBtnTest, ClickSendsTheCommandWhileStillPressedAndCaptured) {
  CBmpBtn button;
  HWND hwnd = MakeButton(button, res::kAnalyzeStripId, 130, 120, 130, 120);
  Show();
  bool captured = false;
  int frame = -1;
  Parent().onCommand = [&](WPARAM, LPARAM) {
    captured = GetCapture() == hwnd;
    frame = ShownFrame();
  };
  host_.Click(top_, Inside(), 60);
  host_.Pump();
  ASSERT_EQ(Commands(), 1);
  const testing::Received& r = Parent().received[0];
  EXPECT_EQ(r.wParam, MAKEWPARAM(1, BN_CLICKED));
  EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(hwnd));
  EXPECT_TRUE(captured);
  EXPECT_EQ(frame, 1);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(button.m_pressed, 0u);
}

// Dragging out of the pressed button lets it go; coming back presses it again.
TEST_F(BmpBtnTest, DraggingOutAndBackIn) {
  struct Case {
    const char* name;
    bool comeBack;
    int commands;
  };
  for (const Case c : {Case{"released outside", false, 0}, Case{"back inside", true, 1}}) {
    SCOPED_TRACE(c.name);
    CBmpBtn button;
    HWND hwnd = MakeButton(button, res::kAnalyzeStripId, 130, 120, 130, 120);
    Show();
    Parent().received.clear();
    // One event per pump: the host resolves the target of each event when it arrives.
    host_.MouseMove(top_, Inside(), 60);
    host_.Pump();
    host_.MouseDown(top_, Inside(), 60);
    host_.Pump();
    host_.MouseMove(top_, 300, 60);  // outside, still captured
    host_.Pump();
    EXPECT_EQ(GetCapture(), hwnd);
    EXPECT_EQ(button.m_pressed, 0u);
    const int outside = ShownFrame();
    EXPECT_TRUE(outside == 3 || outside == 0) << outside;
    if (c.comeBack) {
      host_.MouseMove(top_, Inside(), 100);
      host_.Pump();
      EXPECT_EQ(ShownFrame(), 1);
      host_.MouseUp(top_, Inside(), 100);
      host_.Pump();
      EXPECT_EQ(ShownFrame(), 3);
    } else {
      host_.MouseUp(top_, 300, 60);
      host_.Pump();
      host_.MouseMove(top_, 310, 60);
      host_.Pump();
      EXPECT_EQ(ShownFrame(), 0);  // the pointer has left
    }
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(hwnd);
    host_.Pump();
  }
}

TEST_F(BmpBtnTest, DoubleClickSendsTwoCommands) {
  CBmpBtn button;
  HWND hwnd = MakeButton(button, res::kAnalyzeStripId, 130, 120, 130, 120);
  Show();
  host_.Click(top_, Inside(), 60);
  host_.Click(top_, Inside(), 60);
  host_.Pump();
  EXPECT_EQ(Commands(), 2);

  // The same when the second press arrives as WM_LBUTTONDBLCLK.
  Parent().received.clear();
  const LPARAM at = MakePointLParam(10, 10);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at), 0);
  EXPECT_EQ(GetCapture(), hwnd);
  EXPECT_EQ(ShownFrame(), 1);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(Commands(), 2);
  EXPECT_EQ(GetCapture(), nullptr);
}

// Space works as on a push button: down shows the pressed frame, up clicks; Esc or the focus
// going elsewhere in between lets go without a click.
TEST_F(BmpBtnTest, SpaceClicksOnReleaseAndEscOrFocusLossCancels) {
  CBmpBtn button;
  HWND hwnd = MakeButton(button, res::kAnalyzeStripId, 130, 120, 130, 120);
  Show();
  SetFocus(hwnd);
  host_.KeyDown(top_, VK_SPACE);
  host_.Pump();
  EXPECT_EQ(ShownFrame(), 1);
  EXPECT_EQ(Commands(), 0);
  host_.KeyDown(top_, VK_SPACE);  // the key repeats: still one click
  host_.KeyUp(top_, VK_SPACE);
  host_.Pump();
  EXPECT_EQ(Commands(), 1);
  EXPECT_EQ(ShownFrame(), 0);

  const MSG escape{hwnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, POINT{0, 0}};
  EXPECT_EQ(SendMessageW(hwnd, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)) &
                DLGC_WANTMESSAGE,
            0)
      << "Esc is the dialog's while Space is not held";
  struct Cancel {
    const char* name;
    std::function<void()> act;
  } cancels[] = {
      {"Esc",
       [&] {
         EXPECT_NE(SendMessageW(hwnd, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)) &
                       DLGC_WANTMESSAGE,
                   0);
         host_.Key(top_, VK_ESCAPE);
       }},
      {"focus elsewhere", [&] { SetFocus(top_); }},
  };
  for (const Cancel& c : cancels) {
    SCOPED_TRACE(c.name);
    SetFocus(hwnd);
    host_.KeyDown(top_, VK_SPACE);
    host_.Pump();
    ASSERT_EQ(ShownFrame(), 1);
    c.act();
    host_.Pump();
    EXPECT_EQ(ShownFrame(), 0);
    host_.KeyUp(top_, VK_SPACE);
    host_.Pump();
    EXPECT_EQ(Commands(), 1);
  }
}

TEST_F(BmpBtnTest, LosingTheCaptureLetsThePressGo) {
  CBmpBtn button;
  HWND hwnd = MakeButton(button, res::kAnalyzeStripId, 130, 120, 130, 120);
  Show();
  host_.MouseDown(top_, Inside(), 60);
  host_.Pump();
  ASSERT_EQ(ShownFrame(), 1);
  SetCapture(top_);
  EXPECT_EQ(button.m_pressed, 0u);
  EXPECT_NE(ShownFrame(), 1);
  ReleaseCapture();
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MakePointLParam(10, 10));
  EXPECT_EQ(Commands(), 0);
}

// The web-address and logo strips: frame size from the dialog's table; the logo's four frames
// are the same picture, so it looks alike in every state but still has the hand and its tip.
TEST_F(BmpBtnTest, WebAndLogoStrips) {
  struct Case {
    const char* name;
    int id;
    int frameWidth;
    int frameHeight;
    bool framesDiffer;
  };
  const Case cases[] = {{"web", res::kWebStripId, 250, 35, true},
                        {"logo", res::kLogoStripId, 135, 48, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBmpBtn button;
    HWND hwnd = MakeButton(button, c.id, c.frameWidth, c.frameHeight, c.frameWidth, c.frameHeight,
                           L"www.example.com", 2);
    Show();
    EXPECT_EQ(MismatchesWithFrame(0), 0);
    EXPECT_EQ(MismatchesWithFrame(3) > 0, c.framesDiffer);
    host_.MouseMove(top_, Inside(), kY + 10);
    host_.Pump();
    EXPECT_EQ(MismatchesWithFrame(3), 0);
    EXPECT_EQ(button.m_mouseOver, 1u);
    EXPECT_EQ(host_.Cursor(), CursorShape::Hand);
    Snapshot(std::string("button_") + c.name + "_over");
    host_.MouseDown(top_, Inside(), kY + 10);
    host_.Pump();
    EXPECT_EQ(MismatchesWithFrame(1), 0);
    host_.MouseUp(top_, Inside(), kY + 10);
    host_.Pump();
    host_.MouseMove(top_, 390, 250);
    host_.Pump();
    EXPECT_EQ(MismatchesWithFrame(0), 0);
    EXPECT_TRUE(button.m_tip.IsWindow());
    DestroyWindow(hwnd);
    host_.Pump();
  }
}

// Only the strip is drawn: a client wider than a frame shows the next columns of the strip (the
// padding, for frame 3), and below a short strip the parent's pixels stay.
TEST_F(BmpBtnTest, NothingButTheStripIsDrawn) {
  CBmpBtn button;
  MakeButton(button, res::kAnalyzeStripId, 130, 120, 140, 150);
  Show();
  EXPECT_EQ(MismatchesWithFrame(0), 0);
  EXPECT_EQ(At(kX + 5, kY + 130), kParentBackground);
  EXPECT_EQ(At(kX + 139, kY + 149), kParentBackground);
  host_.MouseMove(top_, kX + 20, kY + 20);
  host_.Pump();
  EXPECT_EQ(MismatchesWithFrame(3), 0);
  // Columns 520..529 are the strip's white padding.
  EXPECT_EQ(At(kX + 135, kY + 60), RGB(255, 255, 255));
  EXPECT_EQ(At(kX + 5, kY + 140), kParentBackground);
  // WM_ERASEBKGND erases nothing.
  EXPECT_EQ(SendMessageW(button, WM_ERASEBKGND, 0, 0), 1);
}

TEST_F(BmpBtnTest, FailuresLeaveTheButtonUsable) {
  // No strip: nothing is drawn, the button still clicks.
  CBmpBtn button;
  HWND hwnd = testing::CreateControl(L"Button", top_, L"", BS_PUSHBUTTON, kX, kY, 100, 50, 3);
  button.SetStyleFlags(1, 0);
  button.SetFrameSize(100, 50);
  EXPECT_FALSE(button.LoadStrip(4242));
  EXPECT_TRUE(button.AttachToControl(hwnd));
  Show();
  EXPECT_EQ(At(kX, kY), kParentBackground);
  EXPECT_EQ(At(kX + 99, kY + 49), kParentBackground);
  host_.Click(top_, kX + 10, kY + 10);
  host_.Pump();
  EXPECT_EQ(Commands(), 1);

  // Attaching twice, or to something that is not a window, is refused.
  CBmpBtn other;
  EXPECT_FALSE(button.AttachToControl(hwnd));
  EXPECT_FALSE(other.AttachToControl(hwnd));
  EXPECT_FALSE(other.AttachToControl(nullptr));
  EXPECT_EQ(other.m_tip.m_hWnd, nullptr);
}

TEST_F(BmpBtnTest, WithoutAFrameSizeEveryStateShowsFrameZero) {
  CBmpBtn button;
  HWND hwnd = testing::CreateControl(L"Button", top_, L"", BS_PUSHBUTTON, kX, kY, 130, 120, 1);
  button.SetStyleFlags(1, 0);
  ASSERT_TRUE(button.LoadStrip(res::kAnalyzeStripId));
  ASSERT_TRUE(button.AttachToControl(hwnd));
  strip_ = &button.m_strip;
  width_ = 130;
  height_ = 120;
  frameWidth_ = 130;
  Show();
  EXPECT_EQ(ShownFrame(), 0);
  host_.MouseMove(top_, kX + 10, kY + 10);
  host_.MouseDown(top_, kX + 10, kY + 10);
  host_.Pump();
  EXPECT_EQ(button.m_pressed, 1u);
  EXPECT_EQ(ShownFrame(), 0);
}

TEST_F(BmpBtnTest, HoverNeedsHoverMode) {
  CBmpBtn button;
  HWND hwnd = MakeButton(button, res::kAnalyzeStripId, 130, 120, 130, 120);
  button.SetStyleFlags(0, 0);
  Show();
  host_.MouseMove(top_, Inside(), 60);
  host_.Pump();
  EXPECT_EQ(button.m_mouseOver, 0u);
  EXPECT_EQ(ShownFrame(), 0);
  EXPECT_EQ(host_.Cursor(), CursorShape::Hand);  // the hand shows in any mode
  EXPECT_EQ(GetCapture(), nullptr);
  (void)hwnd;
}

TEST(BmpBtnStyleFlags, MaskChoosesTheBitsThatChange) {
  struct Case {
    DWORD before;
    DWORD style;
    DWORD mask;
    DWORD after;
  };
  const Case cases[] = {{0x00, 0x01, 0x00, 0x01},
                        {0xF0, 0x01, 0x00, 0x01},
                        {0xF0, 0x01, 0x01, 0xF1},
                        {0xF1, 0x00, 0x01, 0xF0},
                        {0x0F, 0xF0, 0x30, 0x3F}};
  for (const Case& c : cases) {
    CBmpBtn button;
    button.SetStyleFlags(c.before, 0);
    EXPECT_EQ(button.SetStyleFlags(c.style, c.mask), c.before);
    EXPECT_EQ(button.m_dwExtendedStyle, c.after);
  }
}

// The dialog sets the text before attaching: the tool is registered when the tooltip is made.
TEST_F(BmpBtnTest, TipTextSetBeforeAttachingIsRegisteredWithTheTooltip) {
  struct Case {
    const wchar_t* tip;
    LRESULT tools;
  };
  for (const Case c : {Case{L"Analyze your photo!", 1}, Case{nullptr, 0}}) {
    SCOPED_TRACE(c.tools);
    CBmpBtn button;
    HWND hwnd = MakeButton(button, res::kAnalyzeStripId, 130, 120, 130, 120, c.tip);
    ASSERT_TRUE(button.m_tip.IsWindow());
    EXPECT_EQ(SendMessageW(button.m_tip, TTM_GETTOOLCOUNT, 0, 0), c.tools);
    DestroyWindow(hwnd);
  }
}

TEST_F(BmpBtnTest, TooltipIsMadeOnAttachAndFedWithTheMouse) {
  CBmpBtn button;
  HWND hwnd = MakeButton(button, res::kAnalyzeStripId, 130, 120, 130, 120);
  wchar_t cls[32] = {};
  GetClassNameW(button.m_tip, cls, 32);
  EXPECT_EQ(std::wstring(cls), L"tooltips_class32");
  EXPECT_STREQ(button.GetTipText(), L"Analyze your photo!");
  RecordTip(button);
  Show();

  host_.MouseMove(top_, Inside(), 60);
  host_.MouseDown(top_, Inside(), 60);
  host_.MouseUp(top_, Inside(), 60);
  host_.Pump();
  std::vector<UINT> relayed;
  for (const TipMessage& m : g_tip) {
    if (m.msg != TTM_RELAYEVENT) continue;
    EXPECT_EQ(m.relayed.hwnd, hwnd);
    relayed.push_back(m.relayed.message);
  }
  EXPECT_EQ(relayed, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));

  // A new text registers the tool again: the button's parent owns it, the button is its id.
  g_tip.clear();
  ASSERT_TRUE(button.SetTipText(L"www.example.com"));
  ASSERT_EQ(g_tip.size(), 2u);
  EXPECT_EQ(g_tip[0].msg, TTM_ACTIVATE);
  EXPECT_EQ(g_tip[0].wParam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(g_tip[1].msg, TTM_ADDTOOLW);
  EXPECT_EQ(g_tip[1].tool.uFlags, TTF_IDISHWND);
  EXPECT_EQ(g_tip[1].tool.hwnd, top_);
  EXPECT_EQ(g_tip[1].tool.uId, reinterpret_cast<UINT_PTR>(hwnd));
  EXPECT_EQ(g_tip[1].toolText, L"www.example.com");

  // Null switches it off.
  g_tip.clear();
  ASSERT_TRUE(button.SetTipText(nullptr));
  EXPECT_EQ(button.GetTipText(), nullptr);
  ASSERT_EQ(g_tip.size(), 1u);
  EXPECT_EQ(g_tip[0].msg, TTM_ACTIVATE);
  EXPECT_EQ(g_tip[0].wParam, static_cast<WPARAM>(FALSE));

  // The tooltip goes with the button.
  HWND tip = button.m_tip;
  DestroyWindow(hwnd);
  EXPECT_FALSE(IsWindow(tip));
  EXPECT_EQ(button.m_tip.m_hWnd, nullptr);
}

}  // namespace
}  // namespace quenmoor::ui

namespace quenmoor::ui {
namespace {

// Objects that end before their windows hand the windows back to their own procedures.
TEST_F(BmpBtnTest, ControlsOutlivingTheirObjectsGoBackToTheirOwnProcedures) {
  HWND hwnd = testing::CreateControl(L"Button", top_, L"", BS_PUSHBUTTON, kX, kY, 100, 50, 7);
  const LONG_PTR original = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
  {
    CBmpBtn button;
    ASSERT_TRUE(button.AttachToControl(hwnd));
    EXPECT_NE(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), original);
  }
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), original);
  Show();
  host_.Click(top_, kX + 10, kY + 10);
  host_.Pump();
  EXPECT_EQ(Commands(), 1);  // the standard button's own click

  HWND label = testing::CreateControl(L"Static", top_, L"x", SS_LEFT, 0, 200, 50, 20, 8);
  const LONG_PTR staticProc = GetWindowLongPtrW(label, GWLP_WNDPROC);
  {
    CLabel object;
    ASSERT_TRUE(object.AttachToControl(label));
  }
  EXPECT_EQ(GetWindowLongPtrW(label, GWLP_WNDPROC), staticProc);
}

}  // namespace
}  // namespace quenmoor::ui
