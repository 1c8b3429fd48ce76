/*
 * Tests AnalyzePicture and PrintAnalysisState. From a picture's pixel width and height they derive
 * the orientation, a printable flag, and an aspect ratio text truncated to hundredths with a
 * standard name. They also derive a stored maximum print width and the label MaxPrintText writes
 * in centimetres or inches according to the record's units field. Other tests cover RatioName over
 * every hundredths count, the 167-pixel printable threshold, the rest values after construction
 * and ResetAnalysis, and FormatSizeText's decimal byte steps.
 */
#include "analysis/print_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quenmoor {
namespace {

std::wstring LabelText(const PrintAnalysisState& record, int units) {
  // Works on a copy so one analysed record can be rendered in both units without changing it.
  PrintAnalysisState copy = record;
  copy.units = units;
  wchar_t buffer[kTextCapacity];
  copy.MaxPrintText(buffer, kTextCapacity);
  return buffer;
}

// In the table, 10 pixels make a centimetre and the shorter side is capped at 220 cm. For 4000 x
// 3000 the width is 220 x 4000 / 3000 = 293.33334. The label height is that width divided by the
// truncated ratio 1.33, 220.55, shown as 221. In inches these become 115.5 and 86.8 after dividing
// by 2.54.
struct Example {
  std::uint32_t width, height;
  int portrait, printable;
  const wchar_t* aspect;
  float maxPrintWidth;
  const wchar_t* labelCm;
  const wchar_t* labelIn;
};

// The worked examples of the print-size rules.
const Example kExamples[] = {
    {3000, 2000, 0, 1, L" 1.50 (3:2)", 300.0f, L"300 X 200 cm", L"118.1\" X 78.7\""},
    {2000, 3000, 1, 1, L" 0.66 (3:2)", 200.0f, L"200 X 303 cm", L"78.7\" X 119.3\""},
    {4000, 3000, 0, 1, L" 1.33 (4:3)", 293.33334f, L"293 X 221 cm", L"115.5\" X 86.8\""},
    {3000, 4000, 1, 1, L" 0.75 (4:3)", 220.0f, L"220 X 293 cm", L"86.6\" X 115.5\""},
    {1920, 1080, 0, 1, L" 1.77 (16:9)", 192.0f, L"192 X 108 cm", L"75.6\" X 42.7\""},
    {1080, 1920, 1, 1, L" 0.56 (16:9)", 108.0f, L"108 X 193 cm", L"42.5\" X 75.9\""},
    {2100, 1500, 0, 1, L" 1.40 (7:5)", 210.0f, L"210 X 150 cm", L"82.7\" X 59.1\""},
    {1500, 2100, 1, 1, L" 0.71 (7:5)", 150.0f, L"150 X 211 cm", L"59.1\" X 83.2\""},
    {2500, 2000, 0, 1, L" 1.25 (5:4)", 250.0f, L"250 X 200 cm", L"98.4\" X 78.7\""},
    {2000, 2500, 1, 1, L" 0.80 (5:4)", 200.0f, L"200 X 250 cm", L"78.7\" X 98.4\""},
    {2300, 2300, 0, 1, L" 1.00 (1:1)", 220.0f, L"220 X 220 cm", L"86.6\" X 86.6\""},
    {2200, 2200, 0, 1, L" 1.00 (1:1)", 220.0f, L"220 X 220 cm", L"86.6\" X 86.6\""},
    {1925, 1000, 0, 1, L" 1.92 (Non standard)", 192.5f, L"193 X 100 cm", L"75.8\" X 39.5\""},
    {1050, 1000, 0, 1, L" 1.04 (Non standard)", 105.0f, L"105 X 101 cm", L"41.3\" X 39.7\""},
    {1000, 1001, 1, 1, L" 0.99 (Non standard)", 100.0f, L"100 X 101 cm", L"39.4\" X 39.8\""},
    {10000, 1000, 0, 1, L"10.00 (Non standard)", 1000.0f, L"1000 X 100 cm", L"393.7\" X 39.4\""},
    {167, 167, 0, 1, L" 1.00 (1:1)", 16.700001f, L"17 X 17 cm", L"6.6\" X 6.6\""},
    {166, 500, 1, 0, L" 0.33 (Non standard)", 16.6f, L"Too Small", L"Too Small"},
    {500, 166, 0, 0, L" 3.01 (Non standard)", 50.0f, L"Too Small", L"Too Small"},
    {100, 100, 0, 0, L" 1.00 (1:1)", 10.0f, L"Too Small", L"Too Small"},
};

TEST(PrintAnalysis, WorkedExamples) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(testing::Message() << e.width << " x " << e.height);
    PrintAnalysisState record;
    AnalysisTexts texts;
    AnalyzePicture(record, e.width, e.height, texts);
    EXPECT_EQ(record.portrait, e.portrait);
    EXPECT_EQ(record.printable, e.printable);
    EXPECT_EQ(std::wstring(texts.aspectRatio), e.aspect);
    // Exact float equality, so values such as 293.33334f and 16.700001f must be the very floats
    // the analysis stores.
    EXPECT_EQ(record.maxPrintWidth, e.maxPrintWidth);
    EXPECT_EQ(LabelText(record, 0), e.labelCm);
    EXPECT_EQ(LabelText(record, 1), e.labelIn);
    EXPECT_EQ(std::wstring(texts.dimensions),
              std::to_wstring(e.width) + L" X " + std::to_wstring(e.height) + L" Pixels");
  }
}

