#include "ui/maindlg.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/print_analysis.h"
#include "platform/host/headless/headless_host.h"
#include "platform/imaging/image_type.h"
#include "platform/text/wide_text.h"
#include "tests/imaging/inflating_png.h"
#include "ui/last_folder.h"
#include "ui/program_resources.h"

namespace quenmoor::ui {
namespace {

namespace fs = std::filesystem;

// A one-colour PNG of the given size (small on disk, any pixel size).
std::string WritePng(const fs::path& dir, const std::string& name, unsigned width,
                     unsigned height) {
  const fs::path path = dir / name;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3, 0);
  for (std::size_t i = 0; i < pixels.size(); i += 3)
    pixels[i] = 40, pixels[i + 1] = 120, pixels[i + 2] = 200;
  EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
  return path.string();
}

std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

std::string WideToUtf8ForTest(const std::wstring& text) {
  return BytesFromWide(text);
}

// The same, stored as given but with an eXIf chunk that asks for EXIF orientation `orientation`.
std::string WriteTurnedPng(const fs::path& dir, const std::string& name, unsigned width,
                           unsigned height, unsigned char orientation) {
  const std::string path = WritePng(dir, name, width, height);
  std::vector<unsigned char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Length, type, a little-endian TIFF block with the one tag 0x112, and the chunk's CRC.
  std::vector<unsigned char> chunk = {0, 0, 0,           26, 'e', 'X', 'I',  'f',  'I', 'I', 42, 0,
                                      8, 0, 0,           0,  1,   0,   0x12, 0x01, 3,   0,   1,  0,
                                      0, 0, orientation, 0,  0,   0,   0,    0,    0,   0};
  const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int shift = 24; shift >= 0; shift -= 8)
    chunk.push_back(static_cast<unsigned char>(crc >> shift));
  const std::size_t afterHeader = 8 + 25;  // signature, IHDR
  bytes.insert(bytes.begin() + afterHeader, chunk.begin(), chunk.end());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::wstring Text(HWND hWnd) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(hWnd, buffer, 1024);
  return buffer;
}

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrintAnalysis = PrintAnalysisState{};
    RegisterProgramResources();
    toolkit::AppModule().InitModule(nullptr);
    toolkit::AppModule().AddMessageLoop(&loop);
    // As the program's loop: every message goes through the filters the dialog registered.
    host.messageFilter = [this](MSG* msg) { return loop.FilterMessage(msg) != FALSE; };
    ASSERT_NE(dialog.Create(nullptr), nullptr);
    dialog.ShowWindow(SW_SHOWNORMAL);
    host.Pump();
    dir = fs::temp_directory_path() / ("quenmoor-main-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (dialog.m_hWnd != nullptr) dialog.DestroyWindow();
    toolkit::AppModule().RemoveMessageLoop();
    fs::remove_all(dir);
  }

  // The analyse command with the open-file dialog answered by `path` (or cancelled).
  void Analyze(const std::string* path) {
    if (path != nullptr) {
      host.AnswerOpenFile(*path);
    } else {
      host.CancelOpenFile();
    }
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    host.Pump();
  }

  std::vector<std::wstring> Fields() {
    return {Text(dialog.mFormatEdit), Text(dialog.mSizeEdit), Text(dialog.mLocationEdit),
            Text(dialog.mDimensionsEdit), Text(dialog.mAspectEdit)};
  }

  host::HeadlessHost host;
  toolkit::CMessageLoop loop;
  CMainDlg dialog;
  fs::path dir;
};

TEST_F(MainDialogTest, StartState) {
  RECT window{}, client{};
  GetWindowRect(dialog.m_hWnd, &window);
  GetClientRect(dialog.m_hWnd, &client);
  EXPECT_EQ(window.right - window.left, 800);
  EXPECT_EQ(window.bottom - window.top, 600);
  EXPECT_EQ(client.right, 794);
  EXPECT_EQ(client.bottom, 571);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(window.left - work.left, (work.right - work.left - 800) / 2);
  EXPECT_EQ(window.top - work.top, (work.bottom - work.top - 600) / 2);

  EXPECT_EQ(dialog.mInchRadio.GetCheck(), BST_CHECKED);
  EXPECT_EQ(dialog.mCentimeterRadio.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), L"Too Small");
  EXPECT_EQ(Fields(), std::vector<std::wstring>(5));
  const auto* top = host.Window(dialog.m_hWnd);
  ASSERT_NE(top, nullptr);
  EXPECT_NE(top->bigIcon, nullptr);
  EXPECT_NE(top->smallIcon, nullptr);
  EXPECT_EQ(top->title, L"Tavrello - Print Calculator");
}

// The four one-line fields are moved into the painted value boxes (interiors x 581..747) and
// made 3 pixels shorter; the Location field keeps its template place.
TEST_F(MainDialogTest, FieldsSitInsideTheirBoxes) {
  struct Box {
    CWindow* field;
    int top, bottom;
  } boxes[] = {{&dialog.mFormatEdit, 79, 98},
               {&dialog.mSizeEdit, 111, 129},
               {&dialog.mLocationEdit, 142, 193},
               {&dialog.mDimensionsEdit, 206, 225},
               {&dialog.mAspectEdit, 237, 255}};
  for (const Box& b : boxes) {
    RECT r{};
    GetWindowRect(b.field->m_hWnd, &r);
    POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
    ScreenToClient(dialog.m_hWnd, &topLeft);
    ScreenToClient(dialog.m_hWnd, &bottomRight);
    SCOPED_TRACE(testing::Message() << topLeft.x << "," << topLeft.y << " - " << bottomRight.x
                                    << "," << bottomRight.y);
    EXPECT_GE(topLeft.x, 581);
    EXPECT_LE(bottomRight.x, 748);
    EXPECT_GE(topLeft.y, b.top);
    EXPECT_LE(bottomRight.y, b.bottom + 1);
  }
  RECT format{};
  GetWindowRect(dialog.mFormatEdit.m_hWnd, &format);
  EXPECT_EQ(format.bottom - format.top, DialogUnitsToPixelsY(12) - 3);
}

struct Worked {
  unsigned width, height;
  const wchar_t* dimensions;
  const wchar_t* aspect;
  const wchar_t* inches;
  const wchar_t* centimetres;
};

TEST_F(MainDialogTest, AnalysesPicturesInBothUnits) {
  const Worked cases[] = {
      {3000, 2000, L"3000 X 2000 Pixels", L" 1.50 (3:2)", L"118.1\" X 78.7\"", L"300 X 200 cm"},
      {3000, 4000, L"3000 X 4000 Pixels", L" 0.75 (4:3)", L"86.6\" X 115.5\"", L"220 X 293 cm"},
      {1000, 1001, L"1000 X 1001 Pixels", L" 0.99 (Non standard)", L"39.4\" X 39.8\"",
       L"100 X 101 cm"},
      {166, 500, L"166 X 500 Pixels", L" 0.33 (Non standard)", L"Too Small", L"Too Small"},
  };
  for (const Worked& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::string path =
        WritePng(dir, "pic" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png",
                 c.width, c.height);
    dialog.SendMessage(WM_COMMAND, 1021, 0);  // inches
    Analyze(&path);
    wchar_t size[kTextCapacity];
    FormatSizeText(size, kTextCapacity, static_cast<std::int64_t>(fs::file_size(path)));
    const std::vector<std::wstring> fields = {L"png", size, WideFromBytes(path), c.dimensions,
                                              c.aspect};
    EXPECT_EQ(Fields(), fields);
    EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), c.inches);

    dialog.SendMessage(WM_COMMAND, 1020, 0);  // centimetres: only the label changes
    EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), c.centimetres);
    EXPECT_EQ(dialog.mCentimeterRadio.GetCheck(), BST_CHECKED);
    EXPECT_EQ(dialog.mInchRadio.GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(Fields(), fields);
  }
}

