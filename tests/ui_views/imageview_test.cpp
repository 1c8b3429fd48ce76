// The preview: the fit of loaded pictures to the pixel, the status lines after each kind of
// failure, and what each load leaves in the analysis record.
#include "ui/imageview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <type_traits>

#include "tests/imaging/encode.h"
#include "tests/imaging/inflating_png.h"
#include "tests/ui_views/views_test_support.h"

namespace quenmoor::ui::test {
namespace {

namespace enc = quenmoor::imaging::testing;

constexpr POINT kOrigin{40, 70};
constexpr int kPane = 350;
constexpr COLORREF kPictureColour = RGB(10, 120, 200);

struct Found {
  RECT box{0, 0, 0, 0};
  int count = 0;
};

class ImageViewTest : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    ASSERT_NE(view_.Create(parent_, RECT{40, 70, 390, 420}, L"mImgView", 0x56000000, 0, 10),
              nullptr);
    host_.Pump();
  }
  void TearDown() override {
    if (view_.IsWindow()) view_.DestroyWindow();
    ViewFixture::TearDown();
  }

  // Loads the picture and, as the analyse command does, analyses it; then everything repaints.
  bool LoadAndAnalyse(const std::string& path) {
    if (!view_.LoadPicture(Wide(path).c_str())) return false;
    AnalysisTexts texts{};
    AnalyzePicture(PrintAnalysis, view_.mImage.PixelWidth(), view_.mImage.PixelHeight(), texts);
    return true;
  }

  // Where the pane shows `colour`, and on how many pixels.
  Found FindColour(COLORREF colour) const {
    Found f;
    for (int y = 0; y < kPane; ++y) {
      for (int x = 0; x < kPane; ++x) {
        if (PixelAt(kOrigin, x, y) != colour) continue;
        if (f.count == 0) f.box = RECT{x, y, x + 1, y + 1};
        f.box.left = std::min<LONG>(f.box.left, x);
        f.box.top = std::min<LONG>(f.box.top, y);
        f.box.right = std::max<LONG>(f.box.right, x + 1);
        f.box.bottom = std::max<LONG>(f.box.bottom, y + 1);
        ++f.count;
      }
    }
    return f;
  }

