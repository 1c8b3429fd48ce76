// The paint cycle on the headless host: invalidation only marks, painting goes parent first,
// children clip as WS_CLIPCHILDREN and WS_CLIPSIBLINGS say, pixels land on the window's surface.
#include <gtest/gtest.h>

#include "tests/win/win_test_support.h"

namespace quenmoor::win {
namespace {

using testing::Log;
using testing::RegisterTestClass;
using testing::SysBrush;

constexpr COLORREF kRed = RGB(255, 0, 0);

// Fills its whole client area red in WM_PAINT and reports what BeginPaint said.
PAINTSTRUCT g_lastPaint{};
// Logs WM_PAINT before calling BeginPaint, so its paint appears in the log ahead of the
// WM_ERASEBKGND that BeginPaint sends. The fill covers the whole client area, so the update region
// and any clipping decide which pixels actually change. g_lastPaint keeps a copy of the
// PAINTSTRUCT for the test to read afterwards.
LRESULT RedPainter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    Log().push_back({hwnd, msg, wParam, lParam});
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    g_lastPaint = ps;
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &rc, red);
    EndPaint(hwnd, &ps);
    DeleteObject(red);
    return 0;
  }
  return testing::RecordingProc(hwnd, msg, wParam, lParam);
}

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument is the class background brush that the default WM_ERASEBKGND fills with.
    // NoBrush has none, so its erase stays due for the painter.
    RegisterTestClass(L"WhitePlain", testing::RecordingProc, 0, SysBrush(COLOR_WINDOW));
    RegisterTestClass(L"BluePlain", testing::RecordingProc, 0, SysBrush(COLOR_HIGHLIGHT));
    RegisterTestClass(L"NoBrush", testing::RecordingProc, 0, nullptr);
    RegisterTestClass(L"RedPainter", RedPainter, 0, SysBrush(COLOR_WINDOW));
    Log().clear();
  }
  // Tests that destroy their window themselves set top_ to null, so the window is not destroyed
  // twice.
  void TearDown() override {
    if (top_ != nullptr) DestroyWindow(top_);
  }
  // Remembers the window in top_ for TearDown. The popup starts hidden unless extraStyle says
  // otherwise, and the tests show it themselves.
  HWND Top(LPCWSTR cls, DWORD extraStyle = 0) {
    top_ = CreateWindowExW(0, cls, L"", WS_POPUP | extraStyle, 0, 0, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
    return top_;
  }
  HWND Child(HWND parent, LPCWSTR cls, int x, int y, int w, int h, DWORD style = 0) {
    return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                           nullptr, nullptr);
  }
  // Paint and erase messages in the order they came, as "P" and "E" with the window's index.
  std::vector<std::pair<HWND, UINT>> PaintLog() const {
    // Only these two messages are kept, so focus, size and other logged messages do not disturb
    // the expected sequences.
    std::vector<std::pair<HWND, UINT>> out;
    for (const auto& e : Log()) {
      if (e.msg == WM_PAINT || e.msg == WM_ERASEBKGND) out.emplace_back(e.hwnd, e.msg);
    }
    return out;
  }
  host::HeadlessHost host_;
  HWND top_ = nullptr;
};

TEST_F(PaintTest, InvalidationOnlyMarksAndThePaintPassGoesParentFirst) {
  HWND top = Top(L"WhitePlain");
  HWND a = Child(top, L"BluePlain", 10, 10, 50, 50);
  HWND b = Child(top, L"BluePlain", 100, 10, 50, 50);
  ShowWindow(top, SW_SHOW);
  host_.Pump();
  Log().clear();

  // Erase is requested, and without WS_CLIPCHILDREN the invalidation reaches both children as
  // well.
  ASSERT_TRUE(InvalidateRect(top, nullptr, TRUE));
  EXPECT_TRUE(Log().empty());  // nothing is painted yet
  RECT update;
  EXPECT_TRUE(GetUpdateRect(top, &update, FALSE));
  EXPECT_TRUE(GetUpdateRect(a, &update, FALSE));  // the parent does not clip its children
  host_.Pump();
  using P = std::pair<HWND, UINT>;
  // RecordingProc logs WM_PAINT on arrival, and the default handling then sends WM_ERASEBKGND, so
  // each paint precedes its erase. The parent goes first, then the children in creation order.
  EXPECT_EQ(PaintLog(), (std::vector<P>{{top, WM_PAINT},
                                        {top, WM_ERASEBKGND},
                                        {a, WM_PAINT},
                                        {a, WM_ERASEBKGND},
                                        {b, WM_PAINT},
                                        {b, WM_ERASEBKGND}}));
  // The pass validated everything, so no update region is left.
  EXPECT_FALSE(GetUpdateRect(top, &update, FALSE));

  // A parent with WS_CLIPCHILDREN invalidates only itself.
  SetWindowLongW(top, GWL_STYLE,
                 GetWindowLongW(top, GWL_STYLE) | static_cast<LONG>(WS_CLIPCHILDREN));
  Log().clear();
  InvalidateRect(top, nullptr, FALSE);
  host_.Pump();
  EXPECT_EQ(PaintLog(), (std::vector<P>{{top, WM_PAINT}}));
}