// Screen readers walk the visible controls: the fields named by the labels painted beside them,
// the preview named after its picture, and both told again when an analysis changes them.
TEST_F(MainDialogTest, ScreenReadersHearTheFieldsByTheirLabelsAndThePictureByItsName) {
  const auto nameOf = [](HWND hwnd) {
    AccessibleInfo info;
    EXPECT_TRUE(GetAccessibleInfo(hwnd, &info));
    return info.name;
  };
  EXPECT_EQ(nameOf(dialog.mFormatEdit), L"Format");
  EXPECT_EQ(nameOf(dialog.mSizeEdit), L"Size");
  EXPECT_EQ(nameOf(dialog.mLocationEdit), L"Location");
  EXPECT_EQ(nameOf(dialog.mDimensionsEdit), L"Dimensions");
  EXPECT_EQ(nameOf(dialog.mAspectEdit), L"Aspect ratio");
  EXPECT_EQ(nameOf(dialog.mAnalyzeButton), L"Analyze your photo!");
  // The labels name only: no hidden window is walked to.
  for (HWND child : AccessibleChildren(dialog.m_hWnd)) EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(AccessibleChildren(dialog.m_hWnd).size(), 16u);

  const std::string path = WritePng(dir, "harbour.png", 3000, 2000);
  host.winEvents.clear();
  Analyze(&path);
  AccessibleInfo preview;
  ASSERT_TRUE(GetAccessibleInfo(dialog.mPreview, &preview));
  EXPECT_EQ(preview.role, ROLE_SYSTEM_GRAPHIC);
  EXPECT_EQ(preview.name, L"harbour.png");
  AccessibleInfo dimensions;
  ASSERT_TRUE(GetAccessibleInfo(dialog.mDimensionsEdit, &dimensions));
  EXPECT_EQ(dimensions.value, L"3000 X 2000 Pixels");
  const auto told = [this](DWORD event, HWND hwnd) {
    return std::count_if(host.winEvents.begin(), host.winEvents.end(),
                         [&](const auto& e) { return e.event == event && e.hwnd == hwnd; });
  };
  EXPECT_GT(told(EVENT_OBJECT_NAMECHANGE, dialog.mPreview), 0);
  EXPECT_GT(told(EVENT_OBJECT_VALUECHANGE, dialog.mDimensionsEdit), 0);
  EXPECT_GT(told(EVENT_OBJECT_DESCRIPTIONCHANGE, dialog.mGraph), 0);
}

// A portrait stored lying down (3000 x 2000, EXIF orientation 6) is analysed as shown.
TEST_F(MainDialogTest, AnalysesTheDisplayedOrientation) {
  const std::string path = WriteTurnedPng(dir, "portrait.png", 3000, 2000, 6);
  dialog.SendMessage(WM_COMMAND, 1020, 0);  // centimetres
  Analyze(&path);
  EXPECT_EQ(Text(dialog.mDimensionsEdit), L"2000 X 3000 Pixels");
  EXPECT_EQ(Text(dialog.mAspectEdit), L" 0.66 (3:2)");
  EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), L"200 X 303 cm");
}

// Cancelling changes nothing. Any failed load after a good one puts the fields, the label and
// the record back to their start state beside the preview's status lines, and the preview's
// tooltip names the file and why; the next good load takes the tooltip away.
TEST_F(MainDialogTest, CancelChangesNothingAFailureLeavesTheStartStateAndSaysWhy) {
  Analyze(nullptr);
  EXPECT_EQ(Fields(), std::vector<std::wstring>(5));
  EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), L"Too Small");

  const std::string good = WritePng(dir, "good.png", 2100, 1500);
  const std::string broken = (dir / "holiday.jpg").string();
  fs::copy_file(fs::path(QUENMOOR_TEST_DATA) / "jpeg/bad_half.jpg", broken);
  const std::string unknown = (dir / "notes.txt").string();
  std::FILE* f = std::fopen(unknown.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture at all", f);
  std::fclose(f);
  const std::string missing = (dir / "gone.png").string();

  struct Failure {
    const std::string* path;
    const wchar_t* line1;
    const wchar_t* tipStart;  // the name, then the reason
  } failures[] = {
      {&broken, L"Sorry.", L"holiday.jpg: "},
      {&unknown, L"Invalid format.", L"notes.txt: the name does not end in a picture's extension"},
      {&missing, L"Sorry.", L"gone.png: "},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(*failure.path);
    Analyze(&good);
    ASSERT_EQ(Text(dialog.mDimensionsEdit), L"2100 X 1500 Pixels");
    ASSERT_EQ(dialog.FailureText(), L"");
    ASSERT_FALSE(dialog.AnalysisText().empty());
    dialog.SendMessage(WM_COMMAND, CMainDlg::kCentimeterRadioId, 0);

    Analyze(failure.path);
    EXPECT_EQ(Fields(), std::vector<std::wstring>(5));
    EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), L"Too Small");
    EXPECT_EQ(std::wstring(PrintAnalysis.statusLine1), failure.line1);
    EXPECT_EQ(PrintAnalysis.printable, 0);
    EXPECT_EQ(PrintAnalysis.maxPrintWidth, 0.0f);
    EXPECT_EQ(PrintAnalysis.units, 0);  // the unit choice stays
    EXPECT_TRUE(dialog.AnalysisText().empty());
    const std::wstring tip = dialog.FailureText();
    EXPECT_EQ(tip.rfind(failure.tipStart, 0), 0u) << WideToUtf8ForTest(tip);
    EXPECT_FALSE(dialog.FailureReason().empty()) << "no reason after the name";
    EXPECT_EQ(tip.substr(tip.size() - dialog.FailureReason().size()), dialog.FailureReason());
    // The tooltip shows that text over the preview.
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = dialog.m_hWnd;
    info.uId = reinterpret_cast<UINT_PTR>(dialog.mPreview.m_hWnd);
    wchar_t shown[512] = {};
    info.lpszText = shown;
    dialog.mToolTip.SendMessage(TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(std::wstring(shown), tip);
    // A click on Inch says "Too Small" beside the empty fields, as at start.
    dialog.SendMessage(WM_COMMAND, CMainDlg::kInchRadioId, 0);
    EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), L"Too Small");
  }
  Analyze(&good);
  EXPECT_EQ(dialog.FailureText(), L"");
  EXPECT_EQ(dialog.FailureReason(), L"");
  EXPECT_EQ(dialog.mToolTip.SendMessage(TTM_GETTOOLCOUNT, 0, 0),
            1);  // the Aspect ratio field's only
}

// The window after a good picture and then a damaged one is the window with the damaged one
// alone: what is on screen never describes a picture that is not shown.
TEST_F(MainDialogTest, AFailureAfterAGoodPictureLooksLikeTheFailureAlone) {
  const std::string broken = (dir / "holiday.jpg").string();
  fs::copy_file(fs::path(QUENMOOR_TEST_DATA) / "jpeg/bad_cut_scan_then_end.jpg", broken);
  Analyze(&broken);
  std::vector<COLORREF> alone;
  for (int y = 0; y < 571; y += 3) {
    for (int x = 0; x < 794; x += 3) alone.push_back(host.Pixel(dialog.m_hWnd, x, y));
  }
  const std::string good = WritePng(dir, "good.png", 3000, 2000);
  Analyze(&good);
  Analyze(&broken);
  size_t differing = 0;
  size_t i = 0;
  for (int y = 0; y < 571; y += 3) {
    for (int x = 0; x < 794; x += 3) differing += host.Pixel(dialog.m_hWnd, x, y) != alone[i++];
  }
  EXPECT_EQ(differing, 0u);
}

