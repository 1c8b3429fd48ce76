// Standard and custom print sizes and how well a picture fills each of them, judged by the quality
// graph's table (print quality against pixel pitch) and by the distance from which the eye no
// longer tells one pixel from the next.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quenmoor {

struct QualityRow {
  float pitch;           // centimetres per pixel
  std::int32_t quality;  // percent
};

inline constexpr QualityRow QualityTable[15] = {
    {0.01f, 100}, {0.02f, 100}, {0.03f, 100}, {0.04f, 100}, {0.05f, 100},
    {0.06f, 100}, {0.07f, 100}, {0.08f, 100}, {0.09f, 95},  {0.10f, 90},
    {0.11f, 85},  {0.12f, 80},  {0.13f, 75},  {0.14f, 70},  {0.15f, 65},
};

// The graph's bands: its green band holds 95% and above, its blue band 80% to 90%, its red band
// the rest of the table.
inline constexpr std::int32_t kExcellentQuality = 95;
inline constexpr std::int32_t kGoodQuality = 80;

enum class PrintUnit { kCentimetre, kInch };

// The inch as defined, for print sizes and resolutions (the largest-print rules use the float).
inline constexpr double kExactCentimetresPerInch = 2.54;

struct StandardPrint {
  const wchar_t* name;  // "10 x 15 cm", "4 x 6 in", "A4"; a custom size's name is owned elsewhere
  double shortSide;     // in `unit`
  double longSide;
  PrintUnit unit;
};

// Photo sizes in centimetres and inches, then ISO A4 to A0 (in centimetres).
std::span<const StandardPrint> StandardPrints();

struct PrintFit {
  const StandardPrint* print = nullptr;
  // The print turned to the picture's orientation (a square picture counts as landscape), in the
  // print's unit.
  double width = 0.0;
  double height = 0.0;
  // Pixels per unit of length when the picture fills the whole print, cropped to its aspect.
  double pixelsPerUnit = 0.0;
  // The share of the picture's area the crop cuts off, in percent.
  double cropPercent = 0.0;
  // The quality of the table's first pitch that is at least as coarse as the print's; 0 when the
  // print is coarser than the table's last pitch.
  std::int32_t quality = 0;
  const wchar_t* verdict = nullptr;  // "Excellent", "Good", "Not Recommended" or "Too Small"
  // The nearest viewing distance, in centimetres, from which neighbouring pixels lie within the
  // eye's acuity angle, so the print looks sharp (SharpFromCm).
  double sharpFromCm = 0.0;
};

// The eye of 20/20 vision resolves about one minute of arc.
inline constexpr double kDefaultAcuityMinutes = 1.0;

// How a width x height picture fills `print`, judged for an eye of `acuityMinutes`.
PrintFit FitPrint(std::uint32_t width, std::uint32_t height, const StandardPrint& print,
                  double acuityMinutes = kDefaultAcuityMinutes);

// 1 / (pixels per cm x tan(acuity)): from there on one pixel spans at most the acuity angle.
double SharpFromCm(double pixelsPerCm, double acuityMinutes = kDefaultAcuityMinutes);

// The largest print in the picture's own shape that looks sharp from `distanceCm`: each pixel
// spans the acuity angle, so a side is its pixel count x distance x tan(acuity). In centimetres,
// width first.
struct SharpPrint {
  double distanceCm = 0.0;
  double widthCm = 0.0;
  double heightCm = 0.0;
};
SharpPrint SharpAtDistance(std::uint32_t width, std::uint32_t height, double distanceCm,
                           double acuityMinutes = kDefaultAcuityMinutes);

// The print size the resolution stated in the file gives, in centimetres; nullopt when the file
// states none or a value no printer could take (zero, negative, not a number).
struct FileResolution {
  double xDpi = 0.0;
  double yDpi = 0.0;
};
struct FilePrint {
  double widthCm = 0.0;
  double heightCm = 0.0;
};
std::optional<FilePrint> PrintAtFileResolution(std::uint32_t width, std::uint32_t height,
                                               const FileResolution& dpi);
// The resolution many cameras write whatever the picture: it says nothing of a print.
bool IsCameraDefaultResolution(const FileResolution& dpi);

// "sharp from 52 cm": centimetres below a metre, metres with one decimal from there; for inch
// sizes inches below a foot and feet with one decimal from there ("sharp from 3.9 ft").
std::wstring SharpFromText(double centimetres, PrintUnit unit);
// A length for a sentence: "3 m", "45 cm", "10 ft", "18 in" (at most one decimal, none when
// whole).
std::wstring DistanceText(double centimetres, PrintUnit unit);

// The line quenmoor-info --sizes prints for one size (and the print-sizes dialog copies):
// "Print 20 x 30 cm (30 x 20 cm): 200.0 pixels per cm, 0.0% cropped, Excellent, sharp from 17 cm".
std::wstring PrintFitLine(const PrintFit& fit);
// "Sharp from 3 m: up to 523.6 x 349.1 cm (206.1 x 137.4 in)".
std::wstring SharpPrintLine(const SharpPrint& sharp, PrintUnit unit);

// The verdict of a pixel pitch in centimetres per pixel.
std::int32_t QualityOfPitch(double centimetresPerPixel);
const wchar_t* VerdictOfQuality(std::int32_t quality);

}  // namespace quenmoor
