#include "analysis/print_sizes.h"

#include <algorithm>
#include <cmath>

#include "analysis/print_analysis.h"

namespace quenmoor {

namespace {

constexpr double kExactCentimetresPerInch = 2.54;

constexpr StandardPrint kPrints[] = {
    {L"10 x 15 cm", 10, 15, PrintUnit::kCentimetre},
    {L"13 x 18 cm", 13, 18, PrintUnit::kCentimetre},
    {L"20 x 30 cm", 20, 30, PrintUnit::kCentimetre},
    {L"30 x 45 cm", 30, 45, PrintUnit::kCentimetre},
    {L"40 x 60 cm", 40, 60, PrintUnit::kCentimetre},
    {L"50 x 75 cm", 50, 75, PrintUnit::kCentimetre},
    {L"60 x 90 cm", 60, 90, PrintUnit::kCentimetre},
    {L"80 x 120 cm", 80, 120, PrintUnit::kCentimetre},
    {L"4 x 6 in", 4, 6, PrintUnit::kInch},
    {L"5 x 7 in", 5, 7, PrintUnit::kInch},
    {L"8 x 10 in", 8, 10, PrintUnit::kInch},
    {L"8 x 12 in", 8, 12, PrintUnit::kInch},
    {L"11 x 14 in", 11, 14, PrintUnit::kInch},
    {L"12 x 18 in", 12, 18, PrintUnit::kInch},
    {L"16 x 20 in", 16, 20, PrintUnit::kInch},
    {L"20 x 30 in", 20, 30, PrintUnit::kInch},
    {L"24 x 36 in", 24, 36, PrintUnit::kInch},
    {L"A4", 21.0, 29.7, PrintUnit::kCentimetre},
    {L"A3", 29.7, 42.0, PrintUnit::kCentimetre},
    {L"A2", 42.0, 59.4, PrintUnit::kCentimetre},
    {L"A1", 59.4, 84.1, PrintUnit::kCentimetre},
    {L"A0", 84.1, 118.9, PrintUnit::kCentimetre},
};

}  // namespace

std::span<const StandardPrint> StandardPrints() {
  return kPrints;
}

std::int32_t QualityOfPitch(double centimetresPerPixel) {
  // A pitch between two rows takes the coarser row's quality: never better than the table says.
  // The rows stand for whole hundredths; their floats lie a little off them (0.12f is below
  // 0.12), so the comparison is with the hundredth itself.
  for (const QualityRow& row : QualityTable) {
    const double hundredth = std::round(static_cast<double>(row.pitch) * 100.0) / 100.0;
    if (centimetresPerPixel <= hundredth) return row.quality;
  }
  return 0;
}

const wchar_t* VerdictOfQuality(std::int32_t quality) {
  if (quality <= 0) return TooSmallText;
  if (quality >= kExcellentQuality) return L"Excellent";
  if (quality >= kGoodQuality) return L"Good";
  return L"Not Recommended";
}

PrintFit FitPrint(std::uint32_t width, std::uint32_t height, const StandardPrint& print) {
  PrintFit fit;
  fit.print = &print;
  const bool portrait = width < height;
  fit.width = portrait ? print.shortSide : print.longSide;
  fit.height = portrait ? print.longSide : print.shortSide;
  const double w = width;
  const double h = height;
  // Filling the print, the side that fits tighter sets the scale; the other side is cropped.
  fit.pixelsPerUnit = std::min(w / fit.width, h / fit.height);
  const double usedPixels = fit.width * fit.height * fit.pixelsPerUnit * fit.pixelsPerUnit;
  fit.cropPercent = std::max(0.0, 100.0 * (1.0 - usedPixels / (w * h)));
  const double unitInCentimetres = print.unit == PrintUnit::kInch ? kExactCentimetresPerInch : 1.0;
  fit.quality = QualityOfPitch(unitInCentimetres / fit.pixelsPerUnit);
  fit.verdict = VerdictOfQuality(fit.quality);
  return fit;
}

}  // namespace quenmoor