// A file named .jpeg loads as JPEG and shows its extension as typed.
TEST_F(MainDialogTest, JpegExtensionIsAccepted) {
  const std::string png = WritePng(dir, "x.png", 300, 200);
  const std::string named = (dir / "Holiday.JPEG").string();
  fs::copy_file(png, named);  // a PNG by content: tried by content after the JPEG decoder
  Analyze(&named);
  EXPECT_EQ(Text(dialog.mFormatEdit), L"JPEG");
  EXPECT_EQ(Text(dialog.mDimensionsEdit), L"300 X 200 Pixels");
}

TEST_F(MainDialogTest, EscapeOpensTheCanvasPageAndKeepsTheWindow) {
  host.Key(dialog.m_hWnd, VK_ESCAPE);
  host.Pump();
  ASSERT_EQ(host.OpenedAddresses().size(), 1u);
  EXPECT_EQ(host.OpenedAddresses()[0], std::wstring(VendorSite) + L"/photos-on-canvas.asp");
  EXPECT_TRUE(IsWindow(dialog.m_hWnd));
}

// Enter goes to the default push button, the analyse command, through the dialog's registered
// filter only: the host adds no dialog handling of its own.
TEST_F(MainDialogTest, EnterStartsTheAnalyseCommandThroughTheRegisteredFilter) {
  host.CancelOpenFile();
  host.Key(dialog.m_hWnd, VK_RETURN);
  host.Pump();
  EXPECT_EQ(host.FileDialogRequests().size(), 1u);
  EXPECT_TRUE(host.OpenedAddresses().empty());
}

// The centre of a child window, in the dialog's client coordinates.
POINT CentreOf(HWND dialog, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Tab moves between the three picture buttons only, in the order 1, 2, 3.
TEST_F(MainDialogTest, TabVisitsThePictureButtonsInOrder) {
  EXPECT_EQ(GetFocus(), dialog.GetDlgItem(IDOK));
  std::vector<int> visited;
  for (int i = 0; i < 4; ++i) {
    host.Key(dialog.m_hWnd, VK_TAB);
    host.Pump();
    visited.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(visited, (std::vector<int>{IDCANCEL, 3, IDOK, IDCANCEL}));
}

// Each button and link opens its own address when clicked; the analyse button asks for a file.
TEST_F(MainDialogTest, ButtonsAndLinksOpenTheirAddresses) {
  const std::wstring site = VendorSite;
  struct Case {
    int id;
    std::wstring address;
  };
  const Case cases[] = {{IDCANCEL, site + L"/photos-on-canvas.asp"},
                        {3, site + L"/photos-on-canvas.asp"},
                        {1023, site + L"/send_a_friend.asp"},
                        {1025, site + L"/page.asp?pageId=5"},
                        {1027, site + L"/software/photos-on-canvas.asp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::size_t before = host.OpenedAddresses().size();
    const POINT p = CentreOf(dialog.m_hWnd, dialog.GetDlgItem(c.id));
    host.Click(dialog.m_hWnd, p.x, p.y);
    host.MouseMove(dialog.m_hWnd, 5, 590);  // away, so that the next press is a click of its own
    host.Pump();
    ASSERT_EQ(host.OpenedAddresses().size(), before + 1);
    EXPECT_EQ(host.OpenedAddresses().back(), c.address);
  }
  EXPECT_TRUE(host.FileDialogRequests().empty());
  host.CancelOpenFile();
  const POINT analyse = CentreOf(dialog.m_hWnd, dialog.GetDlgItem(IDOK));
  host.Click(dialog.m_hWnd, analyse.x, analyse.y);
  host.Pump();
  EXPECT_EQ(host.FileDialogRequests().size(), 1u);
}

// The largest-print label takes no clicks and shows no hand: both belong to the dialog under it.
TEST_F(MainDialogTest, LargestPrintLabelIsInert) {
  HWND label = dialog.mMaxPrintLabel.m_hWnd;
  EXPECT_EQ(GetWindowLongW(label, GWL_STYLE) & static_cast<LONG>(SS_NOTIFY), 0);
  const POINT p = CentreOf(dialog.m_hWnd, label);
  host.MouseMove(dialog.m_hWnd, p.x, p.y);
  host.Pump();
  EXPECT_EQ(host.Cursor(), CursorShape::Arrow);
  host.Click(dialog.m_hWnd, p.x, p.y);
  host.Pump();
  EXPECT_TRUE(host.OpenedAddresses().empty());
  EXPECT_TRUE(host.FileDialogRequests().empty());
  // A link next to it does show the hand.
  const POINT link = CentreOf(dialog.m_hWnd, dialog.mHelpLink.m_hWnd);
  host.MouseMove(dialog.m_hWnd, link.x, link.y);
  host.Pump();
  EXPECT_EQ(host.Cursor(), CursorShape::Hand);
}

// The dialog's own tooltip: one tool, the Aspect ratio field, with its text and delays.
TEST_F(MainDialogTest, AspectTipIsSetUpOnTheField) {
  HWND tip = dialog.mToolTip.m_hWnd;
  ASSERT_TRUE(IsWindow(tip));
  EXPECT_EQ(GetWindowLongW(tip, GWL_STYLE) & (TTS_BALLOON | TTS_NOPREFIX),
            TTS_BALLOON | TTS_NOPREFIX);
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 2000);
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 5000);
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 2000);
  EXPECT_EQ(SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0), 0);
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = dialog.m_hWnd;
  info.uId = reinterpret_cast<UINT_PTR>(dialog.mAspectEdit.m_hWnd);
  ASSERT_TRUE(SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)));
  EXPECT_EQ(info.uFlags & (TTF_IDISHWND | TTF_SUBCLASS), TTF_IDISHWND | TTF_SUBCLASS);
  wchar_t text[512] = {};
  info.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::wstring(text),
            L"The aspect ratio of a shape is \r\nthe ratio of its longer dimension to its shorter "
            L"dimension.\r\n common aspect ratio are 1:1, 5:4, 4:3, 7:5, 3:2, 16:9.");
}