// Ratios are truncated after a rounding to float of the scaled value, never rounded.
TEST(PrintAnalysis, RatioTruncationAndNames) {
  struct Case {
    std::uint32_t width, height;
    const wchar_t* aspect;
  } cases[] = {
      {1339, 1000, L" 1.33 (4:3)"},
      {1340, 1000, L" 1.34 (Non standard)"},
      {1001, 1000, L" 1.00 (1:1)"},
      {1009, 1000, L" 1.00 (1:1)"},
      {1000, 1001, L" 0.99 (Non standard)"},
      {2100, 1500, L" 1.40 (7:5)"},
      {1050, 1000, L" 1.04 (Non standard)"},
      {1, 2147483647, L" 0.00 (Non standard)"},
      {2147483647, 1, L"2147483648.00 (Non standard)"},
  };
  for (const Case& c : cases) {
    PrintAnalysisState record;
    AnalysisTexts texts;
    AnalyzePicture(record, c.width, c.height, texts);
    EXPECT_EQ(std::wstring(texts.aspectRatio), c.aspect) << c.width << " x " << c.height;
  }
}

// Naming by exact float equality is the same as naming by the hundredths count.
TEST(PrintAnalysis, RatioNameFollowsTheHundredthsCount) {
  const auto expected = [](int count) -> std::wstring {
    // Each name has a landscape count and a portrait count; the portrait one is the truncated
    // reciprocal, so 2/3 gives 66 and 9/16 gives 56.
    switch (count) {
      case 100:
        return L"(1:1)";
      case 125:
      case 80:
        return L"(5:4)";
      case 133:
      case 75:
        return L"(4:3)";
      case 140:
      case 71:
        return L"(7:5)";
      case 150:
      case 66:
        return L"(3:2)";
      case 177:
      case 56:
        return L"(16:9)";
      default:
        return L"(Non standard)";
    }
  };
  // Covers every ratio from 0.00 to 1000.00; ASSERT stops at the first mismatch instead of
  // reporting thousands.
  for (int count = 0; count <= 100000; ++count) {
    const float ratio = static_cast<float>(count / 100.0);
    ASSERT_EQ(RatioName(ratio), expected(count)) << count;
  }
}

TEST(PrintAnalysis, PrintableNeedsAtLeast167PixelsOnBothSides) {
  struct Case {
    std::uint32_t width, height;
    int printable;
  } cases[] = {{166, 166, 0}, {167, 166, 0}, {166, 167, 0}, {167, 167, 1}, {100000, 166, 0}};
  for (const Case& c : cases) {
    PrintAnalysisState record;
    // BeginAnalysis alone sets what IsPrintable reads. Both sides need at least 167 pixels, so
    // 100000 x 166 still fails.
    record.BeginAnalysis(c.width, c.height);
    EXPECT_EQ(record.IsPrintable(), c.printable) << c.width << " x " << c.height;
  }
}

