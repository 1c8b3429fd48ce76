// The analysis record of the picture analysed last, and the rules that turn its pixel size and
// its file's byte count into every text the program shows.
//
// The rules compute in double precision and round to a 32-bit float exactly where a value is
// stored as one; the ratio names and print sizes depend on those roundings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/format_text.h"

namespace quenmoor {

// Base address of the vendor's web site and the short address shown to the user (build settings).
inline constexpr wchar_t VendorSite[] = QUENMOOR_VENDOR_SITE;
inline constexpr wchar_t VendorSiteText[] = QUENMOOR_VENDOR_SITE_TEXT;

// Arrays, not pointers to literals, so that each text has one address in the whole program: the
// status lines are compared by address.
inline constexpr wchar_t DefaultStatusLine1[] = L"Image goes here";
inline constexpr const wchar_t* DefaultStatusLine2 = VendorSiteText;

// Status-line pairs the preview sets while loading and on failure.
inline constexpr wchar_t LoadingStatusLine[] = L"Loading ...";
inline constexpr wchar_t InvalidFileStatusLine[] = L"Invalid file.";
inline constexpr wchar_t InvalidFormatStatusLine[] = L"Invalid format.";
inline constexpr wchar_t TryAgainStatusLine[] = L"Try again.";
inline constexpr wchar_t SorryStatusLine[] = L"Sorry.";
inline constexpr wchar_t CantLoadStatusLine[] = L"Cant load.";

inline constexpr wchar_t TooSmallText[] = L"Too Small";
inline constexpr wchar_t NonStandardRatioName[] = L"(Non standard)";

// Constants of the rules; those marked float are used as the nearest 32-bit float.
inline constexpr float kSideFactor = 0.15f;
inline constexpr double kPrintableMinimum = 25.0;
inline constexpr float kCentimetresPerPixel = 0.1f;
inline constexpr double kShorterSideCap = 220.0;
inline constexpr double kTruncationScale = 100.0;
inline constexpr float kCentimetresPerInch = 2.54f;
inline constexpr double kSizeStep = 1000.0;

struct StandardRatio {
  const wchar_t* name;
  float landscape;
  float portrait;  // 0 when the format has no upright variant
};

inline constexpr StandardRatio StandardRatioTable[] = {
    {L"(1:1)", 1.0f, 0.0f},  {L"(5:4)", 1.25f, 0.8f}, {L"(4:3)", 1.33f, 0.75f},
    {L"(7:5)", 1.4f, 0.71f}, {L"(3:2)", 1.5f, 0.66f}, {L"(16:9)", 1.77f, 0.56f},
};

// The name of a truncated ratio: the first row whose landscape or portrait value equals it.
const wchar_t* RatioName(float truncatedRatio);

// The ratio truncated to hundredths (scaled by 100 as a float, floor, divided by 100).
float TruncateRatio(float ratio);

// "%.0f %s" of the byte count in decimal steps of 1000 ("1 KB (Kilo Bytes)").
void FormatSizeText(wchar_t* buffer, std::size_t capacity, std::int64_t bytes);

// "%d X %d Pixels".
void FormatDimensionsText(wchar_t* buffer, std::size_t capacity, std::uint32_t width,
                          std::uint32_t height);

struct PrintAnalysisState {
  std::int32_t units = 1;  // 1 = inches, 0 = centimetres
  float aspectRatio = 1.0f;
  const wchar_t* statusLine1 = DefaultStatusLine1;
  const wchar_t* statusLine2 = DefaultStatusLine2;
  std::uint8_t printable = 0;
  std::uint8_t portrait = 0;
  float maxPrintWidth = 0.0f;
  float imageSize[2] = {0.0f, 0.0f};

  // Back to the rest values; `units` stays.
  void ResetAnalysis();
  void SetStatusLines(const wchar_t* line1, const wchar_t* line2);

  std::uint8_t IsPrintable() const;
  // Expects `aspectRatio` to hold the untruncated ratio of the current picture.
  float ComputeMaxPrintWidth() const;
  // The height of a print `width` centimetres wide: the width divided by the ratio. A ratio
  // truncated to 0.00 (a picture more than 100 times taller than wide) would give an infinite
  // height, so the picture's own ratio stands in for it then.
  float PrintHeight(float width) const;
  // The print-size text of a print `width` centimetres wide, in the current units.
  void FormatPrintSize(wchar_t* buffer, std::size_t capacity, float width) const;
  // The largest-print text: the print size of `maxPrintWidth`, or "Too Small".
  void MaxPrintText(wchar_t* buffer, std::size_t capacity) const;
  // "%5.2f %s" of the (truncated) ratio and its name.
  void FormatAspectText(wchar_t* buffer, std::size_t capacity) const;

  // The analysis of a loaded picture of width x height pixels, in its fixed order: size,
  // orientation and printable verdict first; then the untruncated ratio, the largest print width
  // computed with it, and last the truncated ratio.
  void BeginAnalysis(std::uint32_t width, std::uint32_t height);
  void FinishAnalysis();
};

// The one record of the process.
extern PrintAnalysisState PrintAnalysis;

// The texts of one analysed picture, as the main window shows them.
struct AnalysisTexts {
  wchar_t dimensions[kTextCapacity];
  wchar_t aspectRatio[kTextCapacity];
};

// Runs the whole analysis of a width x height picture on `record` and makes the Dimensions and
// Aspect ratio texts.
void AnalyzePicture(PrintAnalysisState& record, std::uint32_t width, std::uint32_t height,
                    AnalysisTexts& texts);

}  // namespace quenmoor
