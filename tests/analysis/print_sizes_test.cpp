// Standard prints: turned to the picture, filled and cropped, judged by the quality table.
#include "analysis/print_sizes.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quenmoor