  // The pane must show exactly the two status lines in the 40-pixel grey font, centred in their
  // bands, over what the parent painted.
  void ExpectStatusLines(const wchar_t* line1, const wchar_t* line2, const RECT* skip = nullptr) {
    Reference ref(kPane, kPane, kParentColour);
    HFONT font = VardenaFont(40, FW_NORMAL);
    HGDIOBJ old = SelectObject(ref.dc(), font);
    SetTextColor(ref.dc(), RGB(150, 150, 150));
    SetBkMode(ref.dc(), TRANSPARENT);
    RECT band1{0, 150, kPane, 200};
    RECT band2{0, 200, kPane, 250};
    DrawTextW(ref.dc(), line1, -1, &band1, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    DrawTextW(ref.dc(), line2, -1, &band2, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    SelectObject(ref.dc(), old);
    DeleteObject(font);
    int differing = 0;
    int ink = 0;
    for (int y = 0; y < kPane; ++y) {
      for (int x = 0; x < kPane; ++x) {
        const POINT here{x, y};
        if (skip != nullptr && PtInRect(skip, here)) continue;
        const COLORREF want = ref.At(x, y);
        if (want != kParentColour) ++ink;
        if (PixelAt(kOrigin, x, y) != want) ++differing;
      }
    }
    EXPECT_GT(ink, 200) << "the reference shows no text";
    EXPECT_EQ(differing, 0) << "pixels that differ from the status lines "
                            << std::wstring(line1).size();
  }

  CImageView view_;
  TempDir dir_;
};

struct FitCase {
  std::uint32_t width;
  std::uint32_t height;
  RECT drawn;  // x, y, x + width, y + height in the pane
};

class ImageViewFitTest : public ImageViewTest, public ::testing::WithParamInterface<FitCase> {};

// The fitted rectangle follows the analysis' orientation and truncated ratio, to the pixel.
TEST_P(ImageViewFitTest, DrawsThePictureInItsFittedRectangle) {
  const FitCase& c = GetParam();
  const std::string path = dir_.File("picture.png");
  ASSERT_TRUE(WriteSolidPng(path, c.width, c.height, kPictureColour));
  ASSERT_TRUE(LoadAndAnalyse(path));
  Repaint();
  const Found f = FindColour(kPictureColour);
  EXPECT_EQ(f.box.left, c.drawn.left);
  EXPECT_EQ(f.box.top, c.drawn.top);
  EXPECT_EQ(f.box.right, c.drawn.right);
  EXPECT_EQ(f.box.bottom, c.drawn.bottom);
  // A solid rectangle: every pixel inside is the picture's.
  EXPECT_EQ(f.count, (f.box.right - f.box.left) * (f.box.bottom - f.box.top));
  // Nothing but the picture is drawn: the rest shows what the parent painted.
  EXPECT_EQ(FindColour(kParentColour).count, kPane * kPane - f.count);
}

INSTANTIATE_TEST_SUITE_P(
    Pane, ImageViewFitTest,
    ::testing::Values(FitCase{3000, 2000, {0, 58, 350, 291}},
                      FitCase{2000, 3000, {59, 0, 290, 350}},
                      FitCase{4000, 3000, {0, 43, 350, 306}},
                      FitCase{1920, 1080, {0, 76, 350, 273}},
                      FitCase{1080, 1920, {77, 0, 273, 350}}, FitCase{500, 500, {0, 0, 350, 350}},
                      FitCase{1000, 1001, {1, 0, 347, 350}}, FitCase{200, 100, {75, 125, 275, 225}},
                      // More than 100 times taller than wide: the truncated ratio is 0.00, the
                      // picture still shows as a strip 1 pixel wide.
                      FitCase{3, 400, {175, 0, 176, 350}},
                      // So flat that the fitted height truncates to 0: 1 pixel high.
                      FitCase{2000, 3, {0, 174, 350, 175}}),
    [](const auto& p) {
      return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
    });

// A chart of one-pixel lines finer than the pane: the preview shows it as the area average of
// the picture (even grey), not as the moiré that picking one pixel of every few would show.
TEST_F(ImageViewTest, AFineLineChartIsReducedWithoutAliasing) {
  // 1000 x 700: vertical black and white lines above, horizontal ones below. The store keeps
  // every pixel; the pane shows it 350 x 246 at (0, 51).
  enc::Picture chart;
  chart.width = 1000;
  chart.height = 700;
  chart.rgba.resize(std::size_t{chart.width} * chart.height * 4);
  for (std::uint32_t y = 0; y < chart.height; ++y) {
    for (std::uint32_t x = 0; x < chart.width; ++x) {
      const bool white = y < 350 ? x % 2 == 1 : y % 2 == 1;
      std::uint8_t* px = chart.rgba.data() + (std::size_t{y} * chart.width + x) * 4;
      px[0] = px[1] = px[2] = white ? 255 : 0;
      px[3] = 255;
    }
  }
  const std::string path = dir_.File("chart.png");
  enc::WriteFile(path, enc::EncodePng(chart));
  ASSERT_TRUE(LoadAndAnalyse(path));
  Repaint();
  constexpr int kLeft = 0, kTop = 51, kWidth = 350, kHeight = 246;

  // The exact area average of the chart over each pane pixel, and the nearest pixel.
  const double sx = static_cast<double>(chart.width) / kWidth;
  const double sy = static_cast<double>(chart.height) / kHeight;
  const auto value = [&](std::uint32_t x, std::uint32_t y) {
    return static_cast<double>(chart.At(x, y)[0]);
  };
  double worst = 0, total = 0, worstNearest = 0;
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      const double x0 = i * sx, x1 = x0 + sx, y0 = j * sy, y1 = y0 + sy;
      double sum = 0;
      for (auto y = static_cast<std::uint32_t>(y0); y < y1 && y < chart.height; ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (auto x = static_cast<std::uint32_t>(x0); x < x1 && x < chart.width; ++x) {
          const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
          sum += wx * wy * value(x, y);
        }
      }
      const double expected = sum / (sx * sy);
      const double got = static_cast<double>(GetRValue(PixelAt(kOrigin, kLeft + i, kTop + j)));
      // The first and last pixel of a side see past the edge, where the filter repeats it.
      if (i > 0 && j > 0 && i + 1 < kWidth && j + 1 < kHeight) {
        worst = std::max(worst, std::abs(got - expected));
        total += std::abs(got - expected);
      }
      const double nearest = value(static_cast<std::uint32_t>((i + 0.5) * sx),
                                   static_cast<std::uint32_t>((j + 0.5) * sy));
      worstNearest = std::max(worstNearest, std::abs(nearest - expected));
    }
  }
  const double mean = total / ((kWidth - 2) * (kHeight - 2));
  RecordProperty("worst_difference", std::to_string(worst));
  RecordProperty("mean_difference", std::to_string(mean));
  RecordProperty("worst_difference_of_a_pick", std::to_string(worstNearest));
  EXPECT_LE(worst, 4.0);
  EXPECT_LE(mean, 1.0);
  EXPECT_GT(worstNearest, 80.0);  // the chart does tell a reduction from a pick
  // The picture stays in its place, to the pixel.
  EXPECT_EQ(PixelAt(kOrigin, kLeft + 5, kTop - 1), kParentColour);
  EXPECT_EQ(PixelAt(kOrigin, kLeft + 5, kTop + kHeight), kParentColour);
  EXPECT_NE(PixelAt(kOrigin, kLeft + 5, kTop), kParentColour);
  EXPECT_NE(PixelAt(kOrigin, kLeft + 5, kTop + kHeight - 1), kParentColour);
}

