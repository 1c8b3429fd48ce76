#include "ui/maindlg.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/print_analysis.h"
#include "platform/host/headless/headless_host.h"
#include "platform/text/wide_text.h"
#include "tests/imaging/inflating_png.h"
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
  for (std::size_t i = 0; i < pixels.size(); i += 3) pixels[i] = 40, pixels[i + 1] = 120, pixels[i + 2] = 200;
  EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
  return path.string();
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
    ASSERT_NE(dialog.Create(nullptr), nullptr);
    dialog.ShowWindow(SW_SHOWNORMAL);
    host.Pump(dialog.m_hWnd);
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
    host.Pump(dialog.m_hWnd);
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
  } boxes[] = {{&dialog.mFormatEdit, 79, 98}, {&dialog.mSizeEdit, 111, 129},
               {&dialog.mLocationEdit, 142, 193}, {&dialog.mDimensionsEdit, 206, 225},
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

// Cancelling changes nothing; a refused file after a good one leaves the fields of the good one.
TEST_F(MainDialogTest, CancelAndFailuresKeepTheFields) {
  Analyze(nullptr);
  EXPECT_EQ(Fields(), std::vector<std::wstring>(5));
  EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), L"Too Small");

  const std::string good = WritePng(dir, "good.png", 2100, 1500);
  Analyze(&good);
  const std::vector<std::wstring> after = Fields();
  EXPECT_EQ(after[3], L"2100 X 1500 Pixels");
  const std::wstring label = Text(dialog.mMaxPrintLabel.m_hWnd);

  const std::string broken = (dir / "broken.jpg").string();
  std::FILE* f = std::fopen(broken.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture at all", f);
  std::fclose(f);
  Analyze(&broken);
  EXPECT_EQ(Fields(), after);
  EXPECT_EQ(Text(dialog.mMaxPrintLabel.m_hWnd), label);
  EXPECT_EQ(std::wstring(PrintAnalysis.statusLine1), L"Sorry.");
  EXPECT_EQ(PrintAnalysis.printable, 0);  // the record is reset, the fields are not

  const std::string unknown = (dir / "notes.txt").string();
  Analyze(&unknown);
  EXPECT_EQ(std::wstring(PrintAnalysis.statusLine1), L"Invalid format.");
  EXPECT_EQ(Fields(), after);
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
  host.Pump(dialog.m_hWnd);
  ASSERT_EQ(host.OpenedAddresses().size(), 1u);
  EXPECT_EQ(host.OpenedAddresses()[0], std::wstring(VendorSite) + L"/photos-on-canvas.asp");
  EXPECT_TRUE(IsWindow(dialog.m_hWnd));
}

TEST_F(MainDialogTest, ClosingEndsTheLoopWithExitCodeZero) {
  host.Close(dialog.m_hWnd);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_FALSE(IsWindow(dialog.m_hWnd));
}

// While a picture loads, the window takes no commands (Esc, a click on Analyze, Enter are
// dropped) but Alt+F4 still closes it: the load stops and the loop ends with exit code 0.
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
      script.host->Key(top, VK_ESCAPE);
      script.host->Click(top, 100, 490);  // the Analyze button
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
  EXPECT_TRUE(host.OpenedAddresses().empty()) << "Esc reached the window during the load";
}

}  // namespace
}  // namespace quenmoor::ui
