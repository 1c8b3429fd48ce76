/*
 * Implements the analysis rules on PrintAnalysisState and the texts made from them. BeginAnalysis
 * stores the pixel size, orientation and printable flag, and FinishAnalysis must follow it.
 * FinishAnalysis computes the ratio, then the largest print width with that untruncated ratio, and
 * only then truncates the ratio that RatioName and FormatAspectText use. Intermediate values are
 * rounded to float through AsFloat where the rules store one, which is what lets truncated ratios
 * equal the table's float values exactly.
 */
#include "analysis/print_analysis.h"

#include <cmath>

namespace quenmoor {

PrintAnalysisState PrintAnalysis;

namespace {

// Rounds a double result to the 32-bit float where a rule stores one.
inline float AsFloat(double v) {
  return static_cast<float>(v);
}

}  // namespace

const wchar_t* RatioName(float truncatedRatio) {
  for (const StandardRatio& row : StandardRatioTable) {
    // Compares floats exactly and the first matching row wins. A portrait value of 0 is skipped,
    // so a ratio truncated to 0.00 never matches (1:1).
    if (truncatedRatio == row.landscape) return row.name;
    if (row.portrait != 0.0f && truncatedRatio == row.portrait) return row.name;
  }
  return NonStandardRatioName;
}

float TruncateRatio(float ratio) {
  // The float rounding before floor matters. 1.4f is 1.39999998, and times 100 that is 139.999998,
  // which rounds to the float 140. So a 1400 x 1000 picture truncates to 1.4 and is named "(7:5)",
  // not 1.39.
  const float scaled = AsFloat(static_cast<double>(ratio) * kTruncationScale);
  const double hundredths = std::floor(static_cast<double>(scaled));
  return AsFloat(hundredths / kTruncationScale);
}

void FormatSizeText(wchar_t* buffer, std::size_t capacity, std::int64_t bytes) {
  const float size = static_cast<float>(bytes);
  double divisor = 1.0;
  const wchar_t* unit = L"Bytes";
  // Each step applies only above its limit. 1000 bytes stay "1000 Bytes", while 1500 bytes show "2
  // KB (Kilo Bytes)" because 1.5 rounds half away from zero.
  if (size > kSizeStep) {
    divisor = kSizeStep;
    unit = L"KB (Kilo Bytes)";
    if (size > kSizeStep * kSizeStep) {
      divisor = kSizeStep * kSizeStep;
      unit = L"MB (Mega Bytes)";
      if (size > kSizeStep * kSizeStep * kSizeStep) {
        divisor = kSizeStep * kSizeStep * kSizeStep;
        unit = L"GB (Giga Bytes)";
      }
    }
  }
  const float shown = AsFloat(static_cast<double>(size) / divisor);
  FormatText(buffer, capacity, L"%.0f %s", shown, unit);
}

void FormatDimensionsText(wchar_t* buffer, std::size_t capacity, std::uint32_t width,
                          std::uint32_t height) {
  FormatText(buffer, capacity, L"%d X %d Pixels", width, height);
}

void PrintAnalysisState::ResetAnalysis() {
  aspectRatio = 1.0f;
  maxPrintWidth = 0.0f;
  imageSize[0] = 0.0f;
  imageSize[1] = 0.0f;
  statusLine1 = DefaultStatusLine1;
  statusLine2 = DefaultStatusLine2;
  portrait = 0;
  printable = 0;
}

void PrintAnalysisState::SetStatusLines(const wchar_t* line1, const wchar_t* line2) {
  statusLine1 = line1;
  statusLine2 = line2;
}

std::uint8_t PrintAnalysisState::IsPrintable() const {
  const double factor = kSideFactor;
  // With 0.15f, just above 0.15, a side needs at least 167 pixels: 166 gives 24.9 and 167 gives
  // 25.05.
  if (static_cast<double>(imageSize[0]) * factor < kPrintableMinimum) return 0;
  if (static_cast<double>(imageSize[1]) * factor < kPrintableMinimum) return 0;
  return 1;
}

float PrintAnalysisState::ComputeMaxPrintWidth() const {
  const double ratio = aspectRatio;
  const float widthCm = AsFloat(static_cast<double>(imageSize[0]) * kCentimetresPerPixel);
  const float heightCm = AsFloat(static_cast<double>(widthCm) / ratio);
  // The shorter side is capped at 220 cm. For a portrait picture that side is the width itself.
  // For a landscape or square picture it is the height, so the width becomes ratio * 220. For
  // example, 6000 x 3000 pixels is 600 x 300 cm, giving 2 * 220 = 440 cm.
  if (portrait == 1 && widthCm > kShorterSideCap) return static_cast<float>(kShorterSideCap);
  if (portrait == 0 && heightCm > kShorterSideCap) return AsFloat(ratio * kShorterSideCap);
  return AsFloat(static_cast<double>(imageSize[0]) * kCentimetresPerPixel);
}

float PrintAnalysisState::PrintHeight(float width) const {
  double ratio = aspectRatio;
  if (ratio == 0.0 && imageSize[1] > 0.0f) {
    ratio = AsFloat(static_cast<double>(imageSize[0]) / static_cast<double>(imageSize[1]));
  }
  // Gives 0 when no positive ratio is found, such as a ratio of 0 with no height.
  if (!(ratio > 0.0)) return 0.0f;
  return AsFloat(static_cast<double>(width) / ratio);
}

void PrintAnalysisState::FormatPrintSize(wchar_t* buffer, std::size_t capacity, float width) const {
  const float height = PrintHeight(width);
  if (units == 0) {
    FormatText(buffer, capacity, L"%0.0f X %0.0f cm", width, height);
    return;
  }
  // Inches divide by the float 2.54f, so 300 cm shows as 118.1".
  const double inch = kCentimetresPerInch;
  FormatText(buffer, capacity, L"%0.1f\" X %0.1f\"", static_cast<double>(width) / inch,
             static_cast<double>(height) / inch);
}

void PrintAnalysisState::MaxPrintText(wchar_t* buffer, std::size_t capacity) const {
  if (printable == 1) {
    FormatPrintSize(buffer, capacity, maxPrintWidth);
  } else {
    FormatText(buffer, capacity, L"%s", TooSmallText);
  }
}

void PrintAnalysisState::FormatAspectText(wchar_t* buffer, std::size_t capacity) const {
  FormatText(buffer, capacity, L"%5.2f %s", aspectRatio, RatioName(aspectRatio));
}

void PrintAnalysisState::BeginAnalysis(std::uint32_t width, std::uint32_t height) {
  imageSize[0] = static_cast<float>(width);
  imageSize[1] = static_cast<float>(height);
  // A square picture counts as landscape.
  portrait = width < height ? 1 : 0;
  printable = IsPrintable();
}

void PrintAnalysisState::FinishAnalysis() {
  aspectRatio = AsFloat(static_cast<double>(imageSize[0]) / static_cast<double>(imageSize[1]));
  maxPrintWidth = ComputeMaxPrintWidth();
  aspectRatio = TruncateRatio(aspectRatio);
}

void AnalyzePicture(PrintAnalysisState& record, std::uint32_t width, std::uint32_t height,
                    AnalysisTexts& texts) {
  record.BeginAnalysis(width, height);
  FormatDimensionsText(texts.dimensions, kTextCapacity, width, height);
  // The ratio text is made after FinishAnalysis, so it shows the truncated ratio. For example,
  // 4000 x 3000 gives " 1.33 (4:3)", padded to five characters by %5.2f.
  record.FinishAnalysis();
  record.FormatAspectText(texts.aspectRatio, kTextCapacity);
}

}  // namespace quenmoor
