// What quenmoor-info prints for one picture: the texts of the main window's fields and the
// largest print in both units, as plain labelled lines or as one JSON object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/print_analysis.h"

namespace quenmoor {

struct PictureReport {
  std::optional<std::wstring> format;    // file mode only
  std::optional<std::wstring> location;  // file mode only
  std::optional<std::wstring> size;      // when the byte count is known
  std::uint32_t width = 0;               // as displayed
  std::uint32_t height = 0;
  std::optional<int> orientation;  // file mode only: the EXIF orientation applied, 1 to 8
  std::wstring dimensions;
  std::wstring aspectRatio;
  std::wstring maxPrintCm;
  std::wstring maxPrintIn;
  float maxPrintWidth = 0.0f;
  bool printable = false;
  bool portrait = false;
};

// Analyses a width x height picture (and a file of `bytes` bytes, when given) as the window does.
PictureReport MakeReport(std::uint32_t width, std::uint32_t height,
                         std::optional<std::int64_t> bytes);

// The labelled lines, one field per line, as bytes for stdout.
std::string ReportAsText(const PictureReport& report);

// One JSON object on one line. Texts are UTF-8; a byte of a file name that is not UTF-8 is
// written as the escape \udcXX that stands for it.
std::string ReportAsJson(const PictureReport& report);

// The shortest decimal text that reads back to the same 32-bit float.
std::string FloatText(float value);

}  // namespace quenmoor
