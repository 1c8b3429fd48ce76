// What quenmoor-info prints for one picture: the texts of the main window's fields and the
// largest print in both units, as plain labelled lines or as one JSON object.
#pragma once

#include <string>

#include "analysis/report.h"

namespace quenmoor {

// The labelled lines, one field per line, as bytes for stdout.
std::string ReportAsText(const PictureReport& report);

// One JSON object on one line. Texts are UTF-8; a byte of a file name that is not UTF-8 is
// written as the escape \udcXX that stands for it.
std::string ReportAsJson(const PictureReport& report);

// The shortest decimal text that reads back to the same 32-bit float.
std::string FloatText(float value);

}  // namespace quenmoor
