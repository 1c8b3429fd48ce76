// What a user types for a print size, a distance or an acuity: read strictly, refused with a
// reason.
#include "analysis/print_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace quenmoor {
namespace {

std::string Narrow(const std::wstring& text) {
  // Casts each wide character to char for failure messages only; the case texts are plain ASCII.
  return std::string(text.begin(), text.end());
}

TEST(PrintEntry, CustomPrintsAsWritten) {
  const struct {
    const wchar_t* text;
    const wchar_t* name;
    double shortSide, longSide;
    PrintUnit unit;
  } cases[] = {
      {L"40x60cm", L"40 x 60 cm", 40, 60, PrintUnit::kCentimetre},
      {L" 60 X 40 ", L"60 x 40 cm", 40, 60, PrintUnit::kCentimetre},  // centimetres by default
      {L"400x600mm", L"400 x 600 mm", 40, 60, PrintUnit::kCentimetre},
      {L"8 x 10 in", L"8 x 10 in", 8, 10, PrintUnit::kInch},
      {L"8in x 1ft", L"8 in x 1 ft", 8, 12, PrintUnit::kInch},
      {L"29.7x42cm", L"29.7 x 42 cm", 29.7, 42, PrintUnit::kCentimetre},
      {L"1x1m", L"1 x 1 m", 100, 100, PrintUnit::kCentimetre},
  };
  for (const auto& c : cases) {
    // An Entry holds either a value or the error text that explains the refusal.
    const Entry<CustomPrint> entry = ParseCustomPrint(c.text);
    ASSERT_TRUE(entry.value.has_value()) << Narrow(c.text) << ": " << Narrow(entry.error);
    // The name keeps the typed order ("60 x 40 cm"), while shortSide and longSide are sorted.
    // Millimetres and metres become centimetres (400 mm is 40, 1 m is 100), feet become inches (1
    // ft is 12), and a size with no unit is in centimetres.
    EXPECT_EQ(entry.value->name, c.name);
    EXPECT_NEAR(entry.value->shortSide, c.shortSide, 1e-9) << Narrow(c.text);
    EXPECT_NEAR(entry.value->longSide, c.longSide, 1e-9) << Narrow(c.text);
    EXPECT_EQ(entry.value->unit, c.unit) << Narrow(c.text);
  }
}

// Zero, negative, non-numbers, 1e308, sides over 100 m: a reason, never a value.
TEST(PrintEntry, BadPrintsGiveTheReason) {
  const struct {
    const wchar_t* text;
    const wchar_t* error;
  } cases[] = {
      {L"0x60cm", L"the width must be more than 0"},
      {L"40x0", L"the height must be more than 0"},
      {L"-40x60cm", L"the width must be more than 0, not '-40'"},
      {L"abcx60", L"'abc' is not a number"},
      {L"40x", L"the height is empty: type a number"},
      {L"40", L"a print size is WIDTHxHEIGHT with a unit, such as 40x60cm, not '40'"},
      {L"", L"a print size is WIDTHxHEIGHT with a unit, such as 40x60cm, not ''"},
      {L"1e308x60cm", L"the width must be at most 100 m"},
      {L"1e999x60cm", L"the width must be at most 100 m"},
      {L"10001x60cm", L"the width must be at most 100 m"},
      {L"40x200000mm", L"the height must be at most 100 m"},
      {L"40x0.5mm", L"the height must be at least 1 mm"},
      {L"nanx60", L"'nan' is not a number"},
      {L"40xinf", L"'inf' is not a number"},
      {L"0x1p4x60", L"'1p4x60' is not a number"},
      {L"40,5x60cm", L"'40,5' is not a number"},
      {L"40x60furlongs", L"'furlongs' is not a unit: use mm, cm, m, km, in or ft"},
      {L"40cmx10in",
       L"the width and the height of '40cmx10in' must both be metric (mm, cm, m) "
       L"or both in inches or feet"},
  };
  for (const auto& c : cases) {
    // Each side must be from 1 mm to 100 m. 10001 cm and 200000 mm are over the limit, and 1e999
    // gets the range message, while "nan" and "inf" typed as text are not numbers. The text splits
    // at the first x, so "0x1p4x60" leaves '1p4x60' as the height. A decimal comma is refused, and
    // metric and inch units cannot be mixed.
    const Entry<CustomPrint> entry = ParseCustomPrint(c.text);
    EXPECT_FALSE(entry.value.has_value()) << Narrow(c.text);
    EXPECT_EQ(entry.error, c.error) << Narrow(c.text);
  }
}

TEST(PrintEntry, Distances) {
  const struct {
    const wchar_t* text;
    PrintUnit defaultUnit;
    double cm;  // 0: refused with `error`
    const wchar_t* error;
  } cases[] = {
      {L"3m", PrintUnit::kCentimetre, 300, L""},
      {L"3 M", PrintUnit::kCentimetre, 300, L""},
      {L"300", PrintUnit::kCentimetre, 300, L""},
      {L"10ft", PrintUnit::kCentimetre, 304.8, L""},
      {L"40", PrintUnit::kInch, 101.6, L""},
      {L"1km", PrintUnit::kCentimetre, 100000, L""},
      {L"0", PrintUnit::kCentimetre, 0, L"the distance must be more than 0"},
      {L"-3m", PrintUnit::kCentimetre, 0, L"the distance must be more than 0, not '-3'"},
      {L"1.001km", PrintUnit::kCentimetre, 0, L"the distance must be at most 1 km"},
      {L"1e308", PrintUnit::kCentimetre, 0, L"the distance must be at most 1 km"},
      {L"5mm", PrintUnit::kCentimetre, 0, L"the distance must be at least 1 cm"},
      {L"far", PrintUnit::kCentimetre, 0, L"'far' is not a number"},
      {L"3 meters", PrintUnit::kCentimetre, 0,
       L"'meters' is not a unit: use mm, cm, m, km, in or ft"},
      {L"", PrintUnit::kCentimetre, 0, L"the distance is empty: type a number"},
  };
  for (const auto& c : cases) {
    // The default unit applies only when none is typed: "40" in inches is 40 x 2.54 = 101.6 cm.
    // Units ignore case ("3 M"), and the result is in centimetres, from 1 cm to 1 km inclusive, so
    // "1km" passes and "1.001km" does not.
    const Entry<Length> entry = ParseDistance(c.text, c.defaultUnit);
    // A cm of 0 in the table marks a case that must be refused.
    if (c.cm == 0) {
      EXPECT_FALSE(entry.value.has_value()) << Narrow(c.text);
      EXPECT_EQ(entry.error, c.error) << Narrow(c.text);
    } else {
      ASSERT_TRUE(entry.value.has_value()) << Narrow(c.text) << ": " << Narrow(entry.error);
      EXPECT_NEAR(entry.value->centimetres, c.cm, 1e-9) << Narrow(c.text);
    }
  }
}

TEST(PrintEntry, Acuity) {
  for (const auto& [text, minutes] :
       {std::pair{L"1", 1.0}, std::pair{L"0.75", 0.75}, std::pair{L".5'", 0.5}}) {
    // A plain count of minutes of arc, with an optional trailing apostrophe and a decimal that may
    // start with the point.
    const Entry<double> entry = ParseAcuity(text);
    ASSERT_TRUE(entry.value.has_value()) << Narrow(text);
    EXPECT_EQ(*entry.value, minutes);
  }
  const std::wstring range =
      L"the acuity must be from 0.1 to 10 minutes of arc (1 for 20/20 vision)";
  // The range is 0.1 to 10. Negatives get their own message quoting the text, and empty text is
  // "not a number" here, unlike the distance's "empty" message.
  for (const auto& [text, error] : {
           std::pair<const wchar_t*, std::wstring>{L"0", range},
           {L"1e308", range},
           {L"11", range},
           {L"-1", L"the acuity must be more than 0, not '-1'"},
           {L"sharp", L"'sharp' is not a number of minutes of arc"},
           {L"", L"'' is not a number of minutes of arc"},
       }) {
    const Entry<double> entry = ParseAcuity(text);
    EXPECT_FALSE(entry.value.has_value()) << Narrow(text);
    EXPECT_EQ(entry.error, error) << Narrow(text);
  }
}

}  // namespace
}  // namespace quenmoor