// Pointing at the Aspect ratio field, the analyse button and the graph shows each one's tip
// after its delay, drawn: a light ground with dark text, and the text it should have.
TEST_F(MainDialogTest, TipsAppearOverTheFieldTheAnalyseButtonAndTheGraph) {
  host.ScriptClock();
  struct Case {
    HWND target;
    HWND tip;
    DWORD delay;
    std::wstring text;
  };
  const Case cases[] = {
      {dialog.mAspectEdit.m_hWnd, dialog.mToolTip.m_hWnd, 2000, L"The aspect ratio"},
      {dialog.mAnalyzeButton.m_hWnd, dialog.mAnalyzeButton.m_tip.m_hWnd, 500,
       L"Analyze your photo!"},
      {dialog.mGraph.m_hWnd, dialog.mGraph.mTip.m_hWnd, 1000, L"Red - Below 80%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    ASSERT_TRUE(IsWindow(c.tip));
    host.MouseMove(dialog.m_hWnd, 5, 590);
    host.Pump();
    host.AdvanceClock(3000);
    host.Pump();
    const POINT p = CentreOf(dialog.m_hWnd, c.target);
    host.MouseMove(dialog.m_hWnd, p.x, p.y);
    host.Pump();
    host.AdvanceClock(c.delay - 50);
    host.Pump();
    EXPECT_FALSE(IsWindowVisible(c.tip));
    host.AdvanceClock(100);
    host.Pump();
    ASSERT_TRUE(IsWindowVisible(c.tip));
    TOOLINFOW current{};
    current.cbSize = sizeof current;
    wchar_t text[512] = {};
    current.lpszText = text;
    ASSERT_TRUE(SendMessageW(c.tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&current)));
    SendMessageW(c.tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&current));
    EXPECT_EQ(std::wstring(text).substr(0, c.text.size()), c.text);
    RECT r{};
    GetWindowRect(c.tip, &r);
    int ground = 0;
    int ink = 0;
    for (int y = 4; y < r.bottom - r.top - 4; ++y) {
      for (int x = 4; x < r.right - r.left - 4; ++x) {
        const COLORREF px = host.Pixel(c.tip, x, y);
        ground += px == GetSysColor(COLOR_INFOBK) ? 1 : 0;
        ink += GetRValue(px) + GetGValue(px) + GetBValue(px) < 200 ? 1 : 0;
      }
    }
    EXPECT_GT(ground, (r.right - r.left - 8) * (r.bottom - r.top - 8) / 2);
    EXPECT_GT(ink, 3 * static_cast<int>(c.text.size()));
  }
}

// The largest-print text stays whole inside its painted box (interior 451..747 x 285..305),
// whatever its length; pictures whose text already fits keep their place.
TEST_F(MainDialogTest, LargestPrintTextStaysInsideItsBox) {
  struct Case {
    unsigned width, height;
  };
  const Case cases[] = {{10000, 1000},  {20000, 200}, {1000, 10000}, {167, 167},
                        {65535, 65535}, {65535, 240}, {3000, 2000},  {6000, 4000}};
  const RECT box = CMainDlg::kMaxPrintBox;
  for (const Case& c : cases) {
    for (const int units : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " units " << units);
      AnalysisTexts texts{};
      AnalyzePicture(PrintAnalysis, c.width, c.height, texts);
      PrintAnalysis.units = units;
      dialog.UpdateMaxPrintLabel();
      host.Pump();
      // The label's orange, blended with whatever lies under it.
      RECT ink{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
      int count = 0;
      for (int y = 280; y < 320; ++y) {
        for (int x = 440; x < 794; ++x) {
          const COLORREF px = host.Pixel(dialog.m_hWnd, x, y);
          if (GetRValue(px) < GetGValue(px) + 60 || GetRValue(px) < GetBValue(px) + 60) continue;
          ++count;
          ink = RECT{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y),
                     std::max<LONG>(ink.right, x + 1), std::max<LONG>(ink.bottom, y + 1)};
        }
      }
      ASSERT_GT(count, 50);
      EXPECT_GT(ink.left, box.left);
      EXPECT_LT(ink.right, box.right);
      EXPECT_GE(ink.top, box.top);
      EXPECT_LE(ink.bottom, box.bottom);
    }
  }
}

TEST_F(MainDialogTest, ClosingEndsTheLoopWithExitCodeZero) {
  host.Close(dialog.m_hWnd);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_FALSE(IsWindow(dialog.m_hWnd));
}

// While a picture loads, the window takes no commands (a click on the web-site button and Enter
// are dropped) but Alt+F4 still closes it: the load stops and the loop ends with exit code 0.
TEST_F(MainDialogTest, DuringALoadTheWindowTakesNoCommandsButAltF4EndsIt) {
  const std::string huge = (dir / "huge.png").string();
  ASSERT_TRUE(imaging::testing::WriteInflatingPng(huge, 65535, 65535, 10, 120, 200));
  host.AnswerOpenFile(huge);
  host.AnswerOpenFile(WritePng(dir, "small.png", 300, 200));  // taken only by a second command

  struct Script {
    host::HeadlessHost* host = nullptr;
    CMainDlg* dialog = nullptr;
    int step = 0;
  };
  static Script script;
  script = Script{&host, &dialog, 0};
  // Timers run inside the load's modal loop: the script types from there.
  SetTimer(dialog.m_hWnd, 1, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    if (!script.dialog->mPreview.Loading()) return;
    const HWND top = script.dialog->m_hWnd;
    if (script.step == 0) {
      RECT web{};
      GetWindowRect(script.dialog->mWebButton, &web);
      POINT middle{(web.left + web.right) / 2, (web.top + web.bottom) / 2};
      ScreenToClient(top, &middle);
      script.host->Click(top, middle.x, middle.y);  // the web-site button
      script.host->Key(top, VK_RETURN);
    } else if (script.step == 3) {
      script.host->KeyDown(top, VK_MENU);
      script.host->Key(top, VK_F4);
      script.host->KeyUp(top, VK_MENU);
    }
    ++script.step;
  });
  dialog.SendMessage(WM_COMMAND, IDOK, 0);

  EXPECT_GE(script.step, 4);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_FALSE(IsWindow(dialog.m_hWnd));
  EXPECT_EQ(host.FileDialogRequests().size(), 1u) << "a command reached the window during the load";
  EXPECT_TRUE(host.OpenedAddresses().empty()) << "a click reached the window during the load";
}