TEST_F(PaintTest, PostedMessagesComeBeforePaintAndUpdateWindowPaintsAtOnce) {
  HWND top = Top(L"WhitePlain");
  ShowWindow(top, SW_SHOW);
  host_.Pump();
  Log().clear();
  InvalidateRect(top, nullptr, TRUE);
  PostMessageW(top, WM_USER, 0, 0);
  MSG msg;
  // The invalidation came first, but WM_PAINT is produced only when nothing posted is waiting, so
  // WM_USER comes out first.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, top);

  // UpdateWindow sends WM_PAINT before it returns; nothing is left for the queue.
  EXPECT_TRUE(UpdateWindow(top));
  // Taking WM_PAINT out with PeekMessageW did not validate the window. UpdateWindow still finds
  // the region and paints it: one WM_PAINT and one WM_ERASEBKGND.
  ASSERT_EQ(PaintLog().size(), 2u);
  // After UpdateWindow the window is valid, so no WM_PAINT is generated.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  Log().clear();
  // RDW_UPDATENOW also paints before returning, giving the same two entries.
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(PaintLog().size(), 2u);
}

TEST_F(PaintTest, BeginPaintReportsTheUpdateRectangleAndWhetherEraseIsStillDue) {
  HWND top = Top(L"RedPainter");
  ShowWindow(top, SW_SHOW);
  host_.Pump();
  RECT rc{20, 10, 60, 30};
  // Only the rectangle from (20,10) to (60,30) is invalid. rcPaint must equal it, and the host
  // must present just that rectangle.
  InvalidateRect(top, &rc, TRUE);
  UpdateWindow(top);
  EXPECT_TRUE(EqualRect(&g_lastPaint.rcPaint, &rc));
  EXPECT_FALSE(g_lastPaint.fErase);  // the class brush erased it
  // presents counts how often the host pushed pixels to the window's surface.
  EXPECT_GT(host_.Window(top)->presents, 0);
  EXPECT_TRUE(EqualRect(&host_.Window(top)->lastPresented, &rc));
  DestroyWindow(top);

  // A class without a background brush leaves the erase to the painter.
  top = Top(L"NoBrush");
  ShowWindow(top, SW_SHOW);
  InvalidateRect(top, nullptr, TRUE);
  // The procedure is swapped before any pump, so the first WM_PAINT already goes to RedPainter
  // while the class still has no brush.
  SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RedPainter));
  UpdateWindow(top);
  EXPECT_TRUE(g_lastPaint.fErase);
}

