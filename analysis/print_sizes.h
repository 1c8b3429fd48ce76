// Standard print sizes and how well a picture fills each of them, judged by the quality graph's
// table: print quality against pixel pitch.
#pragma once

#include <cstdint>
#include <span>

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

struct StandardPrint {
  const wchar_t* name;  // "10 x 15 cm", "4 x 6 in", "A4"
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
};

// How a width x height picture fills `print`.
PrintFit FitPrint(std::uint32_t width, std::uint32_t height, const StandardPrint& print);

// The verdict of a pixel pitch in centimetres per pixel.
std::int32_t QualityOfPitch(double centimetresPerPixel);
const wchar_t* VerdictOfQuality(std::int32_t quality);

}  // namespace quenmoor