// Every way in ends in the same analysis: the open-file dialog (the button's command, Ctrl+O),
// a drop of files (the first one is taken) and a direct call, as the command line makes.
TEST_F(MainDialogTest, EveryWayInShowsTheSameWindow) {
  const std::string picture = WritePng(dir, "Harbour.png", 1800, 1200);
  const std::string other = WritePng(dir, "other.png", 300, 200);
  Analyze(&picture);
  const std::vector<std::wstring> fields = Fields();
  ASSERT_EQ(fields[3], L"1800 X 1200 Pixels");
  std::vector<COLORREF> expected;
  const auto pixels = [&] {
    std::vector<COLORREF> all;
    for (int y = 0; y < 571; y += 2) {
      for (int x = 0; x < 794; x += 2) all.push_back(host.Pixel(dialog.m_hWnd, x, y));
    }
    return all;
  };
  expected = pixels();

  struct Way {
    const char* name;
    std::function<void()> open;
  } ways[] = {
      {"Ctrl+O",
       [&] {
         host.AnswerOpenFile(picture);
         host.KeyDown(dialog.m_hWnd, VK_CONTROL);
         host.Key(dialog.m_hWnd, 'O');
         host.KeyUp(dialog.m_hWnd, VK_CONTROL);
       }},
      {"a drop on the preview",
       [&] {
         EXPECT_TRUE(HostDropFiles(dialog.m_hWnd, POINT{200, 200}, {picture, other}));
       }},
      {"a drop on the background",
       [&] {
         EXPECT_TRUE(HostDropFiles(dialog.m_hWnd, POINT{700, 30}, {picture}));
       }},
      {"a direct call", [&] { dialog.Analyse(WideFromBytes(picture)); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Analyze(&other);
    ASSERT_EQ(Text(dialog.mDimensionsEdit), L"300 X 200 Pixels");
    way.open();
    host.Pump();
    EXPECT_EQ(Fields(), fields);
    EXPECT_EQ(pixels(), expected);
  }
}

// Ctrl+C copies the lines quenmoor-info prints for the picture; with no picture shown it copies
// nothing, and in an edit field with a selection it copies that selection.
TEST_F(MainDialogTest, CtrlCCopiesTheAnswerAsQuenmoorInfoPrintsIt) {
  const auto copy = [&](HWND focus) {
    SetFocus(focus);
    host.KeyDown(dialog.m_hWnd, VK_CONTROL);
    host.Key(dialog.m_hWnd, 'C');
    host.KeyUp(dialog.m_hWnd, VK_CONTROL);
    host.Pump();
  };
  host.SetClipboardText(L"before");
  copy(dialog.mAnalyzeButton.m_hWnd);
  EXPECT_EQ(host.Clipboard(), L"before");

  const std::string picture = WritePng(dir, "pic.png", 3000, 2000);
  Analyze(&picture);
  wchar_t size[kTextCapacity];
  FormatSizeText(size, kTextCapacity, static_cast<std::int64_t>(fs::file_size(picture)));
  const std::wstring expected = L"Format: png\nSize: " + std::wstring(size) + L"\nLocation: " +
                                WideFromBytes(picture) +
                                L"\nDimensions: 3000 X 2000 Pixels\nAspect ratio:  1.50 (3:2)\n"
                                L"Max High quality print possible (Centimeter): 300 X 200 cm\n"
                                L"Max High quality print possible (Inch): 118.1\" X 78.7\"\n";
  copy(dialog.mAnalyzeButton.m_hWnd);
  EXPECT_EQ(host.Clipboard(), expected);

  // A selection in the Location field is the field's own to copy.
  dialog.mLocationEdit.SendMessage(EM_SETSEL, 0, 4);
  copy(dialog.mLocationEdit.m_hWnd);
  EXPECT_EQ(host.Clipboard(), WideFromBytes(picture).substr(0, 4));
  dialog.mLocationEdit.SendMessage(EM_SETSEL, 0, 0);
  copy(dialog.mLocationEdit.m_hWnd);
  EXPECT_EQ(host.Clipboard(), expected);
}

// The chooser lists every extension the kit loads under "Any Image" (with a dot each), the TIFF
// entry shows both spellings, no description starts with a stray semicolon.
TEST_F(MainDialogTest, TheChooserOffersEveryLoadableExtension) {
  Analyze(nullptr);
  ASSERT_EQ(host.FileDialogRequests().size(), 1u);
  const OpenFileRequest& request = host.FileDialogRequests()[0];
  ASSERT_GE(request.filters.size(), 7u);
  EXPECT_EQ(request.selectedFilter, 0u);
  EXPECT_EQ(request.filters[0].first, L"Any Image");
  const std::wstring any = L";" + request.filters[0].second + L";";
  for (const wchar_t* ext :
       {L"jpg", L"jpeg", L"jpe", L"jfif", L"tif", L"tiff", L"png", L"wmf", L"ska", L"orf"}) {
    EXPECT_NE(any.find(L";*." + std::wstring(ext) + L";"), std::wstring::npos)
        << WideToUtf8ForTest(ext);
  }
  for (const imaging::KnownExtension& e : imaging::KnownExtensions()) {
    EXPECT_NE(any.find(L";*." + std::wstring(e.ext) + L";"), std::wstring::npos)
        << WideToUtf8ForTest(e.ext);
  }
  const std::pair<std::wstring, std::wstring> tiff{L"Tiff Image (*.tif;*.tiff)", L"*.tif;*.tiff"};
  EXPECT_NE(std::find(request.filters.begin(), request.filters.end(), tiff), request.filters.end());
  for (const auto& [description, pattern] : request.filters) {
    EXPECT_NE(description.front(), L';') << WideToUtf8ForTest(description);
    EXPECT_EQ(pattern.find(L"*wmf"), std::wstring::npos);
  }
  EXPECT_EQ(request.filters[1].first.rfind(L"Jpeg Image (*.jpg;", 0), 0u);
  // Current cameras' raw files have their own entry.
  const auto raw = std::find_if(request.filters.begin(), request.filters.end(),
                                [](const auto& f) { return f.first.rfind(L"Camera Raw", 0) == 0; });
  ASSERT_NE(raw, request.filters.end());
  const std::wstring rawList = L";" + raw->second + L";";
  for (const wchar_t* ext : {L"cr3", L"rw2", L"nrw", L"orf", L"raf", L"arw", L"pef", L"srw", L"3fr",
                             L"iiq", L"erf", L"mos", L"dcr", L"kdc", L"mrw", L"x3f"}) {
    EXPECT_NE(rawList.find(L";*." + std::wstring(ext) + L";"), std::wstring::npos)
        << WideToUtf8ForTest(ext);
  }
  EXPECT_EQ(request.filters.back(),
            (std::pair<std::wstring, std::wstring>{L"All Files(*.*)", L"*.*"}));
}

// Any path the system opens fits, however long; a longer answer is a failure that is said, not a
// silent cancel.
TEST_F(MainDialogTest, LongPathsOpenAndAnOverlongOneFailsAloud) {
  fs::path folder = dir;
  while (folder.string().size() < 300) folder /= std::string(60, 'd');
  fs::create_directories(folder);
  const std::string picture = WritePng(folder, "picture with a long path.png", 640, 480);
  ASSERT_GT(picture.size(), 300u);
  Analyze(&picture);
  EXPECT_EQ(Text(dialog.mLocationEdit), WideFromBytes(picture));
  EXPECT_EQ(Text(dialog.mDimensionsEdit), L"640 X 480 Pixels");

  const std::string overlong = "/" + std::string(5000, 'x') + ".png";
  Analyze(&overlong);
  EXPECT_EQ(Fields(), std::vector<std::wstring>(5));
  EXPECT_EQ(std::wstring(PrintAnalysis.statusLine1), L"Invalid file.");
  EXPECT_FALSE(dialog.mPreview.mLoaded);
  EXPECT_NE(dialog.FailureText().find(L"longer than the system allows"), std::wstring::npos);
}

// The chooser opens where the last picture was, across runs (a new window reads the state file);
// without a remembered folder the host chooses. Names that are not UTF-8 survive the round trip.
TEST_F(MainDialogTest, TheChooserOpensInTheFolderOfTheLastPicture) {
  const std::string stateFile = (dir / "state/quenmoor/last-folder").string();
  dialog.SetStateFile(stateFile);
  Analyze(nullptr);
  EXPECT_EQ(host.FileDialogRequests().back().initialFolder, L"");

  const fs::path odd = dir / "Urlaub \xE4";  // Latin-1, not UTF-8
  fs::create_directories(odd);
  const std::string picture = WritePng(odd, "pic.png", 300, 200);
  Analyze(&picture);
  Analyze(nullptr);
  EXPECT_EQ(host.FileDialogRequests().back().initialFolder, WideFromBytes(odd.string()));
  EXPECT_EQ(ReadLastFolder(stateFile), WideFromBytes(odd.string()));

  // A dropped picture counts as well, even one that does not load.
  const fs::path other = dir / "other";
  fs::create_directories(other);
  EXPECT_TRUE(HostDropFiles(dialog.m_hWnd, POINT{200, 200}, {(other / "broken.jpg").string()}));
  host.Pump();
  EXPECT_EQ(ReadLastFolder(stateFile), WideFromBytes(other.string()));

  // A remembered folder that is gone is not offered.
  fs::remove_all(other);
  EXPECT_EQ(ReadLastFolder(stateFile), L"");
  EXPECT_EQ(ReadLastFolder((dir / "no-such-file").string()), L"");
}

TEST(LastFolder, TheStateFileFollowsXdgStateHome) {
  const char* savedState = std::getenv("XDG_STATE_HOME");
  const std::string state = savedState != nullptr ? savedState : "";
  setenv("XDG_STATE_HOME", "/tmp/state-here", 1);
  EXPECT_EQ(DefaultStateFile(), "/tmp/state-here/quenmoor/last-folder");
  setenv("XDG_STATE_HOME", "relative/state",
         1);  // not absolute: ignored, as the XDG base directory rules say
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(DefaultStateFile(), "/home/someone/.local/state/quenmoor/last-folder");
  if (savedState != nullptr) {
    setenv("XDG_STATE_HOME", state.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

// The keyboard shows where the focus is: no ring while only the mouse was used, a ring around
// the focused button's artwork once Tab moved the focus.
TEST_F(MainDialogTest, TabShowsAFocusRingAroundTheArtworkTheMouseDoesNot) {
  const auto ringDrawn = [&](CBmpBtn& button) {
    RECT art = button.ArtBounds(button.CurrentFrame());
    InflateRect(&art, 2, 2);
    RECT client{};
    button.GetClientRect(&client);
    IntersectRect(&art, &art, &client);
    POINT corner{art.left, art.top};
    ClientToScreen(button.m_hWnd, &corner);
    ScreenToClient(dialog.m_hWnd, &corner);
    // Every other pixel of the ring's top edge has the text colour.
    int dark = 0;
    for (int dx = 0; dx < 20; dx += 2)
      dark += host.Pixel(dialog.m_hWnd, corner.x + dx, corner.y) == GetSysColor(COLOR_WINDOWTEXT);
    return dark == 10;
  };
  CBmpBtn* buttons[] = {&dialog.mAnalyzeButton, &dialog.mWebButton, &dialog.mLogoButton};
  for (CBmpBtn* b : buttons) EXPECT_FALSE(IsRectEmpty(&static_cast<const RECT&>(b->ArtBounds(0))));

  host.Click(dialog.m_hWnd, 100,
             490);  // the mouse on the Analyze button (the chooser is cancelled)
  host.Pump();
  host.MouseMove(dialog.m_hWnd, 5, 5);
  host.Pump();
  for (CBmpBtn* b : buttons) EXPECT_FALSE(ringDrawn(*b));

  CBmpBtn* focused = nullptr;
  for (int step = 0; step < 3; ++step) {
    host.Key(dialog.m_hWnd, VK_TAB);
    host.Pump();
    for (CBmpBtn* b : buttons) {
      if (GetFocus() == b->m_hWnd) focused = b;
    }
    ASSERT_NE(focused, nullptr);
    for (CBmpBtn* b : buttons) EXPECT_EQ(ringDrawn(*b), b == focused) << step;
  }
}

// The units switch from the keyboard without a tab stop on the radios: Alt+C and Alt+I (their
// letters underlined while Alt is held), then the arrow keys move between the two and select.
TEST_F(MainDialogTest, UnitsSwitchWithMnemonicsAndArrowKeys) {
  const HWND top = dialog.m_hWnd;
  const auto alt = [&](UINT key) {
    host.KeyDown(top, VK_MENU);
    host.Key(top, key);
    host.KeyUp(top, VK_MENU);
    host.Pump();
  };
  const auto key = [&](UINT vk) {
    host.Key(top, vk);
    host.Pump();
  };
  const auto expectUnit = [&](CButton& radio, int units) {
    EXPECT_EQ(GetFocus(), radio.m_hWnd);
    EXPECT_EQ(radio.GetCheck(), BST_CHECKED);
    EXPECT_EQ(dialog.mCentimeterRadio.GetCheck() + dialog.mInchRadio.GetCheck(), BST_CHECKED);
    EXPECT_EQ(PrintAnalysis.units, units);
  };
  const std::string picture = WritePng(dir, "pic.png", 3000, 2000);
  Analyze(&picture);
  alt('C');
  expectUnit(dialog.mCentimeterRadio, 0);
  EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), L"300 X 200 cm");
  key(VK_RIGHT);
  expectUnit(dialog.mInchRadio, 1);
  EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), L"118.1\" X 78.7\"");
  key(VK_RIGHT);  // round the two, past the other controls of the group
  expectUnit(dialog.mCentimeterRadio, 0);
  key(VK_UP);
  expectUnit(dialog.mInchRadio, 1);
  alt('C');
  alt('I');
  expectUnit(dialog.mInchRadio, 1);

  // The letters are underlined only while Alt is held.
  RECT radio{};
  GetWindowRect(dialog.mCentimeterRadio, &radio);
  POINT corner{radio.left, radio.top};
  ScreenToClient(top, &corner);
  const auto shown = [&] {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < radio.bottom - radio.top; ++y) {
      for (int x = 0; x < radio.right - radio.left; ++x)
        pixels.push_back(host.Pixel(top, corner.x + x, corner.y + y));
    }
    return pixels;
  };
  const std::vector<COLORREF> plain = shown();
  host.KeyDown(top, VK_MENU);
  host.Pump();
  EXPECT_NE(shown(), plain);
  host.KeyUp(top, VK_MENU);
  host.Pump();
  EXPECT_EQ(shown(), plain);
}