TEST_F(PaintTest, ClassBrushesErasePixelsAndChildrenPaintOverTheirParent) {
  HWND top = Top(L"WhitePlain");
  Child(top, L"BluePlain", 10, 10, 50, 40);
  ShowWindow(top, SW_SHOW);
  host_.Pump();
  // The child covers x 10 to 59 and y 10 to 49 of the parent's client area. (59,49) is its last
  // pixel, and (60,50) belongs to the parent again.
  EXPECT_EQ(host_.Pixel(top, 5, 5), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(host_.Pixel(top, 10, 10), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(host_.Pixel(top, 59, 49), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(host_.Pixel(top, 60, 50), GetSysColor(COLOR_WINDOW));
}

TEST_F(PaintTest, AParentPaintsUnderItsChildrenUnlessItClipsThem) {
  for (bool clip : {false, true}) {
    SCOPED_TRACE(clip);
    HWND top = Top(L"RedPainter", clip ? WS_CLIPCHILDREN : 0);
    HWND child = Child(top, L"BluePlain", 10, 10, 50, 40);
    ShowWindow(top, SW_SHOW);
    host_.Pump();
    // In the first full pass the child painted after its parent, so its area is blue in both
    // cases.
    EXPECT_EQ(host_.Pixel(top, 20, 20), GetSysColor(COLOR_HIGHLIGHT));
    // The parent paints alone; whatever it draws under the child stays visible.
    InvalidateRect(top, nullptr, FALSE);
    // Validating the child keeps it from repainting, so the parent's red fill is all that changes.
    // Without WS_CLIPCHILDREN the fill covers the child at (20,20); with it the child's pixels are
    // clipped out and stay blue.
    ValidateRect(child, nullptr);
    host_.Pump();
    EXPECT_EQ(host_.Pixel(top, 5, 5), kRed);
    EXPECT_EQ(host_.Pixel(top, 20, 20), clip ? GetSysColor(COLOR_HIGHLIGHT) : kRed);
    DestroyWindow(top);
    // The window is already destroyed, and clearing top_ keeps TearDown from destroying it again.
    top_ = nullptr;
  }
}

// A child that paints at once while its parent still waits for a paint that covers it: the
// parent goes first, so the child stays on top instead of vanishing under the parent's erase.
TEST_F(PaintTest, UpdatingAChildPaintsItsWaitingParentFirst) {
  HWND top = Top(L"RedPainter");
  HWND child = Child(top, L"BluePlain", 10, 10, 50, 40);
  HWND other = Child(top, L"BluePlain", 100, 10, 50, 40);
  ShowWindow(top, SW_SHOW);
  host_.Pump();
  Log().clear();
  InvalidateRect(top, nullptr, TRUE);
  // The child's update would run while the parent is still invalid, so the host paints the parent
  // first and then the child. The parent's invalidation also reached the sibling other, which
  // paints last.
  RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  using P = std::pair<HWND, UINT>;
  EXPECT_EQ(PaintLog(), (std::vector<P>{{top, WM_PAINT},
                                        {top, WM_ERASEBKGND},
                                        {child, WM_PAINT},
                                        {child, WM_ERASEBKGND},
                                        {other, WM_PAINT},
                                        {other, WM_ERASEBKGND}}));
  host_.Pump();
  // The later pump finds nothing left, so the parent's red stays around the child and the child's
  // blue stays on top.
  EXPECT_EQ(host_.Pixel(top, 5, 5), kRed);
  EXPECT_EQ(host_.Pixel(top, 20, 20), GetSysColor(COLOR_HIGHLIGHT));

  // With WS_CLIPCHILDREN the parent cannot cover the child, and UpdateWindow paints the child
  // alone.
  SetWindowLongW(top, GWL_STYLE,
                 GetWindowLongW(top, GWL_STYLE) | static_cast<LONG>(WS_CLIPCHILDREN));
  Log().clear();
  InvalidateRect(top, nullptr, TRUE);
  InvalidateRect(child, nullptr, TRUE);
  // With WS_CLIPCHILDREN the parent's pending paint cannot cover the child. Only the child paints
  // now, and the parent waits for a later pump.
  UpdateWindow(child);
  EXPECT_EQ(PaintLog(), (std::vector<P>{{child, WM_PAINT}, {child, WM_ERASEBKGND}}));
}

TEST_F(PaintTest, SiblingsClipOnlyWithWsClipSiblings) {
  for (bool clip : {false, true}) {
    SCOPED_TRACE(clip);
    // WS_CLIPCHILDREN keeps the parent's white erase out of both children, so only the siblings'
    // order decides the overlap.
    HWND top = Top(L"WhitePlain", WS_CLIPCHILDREN);
    Child(top, L"BluePlain", 10, 10, 50, 40);  // first created: top of the z-order
    // The red child spans x 40 to 89 and y 20 to 59. It overlaps the blue one in x 40 to 59 and y
    // 20 to 49.
    Child(top, L"RedPainter", 40, 20, 50, 40, clip ? WS_CLIPSIBLINGS : 0);
    ShowWindow(top, SW_SHOW);
    host_.Pump();
    // The lower sibling paints after the upper one; only WS_CLIPSIBLINGS keeps it out.
    EXPECT_EQ(host_.Pixel(top, 45, 25), clip ? GetSysColor(COLOR_HIGHLIGHT) : kRed);
    // (80,50) lies only in the red child and (15,15) only in the blue one, so both checks hold in
    // either case.
    EXPECT_EQ(host_.Pixel(top, 80, 50), kRed);
    EXPECT_EQ(host_.Pixel(top, 15, 15), GetSysColor(COLOR_HIGHLIGHT));
    DestroyWindow(top);
    top_ = nullptr;
  }
}

TEST_F(PaintTest, GetDcDrawsAtOnceInsideTheVisibleRegion) {
  HWND top = Top(L"WhitePlain", WS_CLIPCHILDREN);
  Child(top, L"BluePlain", 10, 10, 50, 40);
  ShowWindow(top, SW_SHOW);
  host_.Pump();
  // The DC draws straight onto the surface, without a paint pass.
  HDC dc = GetDC(top);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(WindowFromDC(dc), top);
  RECT all{0, 0, 200, 100};
  HBRUSH red = CreateSolidBrush(kRed);
  // The fill covers the whole client area, yet the child stays blue because WS_CLIPCHILDREN
  // removes it from the DC's visible region.
  FillRect(dc, &all, red);
  EXPECT_EQ(ReleaseDC(top, dc), 1);
  DeleteObject(red);
  EXPECT_EQ(ReleaseDC(top, dc), 0);  // released once only
  EXPECT_EQ(host_.Pixel(top, 5, 5), kRed);
  EXPECT_EQ(host_.Pixel(top, 20, 20), GetSysColor(COLOR_HIGHLIGHT));

  // Controls that ask for colours get the face colours by default.
  dc = GetDC(top);
  // RecordingProc leaves WM_CTLCOLORSTATIC to the default handling. That returns the button-face
  // brush and sets the DC's background colour to match. For edits the default brush is the window
  // colour.
  EXPECT_EQ(SendMessageW(top, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0),
            reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(SendMessageW(top, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0),
            reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW)));
  ReleaseDC(top, dc);
}

TEST_F(PaintTest, HiddenWindowsAreNotPaintedAndMovingRepaintsWhatWasUncovered) {
  HWND top = Top(L"WhitePlain");
  HWND child = Child(top, L"BluePlain", 10, 10, 30, 30);
  // The top window is still hidden, so this invalidation yields no WM_PAINT on the next pump.
  InvalidateRect(top, nullptr, TRUE);
  host_.Pump();
  EXPECT_TRUE(testing::WindowsFor(WM_PAINT).empty());  // the window is not shown yet
  ShowWindow(top, SW_SHOW);
  host_.Pump();
  // With repainting on, the parent erases the vacated area white and the child paints at x 100.
  MoveWindow(child, 100, 10, 30, 30, TRUE);
  host_.Pump();
  EXPECT_EQ(host_.Pixel(top, 15, 15), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(host_.Pixel(top, 105, 15), GetSysColor(COLOR_HIGHLIGHT));
  // Hiding the child invalidates its area in the parent, which erases it white again.
  ShowWindow(child, SW_HIDE);
  host_.Pump();
  EXPECT_EQ(host_.Pixel(top, 105, 15), GetSysColor(COLOR_WINDOW));
}

TEST_F(PaintTest, RegionsInvalidateOnlyTheirRectanglesAndEraseNowLeavesThePaintForLater) {
  HWND top = Top(L"RedPainter");
  ShowWindow(top, SW_SHOW);
  host_.Pump();
  // Paint it blue by hand, then let a two-part region repaint red.
  HDC dc = GetDC(top);
  RECT all{0, 0, 200, 100};
  FillRect(dc, &all, GetSysColorBrush(COLOR_HIGHLIGHT));
  ReleaseDC(top, dc);
  HRGN rgn = CreateRectRgn(0, 0, 10, 10);
  HRGN second = CreateRectRgn(100, 50, 110, 60);
  // The region is the union of two 10 by 10 squares, (0,0)-(10,10) and (100,50)-(110,60).
  CombineRgn(rgn, rgn, second, RGN_OR);
  ASSERT_TRUE(InvalidateRgn(top, rgn, FALSE));
  RECT box;
  // GetUpdateRect reports only the bounding box of the region, from (0,0) to (110,60).
  ASSERT_TRUE(GetUpdateRect(top, &box, FALSE));
  EXPECT_TRUE((box.left == 0 && box.top == 0 && box.right == 110 && box.bottom == 60));
  // RedPainter fills its whole client area, but BeginPaint's DC is clipped to the region, so only
  // the two squares turn red.
  host_.Pump();
  EXPECT_EQ(host_.Pixel(top, 5, 5), kRed);
  EXPECT_EQ(host_.Pixel(top, 105, 55), kRed);
  EXPECT_EQ(host_.Pixel(top, 50, 30),
            GetSysColor(COLOR_HIGHLIGHT));  // inside the box, outside the region
  EXPECT_FALSE(RedrawWindow(top, nullptr, reinterpret_cast<HRGN>(static_cast<UINT_PTR>(0x999)),
                            RDW_INVALIDATE));
  DeleteObject(rgn);
  DeleteObject(second);

  Log().clear();
  InvalidateRect(top, nullptr, TRUE);
  // RDW_ERASENOW sends the erase at once and leaves the paint for the queue. The later WM_PAINT
  // finds the erase already done, so no second WM_ERASEBKGND follows.
  RedrawWindow(top, nullptr, nullptr, RDW_ERASENOW);
  EXPECT_EQ(PaintLog(), (std::vector<std::pair<HWND, UINT>>{{top, WM_ERASEBKGND}}));
  host_.Pump();
  EXPECT_EQ(PaintLog(),
            (std::vector<std::pair<HWND, UINT>>{{top, WM_ERASEBKGND}, {top, WM_PAINT}}));
}

TEST_F(PaintTest, PrintDrawsAWindowAndItsChildrenIntoAnyDeviceContext) {
  HWND top = Top(L"WhitePlain");
  Child(top, L"BluePlain", 10, 10, 50, 40);
  // The window stays hidden throughout, and the output goes to a 200 by 100 bitmap selected into a
  // memory DC.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The window is hidden: PRF_CHECKVISIBLE skips it, without it the window still prints.
  SendMessageW(top, WM_PRINT, reinterpret_cast<WPARAM>(memory),
               PRF_CHECKVISIBLE | PRF_ERASEBKGND | PRF_CLIENT);
  // PRF_CHECKVISIBLE on the hidden window draws nothing, so (5,5) does not hold the window colour.
  EXPECT_NE(GetPixel(memory, 5, 5), GetSysColor(COLOR_WINDOW));
  // Without PRF_CHECKVISIBLE the erase draws the class brush, and PRF_CHILDREN adds the child at
  // its own position.
  SendMessageW(top, WM_PRINT, reinterpret_cast<WPARAM>(memory),
               PRF_ERASEBKGND | PRF_CLIENT | PRF_CHILDREN);
  EXPECT_EQ(GetPixel(memory, 5, 5), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetPixel(memory, 10, 10), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetPixel(memory, 60, 50), GetSysColor(COLOR_WINDOW));
  // Printing does not go through WM_PAINT, so the parent's count stays zero.
  EXPECT_EQ(testing::Count(top, WM_PAINT), 0);
  // The old bitmap is put back before DeleteObject, so the bitmap is no longer selected when it is
  // deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

TEST_F(PaintTest, ChildFramesAreDrawnAroundTheClientArea) {
  HWND top = Top(L"WhitePlain");
  HWND bordered = Child(top, L"BluePlain", 10, 10, 40, 30, WS_BORDER);
  HWND sunken = CreateWindowExW(WS_EX_CLIENTEDGE, L"BluePlain", L"", WS_CHILD | WS_VISIBLE, 100, 10,
                                40, 30, top, nullptr, nullptr, nullptr);
  ShowWindow(top, SW_SHOW);
  host_.Pump();
  // WS_BORDER draws a one-pixel frame at the child's outer edge, from (10,10) to (49,39), so its
  // client area starts at (11,11).
  EXPECT_EQ(host_.Pixel(top, 10, 10), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(host_.Pixel(top, 49, 39), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(host_.Pixel(top, 11, 11), GetSysColor(COLOR_HIGHLIGHT));
  // WS_EX_CLIENTEDGE draws a two-pixel sunken edge: shadow then dark shadow on the top and left,
  // highlight on the bottom right. Its client area starts at (102,12).
  EXPECT_EQ(host_.Pixel(top, 100, 10), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(host_.Pixel(top, 101, 11), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(host_.Pixel(top, 139, 39), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(host_.Pixel(top, 102, 12), GetSysColor(COLOR_HIGHLIGHT));
  // Taking the border away gives the client area the whole rectangle.
  SetWindowLongW(bordered, GWL_STYLE,
                 GetWindowLongW(bordered, GWL_STYLE) & ~static_cast<LONG>(WS_BORDER));
  // Changing the style alone does not recompute the frame. SWP_FRAMECHANGED makes the client area
  // recalculate and redraw.
  SetWindowPos(bordered, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  host_.Pump();
  EXPECT_EQ(host_.Pixel(top, 10, 10), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_NE(sunken, nullptr);
}

}  // namespace
}  // namespace quenmoor::win
