// The report of one analysed picture: the texts of the main window's fields and the largest print
// in both units, and the labelled plain-text lines made of them (the command-line tool prints
// them, the window copies them).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/print_sizes.h"

namespace quenmoor {

struct PictureReport {
  std::optional<std::wstring> format;    // when a file was analysed
  std::optional<std::wstring> location;  // when a file was analysed
  std::optional<std::wstring> size;      // when the byte count is known
  std::uint32_t width = 0;               // as displayed
  std::uint32_t height = 0;
  std::optional<int> orientation;  // when a file was analysed: the EXIF orientation applied, 1 to 8
  std::wstring dimensions;
  std::wstring aspectRatio;
  std::wstring maxPrintCm;
  std::wstring maxPrintIn;
  float maxPrintWidth = 0.0f;
  bool printable = false;
  bool portrait = false;
  // The resolution the file states, as displayed; unset when it states none.
  std::optional<FileResolution> dpi;
};

// Analyses a width x height picture (and a file of `bytes` bytes, when given) as the window does.
PictureReport MakeReport(std::uint32_t width, std::uint32_t height,
                         std::optional<std::int64_t> bytes);

// "Format: ...", "Size: ...", "Location: ...", "Dimensions: ...", "Aspect ratio: ...", then the
// largest print in centimetres and in inches; one line each, each ending in '\n'. The fields
// that are not set are left out.
std::wstring ReportLines(const PictureReport& report);

// The line for a picture that was not analysed: the window's two status lines, the location
// and, when known, why; "Sorry. Cant load. /photos/a.jpg: the JPEG data ends early\n".
std::wstring FailureReportLine(std::wstring_view line1, std::wstring_view line2,
                               std::wstring_view location, std::wstring_view reason);
// "File resolution: 300 x 300 dpi, a print of 50.8 x 33.9 cm (20 x 13.3 in)", with a word on the
// 72 dpi that many cameras write whatever the picture; empty when the file states none.
std::wstring FileResolutionLine(const PictureReport& report);

// The print planner's answer as quenmoor-info prints it and the print-sizes dialog copies it: the
// report's lines, the file's resolution, one line per judged size, and the largest print sharp
// from a distance when one is given.
std::wstring PlanLines(const PictureReport& report, std::span<const PrintFit> sizes,
                       const std::optional<SharpPrint>& sharp, PrintUnit distanceUnit);

}  // namespace quenmoor
