// Standard prints: turned to the picture, filled and cropped, judged by the quality table.
#include "analysis/print_sizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quenmoor {
namespace {

const StandardPrint& PrintNamed(const std::wstring& name) {
  for (const StandardPrint& print : StandardPrints()) {
    if (name == print.name) return print;
  }
  ADD_FAILURE() << "no print named " << std::string(name.begin(), name.end());
  return StandardPrints()[0];
}

// Worked by hand: pixels per unit = the smaller of (pixels / print side) over both sides of the
// turned print; pitch = cm per unit / that; the quality is the first table row whose pitch is at
// least as coarse; crop = 1 - print area x density^2 / picture area.
TEST(PrintSizes, VerdictsWorkedByHand) {
  const struct {
    std::uint32_t width, height;
    const wchar_t* print;
    double shownWidth, shownHeight, perUnit, crop;
    int quality;
    const wchar_t* verdict;
  } cases[] = {
      {1200, 900, L"10 x 15 cm", 15, 10, 80.0, 11.11, 100, L"Excellent"},
      {1200, 900, L"60 x 90 cm", 90, 60, 13.33, 11.11, 100, L"Excellent"},
      {1200, 900, L"80 x 120 cm", 120, 80, 10.0, 11.11, 90, L"Good"},
      {1200, 900, L"A0", 118.9, 84.1, 10.09, 5.69, 90, L"Good"},
      {1200, 900, L"24 x 36 in", 36, 24, 33.33, 11.11, 100, L"Excellent"},
      // Portrait: the print stands upright too.
      {600, 900, L"80 x 120 cm", 80, 120, 7.5, 0.0, 70, L"Not Recommended"},
      {600, 900, L"60 x 90 cm", 60, 90, 10.0, 0.0, 90, L"Good"},
      {600, 900, L"24 x 36 in", 24, 36, 25.0, 0.0, 85, L"Good"},  // 0.1016 cm a pixel
      {600, 900, L"20 x 30 in", 20, 30, 30.0, 0.0, 95, L"Excellent"},
      {300, 200, L"30 x 45 cm", 45, 30, 6.67, 0.0, 65, L"Not Recommended"},  // the last row
      {300, 200, L"40 x 60 cm", 60, 40, 5.0, 0.0, 0, L"Too Small"},
      {300, 200, L"A4", 29.7, 21, 9.52, 5.71, 85, L"Good"},
      {300, 200, L"4 x 6 in", 6, 4, 50.0, 0.0, 100, L"Excellent"},
      {300, 200, L"8 x 10 in", 10, 8, 25.0, 16.67, 85, L"Good"},
      {300, 200, L"11 x 14 in", 14, 11, 18.18, 15.15, 70, L"Not Recommended"},
      {300, 200, L"16 x 20 in", 20, 16, 12.5, 16.67, 0, L"Too Small"},
      // A square picture counts as landscape.
      {1000, 1000, L"10 x 15 cm", 15, 10, 66.67, 33.33, 100, L"Excellent"},
  };
  for (const auto& c : cases) {
    const PrintFit fit = FitPrint(c.width, c.height, PrintNamed(c.print));
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                 std::string(c.print, c.print + wcslen(c.print)));
    EXPECT_DOUBLE_EQ(fit.width, c.shownWidth);
    EXPECT_DOUBLE_EQ(fit.height, c.shownHeight);
    EXPECT_NEAR(fit.pixelsPerUnit, c.perUnit, 0.01);
    EXPECT_NEAR(fit.cropPercent, c.crop, 0.01);
    EXPECT_EQ(fit.quality, c.quality);
    EXPECT_STREQ(fit.verdict, c.verdict);
  }
}

TEST(PrintSizes, EveryStandardSizeOnce) {
  std::wstring names;
  for (const StandardPrint& print : StandardPrints()) names += std::wstring(print.name) + L"|";
  EXPECT_EQ(names,
            L"10 x 15 cm|13 x 18 cm|20 x 30 cm|30 x 45 cm|40 x 60 cm|50 x 75 cm|60 x 90 cm|"
            L"80 x 120 cm|4 x 6 in|5 x 7 in|8 x 10 in|8 x 12 in|11 x 14 in|12 x 18 in|16 x 20 in|"
            L"20 x 30 in|24 x 36 in|A4|A3|A2|A1|A0|");
}

// The bands of the graph: 95% and above green, 80% to 90% blue, below red; past the last pitch
// nothing.
TEST(PrintSizes, BandsOfTheTable) {
  const struct {
    double pitch;
    int quality;
    const wchar_t* verdict;
  } cases[] = {
      {0.001, 100, L"Excellent"},      {0.08, 100, L"Excellent"},      {0.085, 95, L"Excellent"},
      {0.09, 95, L"Excellent"},        {0.095, 90, L"Good"},           {0.12, 80, L"Good"},
      {0.125, 75, L"Not Recommended"}, {0.15, 65, L"Not Recommended"}, {0.1501, 0, L"Too Small"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QualityOfPitch(c.pitch), c.quality) << c.pitch;
    EXPECT_STREQ(VerdictOfQuality(QualityOfPitch(c.pitch)), c.verdict) << c.pitch;
  }
}

