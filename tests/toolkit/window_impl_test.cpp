/*
 * Tests how CWindowImpl and CDialogImpl dispatch messages on the headless host: the order of map
 * entries, chaining to a base map, cleanup on destruction, subclassing an existing window and
 * giving its procedure back, and how dialog results reach the sender. The fixture builds a fresh
 * HeadlessHost before each test body runs.
 */
#include "platform/toolkit/window_impl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless/headless_host.h"

namespace quenmoor::toolkit {
namespace {

constexpr UINT kFirst = WM_USER + 1;
constexpr UINT kSecond = WM_USER + 2;
constexpr UINT kThird = WM_USER + 3;

// Base's map handles only kThird and returns 33; Derived reaches it only through CHAIN_MSG_MAP.
class Base : public CWindowImpl<Base> {
 public:
  std::vector<std::string> calls;
  BEGIN_MSG_MAP(Base)
  MESSAGE_HANDLER(kThird, OnThirdInBase)
  END_MSG_MAP()
  LRESULT OnThirdInBase(UINT, WPARAM, LPARAM, BOOL&) {
    calls.push_back("base third");
    return 33;
  }
};

class Derived : public Base {
 public:
  // Trace for kFirst with wParam 21: OnFirstPassOn clears bHandled, so its 1 is dropped and the
  // next entry runs; OnFirst then returns 42.
  BEGIN_MSG_MAP(Derived)
  MESSAGE_HANDLER(kFirst, OnFirstPassOn)
  MESSAGE_HANDLER(kFirst, OnFirst)
  MESSAGE_HANDLER(kSecond, OnSecondDeclined)
  COMMAND_ID_HANDLER(7, OnCommandSeven)
  CHAIN_MSG_MAP(Base)
  END_MSG_MAP()

  LRESULT OnFirstPassOn(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    calls.push_back("first, passed on");
    bHandled = FALSE;
    return 1;
  }
  LRESULT OnFirst(UINT, WPARAM wParam, LPARAM, BOOL&) {
    calls.push_back("first");
    return static_cast<LRESULT>(wParam * 2);
  }
  LRESULT OnSecondDeclined(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    calls.push_back("second declined");
    // No later entry and no chained entry takes kSecond, so the default procedure answers 0 and
    // this 5 is lost.
    bHandled = FALSE;
    return 5;
  }
  // WM_COMMAND's low word is the id (7) and its high word the notification code (3), as
  // MAKEWPARAM(7, 3) packs them.
  LRESULT OnCommandSeven(WORD code, WORD id, HWND, BOOL&) {
    calls.push_back("command " + std::to_string(id) + " code " + std::to_string(code));
    return 0;
  }
  // Records the handle; the test then checks that the object's m_hWnd is cleared and FromHandle
  // finds nothing.
  void OnFinalMessage(HWND hWnd) override { finalFor = hWnd; }
  HWND finalFor = nullptr;
};

class WindowImplTest : public ::testing::Test {
 protected:
  host::HeadlessHost host;
};

// Entries are tried in order; clearing bHandled hands the message on, chained maps come last
// and what no entry takes reaches the default procedure.
TEST_F(WindowImplTest, MessageMapEntriesAreTriedInOrder) {
  Derived window;
  ASSERT_NE(window.Create(nullptr, RECT{0, 0, 100, 50}, L"test", WS_POPUP), nullptr);
  EXPECT_EQ(window.SendMessage(kFirst, 21), 42);
  EXPECT_EQ(window.SendMessage(kThird), 33);
  EXPECT_EQ(window.SendMessage(kSecond), 0);  // declined: the default procedure answers 0
  window.SendMessage(WM_COMMAND, MAKEWPARAM(7, 3), 0);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"first, passed on", "first", "base third",
                                                    "second declined", "command 7 code 3"}));
  // Default processing of what the map leaves: the window text.
  window.SetWindowText(L"changed");
  wchar_t text[32] = {};
  window.GetWindowText(text, 32);
  EXPECT_EQ(std::wstring(text), L"changed");

  // Saved because DestroyWindow clears m_hWnd.
  HWND hWnd = window.m_hWnd;
  EXPECT_TRUE(window.DestroyWindow());
  EXPECT_EQ(window.finalFor, hWnd);
  EXPECT_EQ(window.m_hWnd, nullptr);
  EXPECT_EQ(CWindowImplRoot::FromHandle(hWnd), nullptr);
}

