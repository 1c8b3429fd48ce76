/*
 * Reads typed lengths, viewing distances, acuities and custom print sizes into Entry values that
 * hold either a value or an error sentence. ReadLength splits a trimmed text into a number and its
 * trailing unit letters, looks the unit up in kUnits and converts to centimetres. PlainNumber
 * accepts only unsigned decimal numbers, and InRange then applies each kind of entry's limits.
 * ParseCustomPrint reads the height first so its unit can serve a width written without one, and
 * MakeCustomPrint turns both lengths into sorted sides and a tidied name.
 */
#include "analysis/print_entry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>
#include <string>

#include "analysis/format_text.h"

namespace quenmoor {

namespace {

// Only spaces and tabs count as blanks.
bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

std::wstring_view Strip(std::wstring_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::wstring Quoted(std::wstring_view text) {
  return L"'" + std::wstring(text) + L"'";
}

struct UnitRow {
  const wchar_t* name;
  double centimetres;
  PrintUnit family;
};
// Each row gives centimetres per unit and the unit's family. Names match exactly after
// lowercasing, so "CM" reads as cm but "inch" is not a unit.
constexpr UnitRow kUnits[] = {
    {L"mm", 0.1, PrintUnit::kCentimetre},
    {L"cm", 1.0, PrintUnit::kCentimetre},
    {L"m", 100.0, PrintUnit::kCentimetre},
    {L"km", 100000.0, PrintUnit::kCentimetre},
    {L"in", kExactCentimetresPerInch, PrintUnit::kInch},
    {L"ft", 12 * kExactCentimetresPerInch, PrintUnit::kInch},
};

// A plain decimal number: digits with at most one point, and an exponent ("1e3"); no sign, no
// "inf" or "nan", no hexadecimal. nullopt when the text is anything else.
std::optional<double> PlainNumber(std::wstring_view text) {
  // The first character must be a digit or a point, which rules out signs, "inf" and "nan", and
  // any non-ASCII character rejects the text.
  if (text.empty() || text.size() > 64) return std::nullopt;
  if (!(std::iswdigit(text.front()) || text.front() == L'.')) return std::nullopt;
  std::string ascii;
  for (wchar_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii += static_cast<char>(c);
  }
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
  // Out of range (1e999) reads as too large, not as something else.
  if (error == std::errc::result_out_of_range && ascii.find_first_of("eE") != std::string::npos) {
    return HUGE_VAL;
  }
  // The whole text must be used, so "1.5.2" stops at the second point and is rejected.
  if (error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
  return value;
}

Entry<Length> Fail(std::wstring error) {
  Entry<Length> entry;
  entry.error = std::move(error);
  return entry;
}

// The number and unit of `text`; the range is checked by the caller.
Entry<Length> ReadLength(std::wstring_view text, PrintUnit defaultUnit, const wchar_t* what) {
  text = Strip(text);
  if (text.empty()) return Fail(std::wstring(what) + L" is empty: type a number");
  std::size_t split = text.size();
  while (split > 0 && std::iswalpha(text[split - 1])) --split;
  // Trailing letters form the unit and the trimmed rest is the number. "400 mm" gives 400 and mm,
  // and "1e3cm" gives 1e3 and cm because the 3 stops the scan. "40" takes the default unit.
  const std::wstring_view number = Strip(text.substr(0, split));
  const std::wstring_view unitText = text.substr(split);
  Length length;
  if (unitText.empty()) {
    length.unit = defaultUnit == PrintUnit::kInch ? L"in" : L"cm";
  } else {
    length.unit = unitText;
    for (wchar_t& c : length.unit) c = static_cast<wchar_t>(std::towlower(c));
  }
  // A text of letters only, such as "cm", fails here as not a number, before its unit is checked.
  if (number.empty()) return Fail(Quoted(text) + L" is not a number");
  const UnitRow* unit = nullptr;
  for (const UnitRow& row : kUnits) {
    if (length.unit == row.name) unit = &row;
  }
  if (unit == nullptr) {
    return Fail(Quoted(unitText) + L" is not a unit: use mm, cm, m, km, in or ft");
  }
  // A leading minus gets its own message, since PlainNumber would only call it not a number.
  if (!number.empty() && number.front() == L'-') {
    return Fail(std::wstring(what) + L" must be more than 0, not " + Quoted(number));
  }
  const std::optional<double> value = PlainNumber(number);
  if (!value) return Fail(Quoted(number) + L" is not a number");
  length.value = *value;
  // "3m" keeps value 3 and unit m for the name and gives 300 centimetres.
  length.centimetres = *value * unit->centimetres;
  length.family = unit->family;
  Entry<Length> entry;
  entry.value = length;
  return entry;
}

// "100 m" or "1 km" for the messages.
std::wstring LimitText(double centimetres) {
  // 100000 cm gives "1 km" and 0.1 cm gives "1 mm" through FormatTrimmed; other limits go to
  // DistanceText in centimetres.
  if (centimetres >= 100000.0) {
    const std::string km = FormatTrimmed(centimetres / 100000.0, 1);
    return std::wstring(km.begin(), km.end()) + L" km";
  }
  if (centimetres < 1.0) {
    const std::string mm = FormatTrimmed(centimetres * 10.0, 1);
    return std::wstring(mm.begin(), mm.end()) + L" mm";
  }
  return DistanceText(centimetres, PrintUnit::kCentimetre);
}

Entry<Length> InRange(Entry<Length> entry, const wchar_t* what, double lowCm, double highCm) {
  // An earlier error passes through unchanged.
  if (!entry.value) return entry;
  const double cm = entry.value->centimetres;
  // Zero gets its own message. "0.5mm" is 0.05 cm, so a print side fails the lower limit with
  // "must be at least 1 mm".
  if (cm == 0.0) return Fail(std::wstring(what) + L" must be more than 0");
  if (cm < lowCm) return Fail(std::wstring(what) + L" must be at least " + LimitText(lowCm));
  // The negated test also fails NaN, and the HUGE_VAL returned for an overflowing exponent such as
  // "1e999" fails here as too large.
  if (!(cm <= highCm)) {
    return Fail(std::wstring(what) + L" must be at most " + LimitText(highCm));
  }
  return entry;
}

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

Entry<Length> ParseDistance(std::wstring_view text, PrintUnit defaultUnit) {
  return InRange(ReadLength(text, defaultUnit, L"the distance"), L"the distance",
                 kNearestDistanceCm, kFarthestDistanceCm);
}

Entry<Length> ParsePrintSide(std::wstring_view text, PrintUnit defaultUnit, const wchar_t* what) {
  return InRange(ReadLength(text, defaultUnit, what), what, kSmallestPrintSideCm,
                 kLargestPrintSideCm);
}

Entry<double> ParseAcuity(std::wstring_view text) {
  Entry<double> entry;
  text = Strip(text);
  // An optional "'" (minutes of arc, as written by hand).
  if (!text.empty() && text.back() == L'\'') text.remove_suffix(1);
  // After the optional mark is dropped, "1'" reads as 1, and a leading minus gets the more-than-0
  // message.
  if (!text.empty() && text.front() == L'-') {
    entry.error = L"the acuity must be more than 0, not " + Quoted(text);
    return entry;
  }
  const std::optional<double> value = PlainNumber(text);
  if (!value) {
    entry.error = Quoted(text) + L" is not a number of minutes of arc";
  } else if (!(*value >= kFinestAcuityMinutes && *value <= kCoarsestAcuityMinutes)) {
    // Both limits are included, and the message writes them trimmed, as "0.1" and "10".
    entry.error = L"the acuity must be from " + Wide(FormatTrimmed(kFinestAcuityMinutes, 1)) +
                  L" to " + Wide(FormatTrimmed(kCoarsestAcuityMinutes, 1)) +
                  L" minutes of arc (1 for 20/20 vision)";
  } else {
    entry.value = *value;
  }
  return entry;
}

CustomPrint MakeCustomPrint(const Length& width, const Length& height) {
  CustomPrint print;
  // The family comes from the width; ParseCustomPrint checks that both sides share it before
  // calling.
  print.unit = width.family;
  const double unitCm = print.unit == PrintUnit::kInch ? kExactCentimetresPerInch : 1.0;
  const double w = width.centimetres / unitCm;
  const double h = height.centimetres / unitCm;
  // Sides are sorted, so 60x40cm and 40x60cm give the same short and long side.
  print.shortSide = std::min(w, h);
  print.longSide = std::max(w, h);
  // The width's unit is written only when it differs, so "40x60cm" is named "40 x 60 cm" and "1m x
  // 50cm" is named "1 m x 50 cm". Numbers keep at most 2 decimals, so 8.125 becomes 8.13.
  print.name = Wide(FormatTrimmed(width.value, 2)) +
               (width.unit == height.unit ? L"" : L" " + width.unit) + L" x " +
               Wide(FormatTrimmed(height.value, 2)) + L" " + height.unit;
  return print;
}

Entry<CustomPrint> ParseCustomPrint(std::wstring_view text) {
  Entry<CustomPrint> entry;
  const std::wstring_view whole = Strip(text);
  // Splits at the first x, X or multiplication sign.
  const std::size_t x = whole.find_first_of(L"xX\u00D7");
  if (whole.empty() || x == std::wstring_view::npos) {
    entry.error =
        L"a print size is WIDTHxHEIGHT with a unit, such as 40x60cm, not " + Quoted(whole);
    return entry;
  }
  // The unit written once, at the end, holds for both sides: "40x60cm".
  const std::wstring_view second = whole.substr(x + 1);
  // The height is read first so its unit, written or defaulted to cm, can be appended to a width
  // typed without letters; "40x60cm" reads its width as "40cm".
  Entry<Length> heightEntry = ParsePrintSide(second, PrintUnit::kCentimetre, L"the height");
  if (!heightEntry.value) {
    entry.error = std::move(heightEntry.error);
    return entry;
  }
  std::wstring first(whole.substr(0, x));
  const bool firstHasUnit = !Strip(first).empty() && std::iswalpha(Strip(first).back());
  if (!firstHasUnit) first += heightEntry.value->unit;
  const Entry<Length> widthEntry = ParsePrintSide(first, PrintUnit::kCentimetre, L"the width");
  if (!widthEntry.value) {
    entry.error = widthEntry.error;
    return entry;
  }
  // Mixed families such as "1m x 10in" are refused.
  if (widthEntry.value->family != heightEntry.value->family) {
    entry.error = L"the width and the height of " + Quoted(whole) +
                  L" must both be metric (mm, cm, m) or both in inches or feet";
    return entry;
  }
  entry.value = MakeCustomPrint(*widthEntry.value, *heightEntry.value);
  return entry;
}

}  // namespace quenmoor