// Space on a focused picture button: down shows it pushed, up clicks; Esc in between cancels the
// click and is not the dialog's Esc (which would open the web page).
TEST_F(MainDialogTest, SpaceClicksTheFocusedPictureButtonOnRelease) {
  const HWND top = dialog.m_hWnd;
  dialog.mAnalyzeButton.SetFocus();
  host.KeyDown(top, VK_SPACE);
  host.Pump();
  EXPECT_EQ(dialog.mAnalyzeButton.CurrentFrame(), CBmpBtn::kPressedFrame);
  EXPECT_TRUE(host.FileDialogRequests().empty());
  host.KeyUp(top, VK_SPACE);
  host.Pump();
  EXPECT_EQ(host.FileDialogRequests().size(), 1u);  // the chooser, cancelled
  EXPECT_EQ(dialog.mAnalyzeButton.CurrentFrame(), CBmpBtn::kNormalFrame);

  host.KeyDown(top, VK_SPACE);
  host.Key(top, VK_ESCAPE);
  host.KeyUp(top, VK_SPACE);
  host.Pump();
  EXPECT_EQ(host.FileDialogRequests().size(), 1u);
  EXPECT_TRUE(host.OpenedAddresses().empty());
  EXPECT_EQ(dialog.mAnalyzeButton.CurrentFrame(), CBmpBtn::kNormalFrame);
}

// A long path wraps in the Location field; the wheel over it scrolls to the file's name and back.
TEST_F(MainDialogTest, TheWheelScrollsTheLocationField) {
  fs::path folder = dir;
  while (folder.string().size() < 200) folder /= std::string(30, 'f');
  fs::create_directories(folder);
  const std::string picture = WritePng(folder, "the name at the end.png", 300, 200);
  Analyze(&picture);
  ASSERT_GT(dialog.mLocationEdit.SendMessage(EM_GETLINECOUNT, 0, 0), 3);
  RECT field{};
  GetWindowRect(dialog.mLocationEdit, &field);
  POINT middle{(field.left + field.right) / 2, (field.top + field.bottom) / 2};
  ScreenToClient(dialog.m_hWnd, &middle);
  const auto firstLine = [&] {
    return dialog.mLocationEdit.SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0);
  };
  ASSERT_EQ(firstLine(), 0);
  const std::vector<std::wstring> before = Fields();
  for (int notch = 0; notch < 20; ++notch)
    host.Wheel(dialog.m_hWnd, middle.x, middle.y, -WHEEL_DELTA);
  host.Pump();
  const LRESULT last = firstLine();
  EXPECT_GT(last, 0);
  // The last line, with the file's name, stands at the bottom, not alone at the top.
  EXPECT_LT(last, dialog.mLocationEdit.SendMessage(EM_GETLINECOUNT, 0, 0) - 1);
  // A fine wheel's small steps add up to a notch.
  for (int step = 0; step < 4; ++step)
    host.Wheel(dialog.m_hWnd, middle.x, middle.y, WHEEL_DELTA / 4);
  host.Pump();
  EXPECT_LT(firstLine(), last);
  for (int notch = 0; notch < 20; ++notch)
    host.Wheel(dialog.m_hWnd, middle.x, middle.y, WHEEL_DELTA);
  host.Pump();
  EXPECT_EQ(firstLine(), 0);
  // Elsewhere the wheel changes nothing.
  host.Wheel(dialog.m_hWnd, 200, 200, -WHEEL_DELTA);
  host.Pump();
  EXPECT_EQ(Fields(), before);
}

