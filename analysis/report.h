// The answer for one picture as plain labelled lines: the texts of the main window's fields and
// the largest print in both units. quenmoor-info prints them; the window copies them.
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
  std::uint32_t width = 0;
  std::uint32_t height = 0;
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

// The labelled lines, one field per line, each ended by a newline.
std::wstring ReportLines(const PictureReport& report);

}  // namespace quenmoor
