// Edits: the colours the parent gives, selection by mouse and keys, copying, scrolling a long
// line, word wrap and typing.
#include "controls_test_support.h"

namespace quenmoor::win::testing {
namespace {

using EditTest = ControlsTest;

constexpr DWORD kField = ES_READONLY | ES_AUTOHSCROLL;

TEST_F(EditTest, ReadOnlyFieldDrawsOnTheParentsBrushWithTheParentsTextColour) {
  Parent().colorBrush = CreateSolidBrush(kWhite);
  Parent().textColor = kOrange;
  Parent().transparent = true;
  HWND field = Child(WC_EDITW, L"JPEG image WWW", kField, 20, 20, 160, 17, 1001);
  HWND writable = Child(WC_EDITW, L"typed", ES_AUTOHSCROLL, 20, 60, 160, 17, 1002);
  host_.Pump();
  const RECT area{20, 20, 180, 37};
  EXPECT_GT(CountColor(area, kWhite), 160 * 17 / 2);
  EXPECT_GT(CountNear(area, kOrange, 30), 10);
  EXPECT_EQ(CountColor(area, kParentBackground), 0);
  // Read-only fields ask as statics do, writable ones as edits.
  bool askedStatic = false;
  bool askedEdit = false;
  for (const auto& [msg, control] : Parent().colorAsks) {
    askedStatic |= msg == WM_CTLCOLORSTATIC && control == field;
    askedEdit |= msg == WM_CTLCOLOREDIT && control == writable;
    EXPECT_FALSE(msg == WM_CTLCOLOREDIT && control == field);
  }
  EXPECT_TRUE(askedStatic);
  EXPECT_TRUE(askedEdit);
}

TEST_F(EditTest, MouseAndKeySelectionCopyToTheClipboard) {
  const std::wstring path = L"C:\\Photos\\beach.jpg";
  HWND field = Child(WC_EDITW, path.c_str(), kField, 20, 20, 200, 17, 1013);
  // Press at the left end, drag beyond the right end, release.
  host_.MouseDown(top_, 21, 25);
  host_.Pump();
  EXPECT_EQ(GetFocus(), field);
  host_.MouseMove(top_, 300, 25);
  host_.Pump();
  host_.MouseUp(top_, 300, 25);
  host_.Pump();
  EXPECT_EQ(Selection(field), std::make_pair(DWORD{0}, static_cast<DWORD>(path.size())));
  ControlKey(top_, 'C');
  host_.Pump();
  EXPECT_EQ(host_.Clipboard(), path);

  // End, then Shift+Left three times: the last three characters.
  host_.Key(top_, VK_END);
  ShiftKey(top_, VK_LEFT, 3);
  host_.Pump();
  EXPECT_EQ(Selection(field),
            std::make_pair(static_cast<DWORD>(path.size() - 3), static_cast<DWORD>(path.size())));
  ControlKey(top_, 'C');
  host_.Pump();
  EXPECT_EQ(host_.Clipboard(), L"jpg");

  // Shift+Home from there keeps the anchor at the end and takes the caret to the start.
  ShiftKey(top_, VK_HOME);
  host_.Pump();
  EXPECT_EQ(Selection(field), std::make_pair(DWORD{0}, static_cast<DWORD>(path.size())));
  ShiftKey(top_, VK_RIGHT, 2);
  host_.Pump();
  EXPECT_EQ(Selection(field), std::make_pair(DWORD{2}, static_cast<DWORD>(path.size())));
  SendMessageW(field, EM_SETSEL, 3, 9);
  SendMessageW(field, WM_COPY, 0, 0);
  EXPECT_EQ(host_.Clipboard(), L"Photos");
  ControlKey(top_, 'A');
  host_.Pump();
  EXPECT_EQ(Selection(field), std::make_pair(DWORD{0}, static_cast<DWORD>(path.size())));
  // A read-only field keeps its text whatever is typed.
  host_.Key(top_, 'X');
  host_.Key(top_, VK_BACK);
  host_.Key(top_, VK_DELETE);
  ControlKey(top_, 'V');
  host_.Pump();
  EXPECT_EQ(Text(field), path);
}

TEST_F(EditTest, SelectionIsDrawnInTheHighlightColourWhileFocused) {
  HWND field = Child(WC_EDITW, L"MMMMMMMM", kField, 20, 20, 200, 17, 1);
  SendMessageW(field, EM_SETSEL, 0, -1);
  host_.Pump();
  const RECT area{20, 20, 220, 37};
  EXPECT_EQ(CountColor(area, GetSysColor(COLOR_HIGHLIGHT)), 0);  // hidden without the focus
  SetFocus(field);
  host_.Pump();
  EXPECT_GT(CountColor(area, GetSysColor(COLOR_HIGHLIGHT)), 20);
}

TEST_F(EditTest, LongLineScrollsToKeepTheCaretInView) {
  Parent().colorBrush = CreateSolidBrush(kWhite);
  Parent().textColor = RGB(0, 0, 0);
  const std::wstring text = std::wstring(300, L'M') + std::wstring(60, L' ');
  HWND field = Child(WC_EDITW, text.c_str(), kField, 20, 20, 150, 17, 1);
  host_.Pump();
  const RECT area{20, 20, 170, 37};
  const int full = 150 * 17;
  EXPECT_LT(CountColor(area, kWhite), full * 9 / 10);  // the Ms fill the field

  // The caret at the end: only the trailing blanks are in view.
  SendMessageW(field, EM_SETSEL, static_cast<WPARAM>(text.size()),
               static_cast<LPARAM>(text.size()));
  host_.Pump();
  EXPECT_EQ(CountColor(area, kWhite), full);

  // Home brings the start back; End and then Left keep the caret in view.
  SetFocus(field);
  host_.Key(top_, VK_HOME);
  host_.Pump();
  EXPECT_LT(CountColor(area, kWhite), full * 9 / 10);
  host_.Key(top_, VK_END);
  host_.Pump();
  EXPECT_GT(CountColor(area, kWhite), full - 40);  // blanks and the caret
}

TEST_F(EditTest, HugeTextsPaintSelectAndCopyWhole) {
  std::wstring text;
  for (int i = 0; i < 20000; ++i)
    text += L"word" + std::to_wstring(i) + (i % 50 == 49 ? L"\r\n" : L" ");
  text += std::wstring(5000, L'X');  // one word far longer than a line
  for (DWORD style : {kField, ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL}) {
    HWND field = Child(WC_EDITW, text.c_str(), style, 20, 20, 160, 40, 1);
    host_.Pump();
    SetFocus(field);
    ControlKey(top_, 'A');
    ControlKey(top_, 'C');
    host_.Key(top_, VK_END);
    host_.Key(top_, VK_DOWN);
    host_.Pump();
    EXPECT_EQ(host_.Clipboard(), text);
    EXPECT_EQ(static_cast<size_t>(GetWindowTextLengthW(field)), text.size());
    if ((style & ES_MULTILINE) != 0) {
      EXPECT_GT(SendMessageW(field, EM_GETLINECOUNT, 0, 0), 400);
    }
    DestroyWindow(field);
  }
}

TEST_F(EditTest, MultiLineFieldsWrapAtBlanksAndBreakAtLineEnds) {
  HWND field = Child(WC_EDITW, L"alpha beta gamma delta epsilon zeta eta theta",
                     ES_READONLY | ES_MULTILINE, 20, 20, 90, 60, 1);
  const auto lines = SendMessageW(field, EM_GETLINECOUNT, 0, 0);
  EXPECT_GT(lines, 1);
  const std::wstring text = Text(field);
  for (LRESULT i = 1; i < lines; ++i) {
    const auto start =
        static_cast<size_t>(SendMessageW(field, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
    ASSERT_GT(start, 0u);
    ASSERT_LT(start, text.size());
    EXPECT_EQ(text[start - 1], L' ') << "line " << i << " starts inside a word";
  }
  SetWindowTextW(field, L"one\r\ntwo\r\n\r\nfour");
  EXPECT_EQ(SendMessageW(field, EM_GETLINECOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageW(field, EM_LINEINDEX, 3, 0), 12);
  EXPECT_EQ(SendMessageW(field, EM_LINELENGTH, 12, 0), 4);
  // Without ES_MULTILINE everything stays on one line.
  HWND single =
      Child(WC_EDITW, L"alpha beta gamma delta epsilon zeta eta theta", kField, 20, 100, 90, 17, 2);
  EXPECT_EQ(SendMessageW(single, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(EditTest, WritableFieldTakesTypingAndReportsChanges) {
  HWND field = Child(WC_EDITW, L"", ES_AUTOHSCROLL, 20, 20, 150, 17, 77);
  SetFocus(field);
  for (UINT vk : {UINT{'A'}, UINT{'B'}, UINT{'C'}}) host_.Key(top_, vk);
  host_.Key(top_, VK_LEFT);
  host_.Key(top_, VK_BACK);
  host_.Pump();
  EXPECT_EQ(Text(field), L"ac");
  EXPECT_EQ(Commands(77, EN_CHANGE), 4);
  ControlKey(top_, 'A');
  ControlKey(top_, 'X');
  host_.Pump();
  EXPECT_EQ(Text(field), L"");
  EXPECT_EQ(host_.Clipboard(), L"ac");
  ControlKey(top_, 'V');
  ControlKey(top_, 'V');
  host_.Pump();
  EXPECT_EQ(Text(field), L"acac");
}

}  // namespace
}  // namespace quenmoor::win::testing