TEST_F(ImageViewTest, ShowsTheDefaultStatusLinesBeforeAnyPicture) {
  Repaint();
  EXPECT_FALSE(view_.mLoaded);
  EXPECT_EQ(view_.mPath[0], L'\0');
  EXPECT_EQ(view_.mExtension[0], L'\0');
  ExpectStatusLines(DefaultStatusLine1, DefaultStatusLine2);
}

// Loads that succeed: the extension that picked the type is kept as typed; names ending in
// .jpeg, .tiff or .jfif load by that extension; content that does not match the name still
// loads when a decoder takes it.
TEST_F(ImageViewTest, KeepsThePathAndTheExtensionThatPickedTheType) {
  const enc::Picture small = enc::Solid(8, 6, 10, 120, 200);
  struct Case {
    std::string name;
    enc::Bytes bytes;
    const wchar_t* extension;
  };
  const Case cases[] = {
      {"shot.PNG", enc::EncodePng(small), L"PNG"},
      {"shot.JPG", enc::EncodeJpeg(small), L"JPG"},
      {"shot.jpe", enc::EncodeJpeg(small), L"jpe"},
      {"shot.jpeg", enc::EncodeJpeg(small), L"jpeg"},
      {"shot.JFIF", enc::EncodeJpeg(small), L"JFIF"},
      {"scan.TIFF", enc::EncodeTiff(small), L"TIFF"},
      {"scan.tif", enc::EncodeTiff(small), L"tif"},
      {"really-a-png.jpg", enc::EncodePng(small), L"jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    enc::WriteFile(path, c.bytes);
    PrintAnalysis.SetStatusLines(SorryStatusLine, CantLoadStatusLine);
    ASSERT_TRUE(view_.LoadPicture(Wide(path).c_str()));
    EXPECT_TRUE(view_.mLoaded);
    EXPECT_EQ(view_.mImage.PixelWidth(), 8u);
    EXPECT_EQ(view_.mImage.PixelHeight(), 6u);
    EXPECT_STREQ(view_.mPath, Wide(path).c_str());
    EXPECT_STREQ(view_.mExtension, c.extension);
    EXPECT_EQ(PrintAnalysis.statusLine1, DefaultStatusLine1);
    EXPECT_EQ(PrintAnalysis.statusLine2, DefaultStatusLine2);
  }
}

// A path longer than the path buffer loads, and the buffer keeps its first 1023 characters.
TEST_F(ImageViewTest, APathLongerThanItsBufferIsCutToTheBuffer) {
  std::string path = dir_.File("");
  for (int i = 0; i < 6; ++i) {
    path += std::string(200, static_cast<char>('a' + i)) + "/";
    std::filesystem::create_directory(path);
  }
  path += "picture.png";
  ASSERT_GT(path.size(), 1100u);
  ASSERT_TRUE(WriteSolidPng(path, 4, 4, kPictureColour));
  ASSERT_TRUE(view_.LoadPicture(Wide(path).c_str()));
  EXPECT_EQ(std::wcslen(view_.mPath), 1023u);
  EXPECT_EQ(std::wstring(view_.mPath), Wide(path).substr(0, 1023));
  EXPECT_STREQ(view_.mExtension, L"png");
}

enum class Record { kUnchanged, kReset };

struct FailCase {
  const char* what;
  std::string (*path)(const TempDir&);
  const wchar_t* line1;
  const wchar_t* line2;
  Record record;
};

class ImageViewFailureTest : public ImageViewTest,
                             public ::testing::WithParamInterface<FailCase> {};

// After a failed load the pane shows the failure's two status lines, not the picture shown
// before, and the record is left or reset as the failure asks.
TEST_P(ImageViewFailureTest, ShowsTheStatusLinesAndLeavesTheRecordAsTheFailureSays) {
  const FailCase& c = GetParam();
  const std::string good = dir_.File("good.png");
  ASSERT_TRUE(WriteSolidPng(good, 600, 400, kPictureColour));
  ASSERT_TRUE(LoadAndAnalyse(good));
  PrintAnalysis.units = 0;
  Repaint();
  ASSERT_GT(FindColour(kPictureColour).count, 0);
  const PrintAnalysisState before = PrintAnalysis;

  EXPECT_FALSE(view_.LoadPicture(Wide(c.path(dir_)).c_str()));
  EXPECT_FALSE(view_.mLoaded);
  EXPECT_EQ(PrintAnalysis.statusLine1, c.line1);
  EXPECT_EQ(PrintAnalysis.statusLine2, c.line2);
  PrintAnalysisState expected = before;
  if (c.record == Record::kReset) {
    expected = PrintAnalysisState{};
    expected.units = 0;
  }
  EXPECT_EQ(PrintAnalysis.units, expected.units);
  EXPECT_EQ(PrintAnalysis.aspectRatio, expected.aspectRatio);
  EXPECT_EQ(PrintAnalysis.printable, expected.printable);
  EXPECT_EQ(PrintAnalysis.portrait, expected.portrait);
  EXPECT_EQ(PrintAnalysis.maxPrintWidth, expected.maxPrintWidth);
  EXPECT_EQ(PrintAnalysis.imageSize[0], expected.imageSize[0]);
  EXPECT_EQ(PrintAnalysis.imageSize[1], expected.imageSize[1]);

  // The load invalidated the pane with erase; its next paint shows the status lines only.
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(view_, &update, FALSE));
  host_.Pump();
  EXPECT_EQ(FindColour(kPictureColour).count, 0);
  ExpectStatusLines(c.line1, c.line2);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ImageViewFailureTest,
    ::testing::Values(
        FailCase{"FourCharacters", [](const TempDir&) { return std::string("a.pn"); },
                 InvalidFileStatusLine, TryAgainStatusLine, Record::kUnchanged},
        FailCase{"NoPictureType", [](const TempDir&) { return std::string("a.txt"); },
                 InvalidFormatStatusLine, TryAgainStatusLine, Record::kUnchanged},
        FailCase{"TypeOnlyBeforeTheLastDot",
                 [](const TempDir& d) { return d.File("picture.png.bak"); },
                 InvalidFormatStatusLine, TryAgainStatusLine, Record::kUnchanged},
        FailCase{"MissingFile", [](const TempDir& d) { return d.File("missing.png"); },
                 SorryStatusLine, CantLoadStatusLine, Record::kReset},
        FailCase{"NoDecoderTakesIt",
                 [](const TempDir& d) {
                   const std::string p = d.File("notes.jpg");
                   enc::WriteFile(p, enc::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
                   return p;
                 },
                 SorryStatusLine, CantLoadStatusLine, Record::kReset}),
    [](const auto& p) { return std::string(p.param.what); });

// Five characters are enough to reach the type test and the load.
TEST_F(ImageViewTest, FiveCharactersReachTheLoad) {
  EXPECT_FALSE(view_.LoadPicture(L"a.png"));  // no such file here
  EXPECT_EQ(PrintAnalysis.statusLine1, SorryStatusLine);
  EXPECT_EQ(PrintAnalysis.statusLine2, CantLoadStatusLine);
}

// A null path changes nothing and asks for no repaint.
TEST_F(ImageViewTest, ANullPathChangesNothing) {
  PrintAnalysis.SetStatusLines(InvalidFileStatusLine, TryAgainStatusLine);
  host_.Pump();
  EXPECT_FALSE(view_.LoadPicture(nullptr));
  EXPECT_FALSE(view_.mLoaded);
  EXPECT_EQ(PrintAnalysis.statusLine1, InvalidFileStatusLine);
  EXPECT_EQ(PrintAnalysis.statusLine2, TryAgainStatusLine);
  EXPECT_FALSE(GetUpdateRect(view_, nullptr, FALSE));
}

// A long load runs off the window's thread: meanwhile the pane paints "Loading ..." and, after a
// moment, a progress bar with the busy cursor up; destroying the window stops the decode, and
// LoadPicture returns without touching anything.
TEST_F(ImageViewTest, PaintsProgressDuringALongLoadAndStopsWhenTheWindowGoes) {
  const std::string path = dir_.File("huge.png");
  ASSERT_TRUE(enc::WriteInflatingPng(path, 65535, 65535, 10, 120, 200));

  using Self = std::remove_pointer_t<decltype(this)>;
  struct Watch {
    Self* test = nullptr;
    int ticks = 0;
    bool sawBar = false;
    bool repainted = false;
    bool busyCursor = false;
    std::chrono::steady_clock::time_point closedAt{};
  };
  static Watch watch;
  watch = Watch{this};
  // Timers run inside the load's modal loop: the test looks at the window from there.
  SetTimer(parent_, 1, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    Self* t = watch.test;
    ++watch.ticks;
    constexpr RECT bar = CImageView::kProgressBar;
    const bool barShown =
        t->PixelAt(kOrigin, bar.left, bar.top) == CImageView::kGridGray &&
        t->PixelAt(kOrigin, bar.left + 1, bar.top + 1) == CImageView::kAccentOrange;
    if (!barShown) return;
    if (!watch.sawBar) {
      watch.sawBar = true;
      watch.busyCursor = t->host_.Cursor() == CursorShape::Wait;
      t->ExpectStatusLines(LoadingStatusLine, DefaultStatusLine2, &bar);
      // Everything painted anew, as when the window is uncovered.
      RedrawWindow(t->parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return;
    }
    if (!watch.repainted) {
      watch.repainted = true;
      t->ExpectStatusLines(LoadingStatusLine, DefaultStatusLine2, &bar);
      watch.closedAt = std::chrono::steady_clock::now();
      DestroyWindow(t->parent_);
    }
  });
  const bool loaded = view_.LoadPicture(Wide(path).c_str());
  const auto stoppedAfter = std::chrono::steady_clock::now() - watch.closedAt;

  EXPECT_FALSE(loaded);
  EXPECT_TRUE(watch.sawBar) << "no progress bar in " << watch.ticks << " ticks";
  EXPECT_TRUE(watch.busyCursor);
  ASSERT_TRUE(watch.repainted);
  EXPECT_FALSE(view_.mLoaded);
  EXPECT_FALSE(view_.Loading());
  EXPECT_EQ(PrintAnalysis.statusLine1, LoadingStatusLine) << "a stopped load changes nothing more";
  EXPECT_NE(host_.Cursor(), CursorShape::Wait);
  // The whole decode takes many seconds; a stopped one ends at its next read.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(stoppedAfter).count(), 3000);
}

// The preview of a worked example and of the status lines, saved to look at when
// QUENMOOR_VIEWS_PNG_DIR names a directory.
TEST_F(ImageViewTest, SavesThePreviewToLookAt) {
  const char* out = std::getenv("QUENMOOR_VIEWS_PNG_DIR");
  if (out == nullptr) GTEST_SKIP() << "QUENMOOR_VIEWS_PNG_DIR not set";
  Repaint();
  const RECT pane{40, 70, 390, 420};
  EXPECT_TRUE(SaveArea(pane, std::string(out) + "/preview_empty.png"));
  const std::string path = dir_.File("picture.png");
  ASSERT_TRUE(WriteSolidPng(path, 3000, 2000, kPictureColour));
  ASSERT_TRUE(LoadAndAnalyse(path));
  Repaint();
  EXPECT_TRUE(SaveArea(pane, std::string(out) + "/preview_3000x2000.png"));
}

}  // namespace
}  // namespace quenmoor::ui::test
