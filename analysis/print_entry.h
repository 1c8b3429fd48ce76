// What a user types for a print size, a viewing distance or the eye's acuity, read strictly: a
// plain decimal number and a unit, within the limits of anything printed or looked at. A bad entry
// gives a sentence that says what is wrong, never a silly answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/print_sizes.h"

namespace quenmoor {

// The largest print side and the farthest viewing distance taken, in centimetres (100 m and 1 km),
// and the smallest of each (1 mm and 1 cm).
inline constexpr double kLargestPrintSideCm = 10000.0;
inline constexpr double kSmallestPrintSideCm = 0.1;
inline constexpr double kFarthestDistanceCm = 100000.0;
inline constexpr double kNearestDistanceCm = 1.0;
// Acuity from a tenth of a minute of arc (beyond any eye) to ten (far below normal vision).
inline constexpr double kFinestAcuityMinutes = 0.1;
inline constexpr double kCoarsestAcuityMinutes = 10.0;

template <class T>
struct Entry {
  std::optional<T> value;
  std::wstring error;  // when there is no value: what is wrong, as a sentence without a full stop
};

// A length with its unit: "40", "40cm", "400 mm", "3m", "8in", "10 ft". `defaultUnit` when none is
// written.
struct Length {
  double value = 0.0;  // as written
  std::wstring unit;   // "mm", "cm", "m", "km", "in" or "ft"
  double centimetres = 0.0;
  PrintUnit family = PrintUnit::kCentimetre;  // inches for "in" and "ft"
};

// A viewing distance, 1 cm to 1 km.
Entry<Length> ParseDistance(std::wstring_view text, PrintUnit defaultUnit);
// One side of a print, 1 mm to 100 m; `what` names it in the message ("the width").
Entry<Length> ParsePrintSide(std::wstring_view text, PrintUnit defaultUnit, const wchar_t* what);
// The eye's acuity in minutes of arc.
Entry<double> ParseAcuity(std::wstring_view text);

// A print size typed as "W x H[unit]": "40x60cm", "8 x 10 in", "400x600mm". Its name is the
// size as written, tidied ("40 x 60 cm"); its sides are kept in centimetres for metric units and
// in inches for inch units.
struct CustomPrint {
  std::wstring name;
  double shortSide = 0.0;
  double longSide = 0.0;
  PrintUnit unit = PrintUnit::kCentimetre;
  // Refers to `name`: valid while this CustomPrint lives and is not moved.
  StandardPrint AsPrint() const { return {name.c_str(), shortSide, longSide, unit}; }
};
Entry<CustomPrint> ParseCustomPrint(std::wstring_view text);
// The custom print of two sides already read.
CustomPrint MakeCustomPrint(const Length& width, const Length& height);

}  // namespace quenmoor