// What quenmoor-info writes on stderr for a file: "Sorry. Cant load. PATH: reason".
std::wstring InfoFailureLine(const std::string& path) {
  const std::string command = std::string("'") + QUENMOOR_INFO + "' '" + path + "' 2>&1 >/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return L"";
  std::string out;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return WideFromBytes(out);
}

// After a failed load the tooltip gives quenmoor-info's reason, and Ctrl+C copies the failure as
// quenmoor-info prints it instead of the previous picture's answer.
TEST_F(MainDialogTest, AFailureIsToldAndCopiedAsQuenmoorInfoTellsIt) {
  const std::string good = WritePng(dir, "good.png", 2100, 1500);
  const std::string truncated = (dir / "holiday.jpg").string();
  fs::copy_file(fs::path(QUENMOOR_TEST_DATA) / "jpeg/bad_half.jpg", truncated);
  const std::string wrongKind = (dir / "not really.png").string();
  fs::copy_file(fs::path(QUENMOOR_TEST_DATA) / "jpeg/bad_half.jpg", wrongKind);
  const std::string unknown = (dir / "notes.txt").string();
  std::FILE* f = std::fopen(unknown.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("text", f);
  std::fclose(f);
  const std::string missing = (dir / "gone.png").string();
  const std::string folder = (dir / "folder.jpg").string();
  fs::create_directories(folder);
  for (const std::string* path : {&truncated, &wrongKind, &unknown, &missing, &folder}) {
    SCOPED_TRACE(*path);
    Analyze(&good);
    Analyze(path);
    const std::wstring info = InfoFailureLine(*path);
    ASSERT_FALSE(info.empty());
    EXPECT_NE(dialog.FailureReason(), L"the picture could not be read");
    EXPECT_EQ(info.substr(info.size() - dialog.FailureReason().size() - 1),
              dialog.FailureReason() + L"\n");
    host.KeyDown(dialog.m_hWnd, VK_CONTROL);
    host.Key(dialog.m_hWnd, 'C');
    host.KeyUp(dialog.m_hWnd, VK_CONTROL);
    host.Pump();
    EXPECT_EQ(host.Clipboard(), info);
  }
}

// Runs `step` once from inside the modal loop of a load (a timer fires there), then lets the
// load go on.
struct DuringLoad {
  static inline CMainDlg* dialog = nullptr;
  static inline std::function<void()> step;
  static inline int runs = 0;
  static void Arm(CMainDlg& d, std::function<void()> s) {
    dialog = &d;
    step = std::move(s);
    runs = 0;
    SetTimer(d.m_hWnd, 77, 20, [](HWND hwnd, UINT, UINT_PTR, DWORD) {
      if (!dialog->mPreview.Loading() || runs > 0) return;
      ++runs;
      KillTimer(hwnd, 77);
      step();
    });
  }
};

// Esc during a load cancels it: the window is as it was before, whatever it showed.
TEST_F(MainDialogTest, EscCancelsALoadAndTheWindowStaysAsItWas) {
  const std::string huge = (dir / "huge.png").string();
  ASSERT_TRUE(imaging::testing::WriteInflatingPng(huge, 65535, 65535, 10, 120, 200));
  const std::string good = WritePng(dir, "good.png", 2100, 1500);
  const std::string broken = (dir / "broken.jpg").string();
  fs::copy_file(fs::path(QUENMOOR_TEST_DATA) / "jpeg/bad_half.jpg", broken);
  const auto pixels = [&] {
    std::vector<COLORREF> all;
    for (int y = 0; y < 571; y += 3) {
      for (int x = 0; x < 794; x += 3) all.push_back(host.Pixel(dialog.m_hWnd, x, y));
    }
    return all;
  };
  for (const std::string* before : {&good, &broken}) {
    SCOPED_TRACE(*before);
    Analyze(before);
    const std::vector<std::wstring> fields = Fields();
    const std::vector<COLORREF> shown = pixels();
    const std::wstring tip = dialog.FailureText();
    const std::wstring copy = dialog.CopyText();
    DuringLoad::Arm(dialog, [&] { host.Key(dialog.m_hWnd, VK_ESCAPE); });
    Analyze(&huge);
    EXPECT_EQ(DuringLoad::runs, 1);
    EXPECT_TRUE(dialog.mPreview.LoadCancelled());
    EXPECT_EQ(Fields(), fields);
    EXPECT_EQ(dialog.FailureText(), tip);
    EXPECT_EQ(dialog.CopyText(), copy);
    EXPECT_EQ(pixels(), shown);
    EXPECT_TRUE(host.OpenedAddresses().empty()) << "Esc opened the web page too";
  }
}

// A picture dropped or chosen (Ctrl+O, the Analyze button) during a load replaces it.
TEST_F(MainDialogTest, APictureDroppedOrChosenDuringALoadReplacesIt) {
  const std::string huge = (dir / "huge.png").string();
  ASSERT_TRUE(imaging::testing::WriteInflatingPng(huge, 65535, 65535, 10, 120, 200));
  const std::string small = WritePng(dir, "small.png", 300, 200);
  const std::string first = WritePng(dir, "first.png", 1000, 800);
  const HWND top = dialog.m_hWnd;
  struct Way {
    const char* name;
    std::function<void()> act;
  } ways[] = {
      {"a drop",
       [&] {
         EXPECT_TRUE(HostDropFiles(top, POINT{200, 200}, {small}));
       }},
      {"Ctrl+O",
       [&] {
         host.AnswerOpenFile(small);
         host.KeyDown(top, VK_CONTROL);
         host.Key(top, 'O');
         host.KeyUp(top, VK_CONTROL);
       }},
      {"the Analyze button",
       [&] {
         host.AnswerOpenFile(small);
         host.Click(top, 100, 490);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Analyze(&first);
    ASSERT_EQ(Text(dialog.mDimensionsEdit), L"1000 X 800 Pixels");
    DuringLoad::Arm(dialog, way.act);
    Analyze(&huge);
    EXPECT_EQ(DuringLoad::runs, 1);
    EXPECT_EQ(Text(dialog.mDimensionsEdit), L"300 X 200 Pixels");
    EXPECT_EQ(Text(dialog.mLocationEdit), WideFromBytes(small));
    EXPECT_EQ(dialog.FailureText(), L"");
  }
}

// The toolkit object behind `hwnd`.
template <class T>
T* ObjectOf(HWND hwnd) {
  return dynamic_cast<T*>(toolkit::CWindowImplRoot::FromHandle(hwnd));
}

void CtrlKey(host::HeadlessHost& host, HWND top, UINT vk) {
  host.KeyDown(top, VK_CONTROL);
  host.Key(top, vk);
  host.KeyUp(top, VK_CONTROL);
}

// Ctrl+P: a modal second window over the main one, with the standard sizes of the window's
// units judged, a distance entry that refuses nonsense with a line under it, Ctrl+C copying the
// table as quenmoor-info prints it, and Esc closing it (the main window's Esc stays its own).
TEST_F(MainDialogTest, CtrlPOpensThePrintSizesDialogModally) {
  const std::string picture = WritePng(dir, "big.png", 6000, 4000);
  Analyze(&picture);
  dialog.SendMessage(WM_COMMAND, CMainDlg::kCentimeterRadioId, 0);
  host.SetClipboardText(L"");
  int step = 0;
  HWND sizes = nullptr;
  host.onStarved = [&] {
    switch (step++) {
      case 0: {
        sizes = GetActiveWindow();
        ASSERT_NE(sizes, dialog.m_hWnd);
        EXPECT_EQ(Text(sizes), L"Print sizes");
        EXPECT_EQ(Text(GetDlgItem(sizes, CPrintSizesDlg::kColourLineId)),
                  L"Colour: sRGB, 8 bits per sample");
        EXPECT_FALSE(IsWindowEnabled(dialog.m_hWnd));
        const auto* table = ObjectOf<CSizeTable>(GetDlgItem(sizes, CPrintSizesDlg::kTableId));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->Rows().size(), 13u);  // the cm sizes and A4 to A0
        EXPECT_EQ(table->Rows()[2].size, L"20 x 30 cm");
        EXPECT_EQ(table->Rows()[2].perUnit, L"200.0 /cm");
        EXPECT_EQ(table->Rows()[2].sharpFrom, L"17 cm");
        EXPECT_EQ(table->Rows()[6].sharpFrom, L"52 cm");
        EXPECT_EQ(GetFocus(), table->m_hWnd);
        host.Key(sizes, VK_DOWN);
        CtrlKey(host, sizes, 'C');
        return;
      }
      case 1: {
        const auto* table = ObjectOf<CSizeTable>(GetDlgItem(sizes, CPrintSizesDlg::kTableId));
        EXPECT_EQ(table->Selected(), 1);
        const std::wstring copied = host.Clipboard();
        EXPECT_EQ(copied.find(L"Format: png\n"), 0u);
        EXPECT_NE(copied.find(L"\nDimensions: 6000 X 4000 Pixels\n"), std::wstring::npos);
        EXPECT_NE(copied.find(L"\nPrint 20 x 30 cm (30 x 20 cm): 200.0 pixels per cm, 0.0% "
                              L"cropped, Excellent, sharp from 17 cm\n"),
                  std::wstring::npos);
        EXPECT_NE(copied.find(L"\nSharp from 3 m: up to 523.6 x 349.1 cm (206.1 x 137.4 in)\n"),
                  std::wstring::npos);
        HWND distance = GetDlgItem(sizes, CPrintSizesDlg::kDistanceEditId);
        SetFocus(distance);
        SendMessageW(distance, EM_SETSEL, 0, -1);
        host.Char(sizes, L'0');
        return;
      }
      case 2:
        EXPECT_EQ(Text(GetDlgItem(sizes, CPrintSizesDlg::kDistanceErrorId)),
                  L"The distance must be more than 0.");
        EXPECT_EQ(Text(GetDlgItem(sizes, CPrintSizesDlg::kDistanceResultId)), L"");
        for (wchar_t c : std::wstring(L"1e308")) host.Char(sizes, c);
        return;
      case 3:
        EXPECT_EQ(Text(GetDlgItem(sizes, CPrintSizesDlg::kDistanceErrorId)),
                  L"The distance must be at most 1 km.");
        host.Key(sizes, VK_ESCAPE);
        return;
      default:
        ADD_FAILURE() << "the dialog is still waiting at step " << step;
        PostQuitMessage(host::HeadlessHost::kStarvedExitCode);
    }
  };
  CtrlKey(host, dialog.m_hWnd, 'P');
  host.Pump();
  EXPECT_EQ(step, 4);
  EXPECT_FALSE(IsWindow(sizes));
  EXPECT_TRUE(IsWindowEnabled(dialog.m_hWnd));
  EXPECT_TRUE(host.OpenedAddresses().empty());  // Esc closed the dialog, not the main window's way
}

// A right click (or the menu key) shows Open..., Copy and Print sizes... with their shortcuts;
// the keyboard picks one. Without a picture, Copy and Print sizes cannot be chosen.
TEST_F(MainDialogTest, RightClickMenuLeadsToTheSameCommands) {
  int step = 0;
  host.onStarved = [&] {
    HWND menu = TrackedMenuWindow();
    switch (step++) {
      case 0:
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(IsWindowVisible(menu));
        // Copy and Print sizes are greyed: Down wraps round to Open; Esc leaves the menu
        // without a command.
        host.Key(dialog.m_hWnd, VK_DOWN);
        host.Key(dialog.m_hWnd, VK_ESCAPE);
        return;
      case 1:
        ASSERT_NE(menu, nullptr);
        host.Key(dialog.m_hWnd, VK_DOWN);  // Copy
        host.Key(dialog.m_hWnd, VK_DOWN);  // over the separator to Print sizes
        host.Key(dialog.m_hWnd, VK_RETURN);
        return;
      case 2:
        EXPECT_EQ(menu, nullptr);
        EXPECT_EQ(Text(GetActiveWindow()), L"Print sizes");
        host.Key(GetActiveWindow(), VK_ESCAPE);
        return;
      default:
        ADD_FAILURE() << "still waiting at step " << step;
        PostQuitMessage(host::HeadlessHost::kStarvedExitCode);
    }
  };
  const auto rightClick = [&] {
    host.MouseDown(dialog.m_hWnd, 600, 120, MouseButton::Right);
    host.MouseUp(dialog.m_hWnd, 600, 120, MouseButton::Right);
    host.Pump();
  };
  // The first time from the keyboard: the menu key.
  host.Key(dialog.m_hWnd, 0x5D);
  host.Pump();
  EXPECT_EQ(step, 1);
  EXPECT_TRUE(host.FileDialogRequests().empty());
  EXPECT_EQ(TrackedMenuWindow(), nullptr);

  const std::string picture = WritePng(dir, "pic.png", 3000, 2000);
  Analyze(&picture);
  rightClick();
  EXPECT_EQ(step, 3);
  EXPECT_EQ(host.FileDialogRequests().size(), 1u);  // only the analyse above asked for a file
}

// The largest-print label takes no clicks, but pointing at it tells where the print sizes are.
TEST_F(MainDialogTest, LargestPrintLabelTellsTheShortcut) {
  host.ScriptClock();
  const RECT box = CMainDlg::kMaxPrintBox;
  host.MouseMove(dialog.m_hWnd, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
  host.Pump();
  host.AdvanceClock(1000);
  host.Pump();
  HWND tip = dialog.mMaxPrintTip.m_hWnd;
  ASSERT_TRUE(IsWindowVisible(tip));
  TOOLINFOW current{};
  current.cbSize = sizeof current;
  wchar_t text[128] = {};
  current.lpszText = text;
  ASSERT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&current)));
  SendMessageW(tip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&current));
  EXPECT_EQ(std::wstring(text), L"Print sizes: Ctrl+P");
}

}  // namespace
}  // namespace quenmoor::ui