// Worked by hand for a 6000 x 4000 picture: sharp from 1 / (pixels per cm x tan(acuity)).
TEST(PrintSizes, SharpFromWorkedByHand) {
  const struct {
    const wchar_t* print;
    double acuity;
    double perUnit, sharpCm;
    const wchar_t* line;
  } cases[] = {
      {L"20 x 30 cm", 1.0, 200.0, 17.19,
       L"Print 20 x 30 cm (30 x 20 cm): 200.0 pixels per cm, 0.0% cropped, Excellent, "
       L"sharp from 17 cm"},
      {L"60 x 90 cm", 1.0, 66.67, 51.57,
       L"Print 60 x 90 cm (90 x 60 cm): 66.7 pixels per cm, 0.0% cropped, Excellent, "
       L"sharp from 52 cm"},
      // A finer eye must stand twice as far back.
      {L"60 x 90 cm", 0.5, 66.67, 103.13,
       L"Print 60 x 90 cm (90 x 60 cm): 66.7 pixels per cm, 0.0% cropped, Excellent, "
       L"sharp from 1 m"},
      {L"A0", 0.75, 47.56, 96.37,
       L"Print A0 (118.9 x 84.1 cm): 47.6 pixels per cm, 5.7% cropped, Excellent, "
       L"sharp from 96 cm"},
      // Inch sizes: 500 pixels per inch is 196.9 per cm; the distance in inches, then feet.
      {L"8 x 10 in", 1.0, 500.0, 17.46,
       L"Print 8 x 10 in (10 x 8 in): 500.0 pixels per inch, 16.7% cropped, Excellent, "
       L"sharp from 7 in"},
      {L"24 x 36 in", 1.0, 166.67, 52.39,
       L"Print 24 x 36 in (36 x 24 in): 166.7 pixels per inch, 0.0% cropped, Excellent, "
       L"sharp from 1.7 ft"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.print, c.print + wcslen(c.print)) + " at " +
                 std::to_string(c.acuity));
    const PrintFit fit = FitPrint(6000, 4000, PrintNamed(c.print), c.acuity);
    EXPECT_NEAR(fit.pixelsPerUnit, c.perUnit, 0.01);
    EXPECT_NEAR(fit.sharpFromCm, c.sharpCm, 0.01);
    EXPECT_EQ(PrintFitLine(fit), c.line);
  }
}

// From 3 m each pixel may span 300 x tan(1') = 0.0873 cm.
TEST(PrintSizes, SharpAtDistanceWorkedByHand) {
  const struct {
    std::uint32_t width, height;
    double distanceCm, acuity, widthCm, heightCm;
    PrintUnit unit;
    const wchar_t* line;
  } cases[] = {
      {6000, 4000, 300, 1.0, 523.60, 349.07, PrintUnit::kCentimetre,
       L"Sharp from 3 m: up to 523.6 x 349.1 cm (206.1 x 137.4 in)"},
      {4000, 6000, 300, 1.0, 349.07, 523.60, PrintUnit::kCentimetre,
       L"Sharp from 3 m: up to 349.1 x 523.6 cm (137.4 x 206.1 in)"},
      {6000, 4000, 304.8, 1.0, 531.98, 354.66, PrintUnit::kInch,
       L"Sharp from 10 ft: up to 209.4 x 139.6 in (532.0 x 354.7 cm)"},
      {6000, 4000, 50, 0.5, 43.63, 29.09, PrintUnit::kCentimetre,
       L"Sharp from 50 cm: up to 43.6 x 29.1 cm (17.2 x 11.5 in)"},
  };
  for (const auto& c : cases) {
    const SharpPrint sharp = SharpAtDistance(c.width, c.height, c.distanceCm, c.acuity);
    EXPECT_NEAR(sharp.widthCm, c.widthCm, 0.01) << c.distanceCm;
    EXPECT_NEAR(sharp.heightCm, c.heightCm, 0.01) << c.distanceCm;
    EXPECT_EQ(SharpPrintLine(sharp, c.unit), c.line);
  }
}

// The unit changes where the rounded number reaches the next one.
TEST(PrintSizes, DistanceTexts) {
  const struct {
    double cm;
    PrintUnit unit;
    const wchar_t* text;
  } cases[] = {
      {17.19, PrintUnit::kCentimetre, L"17 cm"}, {99.49, PrintUnit::kCentimetre, L"99 cm"},
      {99.5, PrintUnit::kCentimetre, L"1 m"},    {523.6, PrintUnit::kCentimetre, L"5.2 m"},
      {29.2, PrintUnit::kInch, L"11 in"},        {29.21, PrintUnit::kInch, L"1 ft"},
      {118.9, PrintUnit::kInch, L"3.9 ft"},
  };
  for (const auto& c : cases) EXPECT_EQ(DistanceText(c.cm, c.unit), c.text) << c.cm;
}

// The print the file's own resolution gives; none for a resolution no printer takes.
TEST(PrintSizes, PrintAtFileResolution) {
  const auto print = PrintAtFileResolution(6000, 4000, {300.0, 300.0});
  ASSERT_TRUE(print.has_value());
  EXPECT_NEAR(print->widthCm, 50.8, 1e-9);
  EXPECT_NEAR(print->heightCm, 33.867, 0.001);
  const auto uneven = PrintAtFileResolution(6000, 4000, {300.0, 150.0});
  ASSERT_TRUE(uneven.has_value());
  EXPECT_NEAR(uneven->heightCm, 67.733, 0.001);
  for (const FileResolution bad : {FileResolution{0, 300}, FileResolution{300, -1},
                                   FileResolution{NAN, 300}, FileResolution{1e-320, 300}}) {
    EXPECT_FALSE(PrintAtFileResolution(6000, 4000, bad).has_value()) << bad.xDpi;
  }
  EXPECT_TRUE(IsCameraDefaultResolution({72, 72}));
  EXPECT_FALSE(IsCameraDefaultResolution({72, 300}));
}

}  // namespace
}  // namespace quenmoor
