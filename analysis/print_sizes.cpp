#include "analysis/print_sizes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/format_text.h"
#include "analysis/print_analysis.h"

namespace quenmoor {

namespace {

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

PrintFit FitPrint(std::uint32_t width, std::uint32_t height, const StandardPrint& print,
                  double acuityMinutes) {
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
  fit.sharpFromCm = SharpFromCm(fit.pixelsPerUnit / unitInCentimetres, acuityMinutes);
  return fit;
}

namespace {

// The tangent of an acuity angle. Acuities are minutes of arc: below a degree the series below
// is exact to double precision (the next term is under 1e-19 of the result). Written out, it keeps
// the maths library's processor-specific tan out of quenmoor-info's static link.
double TanOfMinutes(double minutes) {
  const double x = minutes / 60.0 * std::numbers::pi / 180.0;
  const double x2 = x * x;
  return x *
         (1.0 + x2 * (1.0 / 3.0 + x2 * (2.0 / 15.0 + x2 * (17.0 / 315.0 + x2 * 62.0 / 2835.0))));
}

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

const wchar_t* UnitText(PrintUnit unit) {
  return unit == PrintUnit::kInch ? L"in" : L"cm";
}

}  // namespace

double SharpFromCm(double pixelsPerCm, double acuityMinutes) {
  return 1.0 / (pixelsPerCm * TanOfMinutes(acuityMinutes));
}

SharpPrint SharpAtDistance(std::uint32_t width, std::uint32_t height, double distanceCm,
                           double acuityMinutes) {
  const double pixelSpan = distanceCm * TanOfMinutes(acuityMinutes);
  return {distanceCm, width * pixelSpan, height * pixelSpan};
}

std::optional<FilePrint> PrintAtFileResolution(std::uint32_t width, std::uint32_t height,
                                               const FileResolution& dpi) {
  if (!(dpi.xDpi > 0.0) || !(dpi.yDpi > 0.0)) return std::nullopt;  // NaN fails too
  const FilePrint print{width / dpi.xDpi * kExactCentimetresPerInch,
                        height / dpi.yDpi * kExactCentimetresPerInch};
  if (!std::isfinite(print.widthCm) || !std::isfinite(print.heightCm)) return std::nullopt;
  return print;
}

bool IsCameraDefaultResolution(const FileResolution& dpi) {
  return dpi.xDpi == 72.0 && dpi.yDpi == 72.0;
}

std::wstring SharpFromText(double centimetres, PrintUnit unit) {
  return L"sharp from " + DistanceText(centimetres, unit);
}

std::wstring DistanceText(double centimetres, PrintUnit unit) {
  // The unit changes where the shown number would reach the next one (99.6 cm is "1 m").
  if (unit == PrintUnit::kInch) {
    const double inches = centimetres / kExactCentimetresPerInch;
    if (std::round(inches) < 12.0) return Wide(FormatTrimmed(inches, 0)) + L" in";
    return Wide(FormatTrimmed(inches / 12.0, 1)) + L" ft";
  }
  if (std::round(centimetres) < 100.0) {
    return Wide(FormatTrimmed(centimetres, 0)) + L" cm";
  }
  return Wide(FormatTrimmed(centimetres / 100.0, 1)) + L" m";
}

std::wstring PrintFitLine(const PrintFit& fit) {
  const PrintUnit unit = fit.print->unit;
  return L"Print " + std::wstring(fit.print->name) + L" (" + Wide(FormatTrimmed(fit.width, 1)) +
         L" x " + Wide(FormatTrimmed(fit.height, 1)) + L" " + UnitText(unit) + L"): " +
         Wide(FormatFixed(fit.pixelsPerUnit, 1)) + L" pixels per " +
         (unit == PrintUnit::kInch ? L"inch" : L"cm") + L", " +
         Wide(FormatFixed(fit.cropPercent, 1)) + L"% cropped, " + fit.verdict + L", " +
         SharpFromText(fit.sharpFromCm, unit);
}

std::wstring SharpPrintLine(const SharpPrint& sharp, PrintUnit unit) {
  const auto pair = [&sharp](PrintUnit u) {
    const double scale = u == PrintUnit::kInch ? 1.0 / kExactCentimetresPerInch : 1.0;
    return Wide(FormatFixed(sharp.widthCm * scale, 1)) + L" x " +
           Wide(FormatFixed(sharp.heightCm * scale, 1)) + L" " + UnitText(u);
  };
  const PrintUnit other = unit == PrintUnit::kInch ? PrintUnit::kCentimetre : PrintUnit::kInch;
  return L"Sharp from " + DistanceText(sharp.distanceCm, unit) + L": up to " + pair(unit) + L" (" +
         pair(other) + L")";
}

}  // namespace quenmoor