// A unit switch after an analysis changes the label only, and the print height is divided by the
// truncated ratio, so it may pass the cap.
// 1000 x 1001 has the ratio 0.999, truncated to 0.99: the height from the truncated ratio is
// 101.01 cm (39.8"), from the picture's own ratio it would be 100.1 cm (39.4").
TEST(PrintAnalysis, UnitSwitchUsesTheTruncatedRatio) {
  PrintAnalysisState record;
  AnalysisTexts texts;
  // 100 cm / 2.54 = 39.4" and 101.01 cm / 2.54 = 39.8", from the truncated ratio as described
  // above.
  AnalyzePicture(record, 1000, 1001, texts);
  EXPECT_EQ(LabelText(record, 0), L"100 X 101 cm");
  record.units = 1;
  wchar_t buffer[kTextCapacity];
  record.MaxPrintText(buffer, kTextCapacity);
  EXPECT_EQ(std::wstring(buffer), L"39.4\" X 39.8\"");
  record.units = 7;  // any value other than 0 means inches
  record.MaxPrintText(buffer, kTextCapacity);
  EXPECT_EQ(std::wstring(buffer), L"39.4\" X 39.8\"");
  EXPECT_EQ(record.aspectRatio, 0.99f);
  EXPECT_EQ(record.maxPrintWidth, 100.0f);
}

// More than 100 times taller than wide, the ratio truncates to 0.00; the print height then comes
// from the picture's own ratio instead of an infinite division.
TEST(PrintAnalysis, RatioTruncatedToZeroKeepsAFiniteHeight) {
  PrintAnalysisState record;
  AnalysisTexts texts;
  // Width is 16.7 cm, the ratio 0.00835 shows as 0.00, and the height 16.7 / (167 / 20000) = 2000
  // cm, or 787.4".
  AnalyzePicture(record, 167, 20000, texts);
  EXPECT_EQ(std::wstring(texts.aspectRatio), L" 0.00 (Non standard)");
  EXPECT_EQ(record.printable, 1);
  EXPECT_EQ(LabelText(record, 0), L"17 X 2000 cm");
  EXPECT_EQ(LabelText(record, 1), L"6.6\" X 787.4\"");
}

TEST(PrintAnalysis, StartsAndResetsToRestValues) {
  // A new record shows inches and "Too Small", because printable starts at 0.
  PrintAnalysisState fresh;
  EXPECT_EQ(fresh.units, 1);
  EXPECT_EQ(fresh.aspectRatio, 1.0f);
  EXPECT_EQ(fresh.printable, 0);
  EXPECT_EQ(fresh.statusLine1, DefaultStatusLine1);
  EXPECT_EQ(fresh.statusLine2, DefaultStatusLine2);
  EXPECT_EQ(LabelText(fresh, 1), L"Too Small");

  PrintAnalysisState record;
  AnalysisTexts texts;
  AnalyzePicture(record, 4000, 3000, texts);
  record.units = 0;
  record.SetStatusLines(SorryStatusLine, CantLoadStatusLine);
  // The units choice survives ResetAnalysis; the other fields and the status lines set just before
  // return to their rest values.
  record.ResetAnalysis();
  EXPECT_EQ(record.units, 0);
  EXPECT_EQ(record.aspectRatio, 1.0f);
  EXPECT_EQ(record.maxPrintWidth, 0.0f);
  EXPECT_EQ(record.imageSize[0], 0.0f);
  EXPECT_EQ(record.imageSize[1], 0.0f);
  EXPECT_EQ(record.portrait, 0);
  EXPECT_EQ(record.printable, 0);
  EXPECT_EQ(record.statusLine1, DefaultStatusLine1);
  EXPECT_EQ(record.statusLine2, DefaultStatusLine2);
}

TEST(SizeText, DecimalStepsWithStrictTests) {
  // Steps of 1000. A count moves to the next unit only when strictly above 1000 of the current
  // one, so 1000000 stays "1000 KB". The quotient is rounded half up: 1500 gives 2 and 2500 gives
  // 3.
  struct Case {
    std::int64_t bytes;
    const wchar_t* text;
  } cases[] = {
      {0, L"0 Bytes"},
      {1000, L"1000 Bytes"},
      {1001, L"1 KB (Kilo Bytes)"},
      {1500, L"2 KB (Kilo Bytes)"},
      {2500, L"3 KB (Kilo Bytes)"},
      {999999, L"1000 KB (Kilo Bytes)"},
      {1000000, L"1000 KB (Kilo Bytes)"},
      {1000001, L"1 MB (Mega Bytes)"},
      {1000000001, L"1000 MB (Mega Bytes)"},
      {1500000000, L"2 GB (Giga Bytes)"},
      {2147483648LL, L"2 GB (Giga Bytes)"},
      {5000000000LL, L"5 GB (Giga Bytes)"},
      // 2^63 / 10^9 rounds to the float 9223371776.
      {9223372036854775807LL, L"9223371776 GB (Giga Bytes)"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[kTextCapacity];
    FormatSizeText(buffer, kTextCapacity, c.bytes);
    EXPECT_EQ(std::wstring(buffer), c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace quenmoor