// A plain window procedure standing for a control's own behaviour.
std::vector<UINT>* gOriginalSaw = nullptr;
LRESULT OriginalProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only WM_USER and above are recorded, so creation and destruction messages stay out of the log;
  // gOriginalSaw is null outside the subclassing test.
  if (msg >= WM_USER && gOriginalSaw) gOriginalSaw->push_back(msg);
  if (msg == kSecond) return 77;
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

// Its map takes only kFirst; everything else goes on to the procedure it replaced.
class Subclasser : public CWindowImpl<Subclasser> {
 public:
  BEGIN_MSG_MAP(Subclasser)
  MESSAGE_HANDLER(kFirst, OnFirst)
  END_MSG_MAP()
  LRESULT OnFirst(UINT, WPARAM, LPARAM, BOOL&) { return 11; }
};

TEST_F(WindowImplTest, SubclassingKeepsThePreviousProcedureForDefaultProcessing) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = OriginalProc;
  wc.lpszClassName = L"ToolkitTestOriginal";
  RegisterClassExW(&wc);
  std::vector<UINT> saw;
  gOriginalSaw = &saw;
  HWND hWnd = CreateWindowExW(0, L"ToolkitTestOriginal", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(hWnd, nullptr);

  Subclasser sub;
  ASSERT_TRUE(sub.SubclassWindow(hWnd));
  // A second object cannot take a window that another object already holds.
  EXPECT_FALSE(Subclasser().SubclassWindow(hWnd));  // already taken over
  EXPECT_EQ(SendMessageW(hWnd, kFirst, 0, 0), 11);
  EXPECT_EQ(SendMessageW(hWnd, kSecond, 0, 0), 77);
  // kFirst was answered by the map, so OriginalProc saw only kSecond.
  EXPECT_EQ(saw, std::vector<UINT>{kSecond});

  EXPECT_EQ(sub.UnsubclassWindow(), hWnd);
  // Without the map, kFirst reaches OriginalProc, is recorded and is answered 0 by DefWindowProcW.
  EXPECT_EQ(SendMessageW(hWnd, kFirst, 0, 0), 0);
  EXPECT_EQ(saw, (std::vector<UINT>{kSecond, kFirst}));
  DestroyWindow(hWnd);
  gOriginalSaw = nullptr;

  // An object that ends before its window gives the window its own procedure back.
  HWND second = CreateWindowExW(0, L"ToolkitTestOriginal", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
  {
    Subclasser shortLived;
    ASSERT_TRUE(shortLived.SubclassWindow(second));
  }
  // The destructor put back the class procedure.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(second, GWLP_WNDPROC)), &OriginalProc);
  EXPECT_EQ(SendMessageW(second, kSecond, 0, 0), 77);
  DestroyWindow(second);

  Subclasser nothing;
  EXPECT_FALSE(nothing.SubclassWindow(nullptr));
  // hWnd was destroyed above, so subclassing it fails.
  EXPECT_FALSE(nothing.SubclassWindow(hWnd));  // destroyed
}

// A dialog procedure hands colour results back as its own return value and every other result
// through the dialog's message-result slot.
class ColourDialog : public CDialogImpl<ColourDialog> {
 public:
  // IDD names the template registered below; Create needs that registration first.
  enum { IDD = 4242 };
  bool initialised = false;
  BEGIN_MSG_MAP(ColourDialog)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
  MESSAGE_HANDLER(kFirst, OnFirst)
  END_MSG_MAP()
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // The 99 is Create's second argument, delivered as WM_INITDIALOG's lParam.
    initialised = lParam == 99;
    return TRUE;
  }
  LRESULT OnCtlColorStatic(UINT, WPARAM, LPARAM, BOOL&) { return 0x1234; }
  // Not a colour message, yet SendMessage still sees 555.
  LRESULT OnFirst(UINT, WPARAM, LPARAM, BOOL&) { return 555; }
};

TEST_F(WindowImplTest, DialogResultsReachTheCaller) {
  DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  dialog.cx = 100;
  dialog.cy = 60;
  dialog.caption = L"dialog";
  ASSERT_TRUE(RegisterDialogTemplate(ColourDialog::IDD, dialog));

  ColourDialog dlg;
  ASSERT_NE(dlg.Create(nullptr, 99), nullptr);
  EXPECT_TRUE(dlg.initialised);
  EXPECT_EQ(dlg.SendMessage(WM_CTLCOLORSTATIC), 0x1234);
  EXPECT_EQ(dlg.SendMessage(kFirst), 555);
  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

}  // namespace
}  // namespace quenmoor::toolkit
