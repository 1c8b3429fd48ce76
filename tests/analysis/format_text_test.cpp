/*
 * Tests the program's own number and text formatting. FormatFixed writes the exact decimal value
 * of a double to a given count of decimals and rounds exact halves away from zero. FormatText
 * fills a wide buffer of a given capacity from a printf-style format and typed arguments, and
 * returns the count it wrote. The Format helper runs FormatText into a kTextCapacity buffer and
 * checks that count against the string length, so every FormatText case also checks the returned
 * count. The buffer tests fill sentinel characters to see that nothing past the given capacity is
 * written.
 */
#include "analysis/format_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quenmoor {
namespace {

template <class... Args>
std::wstring Format(const wchar_t* format, const Args&... args) {
  // The buffer is sized by kTextCapacity, the same bound the program passes, so the results match
  // what the window gets.
  wchar_t buffer[kTextCapacity];
  const std::size_t n = FormatText(buffer, kTextCapacity, format, args...);
  EXPECT_EQ(n, std::wcslen(buffer));
  return buffer;
}

struct FixedCase {
  double value;
  int decimals;
  const char* expected;
};

// glibc rounds the exact halves among these to even; the program rounds them away from zero.
TEST(FormatFixed, RoundsExactHalvesAwayFromZero) {
  // Carries are covered too: 999.5 gains a fourth digit as "1000", 9.96 to one decimal becomes
  // "10.0", and 1e21 comes out in full digits, not in exponent form.
  const FixedCase cases[] = {
      {192.5, 0, "193"},
      {0.5, 0, "1"},
      {1.5, 0, "2"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.125, 2, "0.13"},
      {0.375, 2, "0.38"},
      {2.25, 1, "2.3"},
      {999.5, 0, "1000"},
      {9.96, 1, "10.0"},
      {0.0, 0, "0"},
      {0.0, 2, "0.00"},
      {1e21, 0, "1000000000000000000000"},
      {123.0, 3, "123.000"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value << " / " << c.decimals;
  }
}

// A value just below a half in binary stays below it: 0.15 is 0.1499999999999999944...
TEST(FormatFixed, UsesTheExactDecimalValueOfTheDouble) {
  EXPECT_EQ(FormatFixed(0.15, 1), "0.1");
  EXPECT_EQ(FormatFixed(0.35, 1), "0.3");    // 0.34999999999999997779...
  EXPECT_EQ(FormatFixed(2.675, 2), "2.67");  // 2.67499999999999982236...
  EXPECT_EQ(FormatFixed(1.005, 2), "1.00");
  // 16.700001f widened to double stays above 16.5, so it shows "17"; this is the width of a
  // 167-pixel picture in the print-analysis tests.
  EXPECT_EQ(FormatFixed(static_cast<double>(16.700001f), 0), "17");
  EXPECT_EQ(FormatFixed(5e-324, 3), "0.000");
  // 2^-1074 at 1074 decimals is "0." plus 1074 digits, 1076 characters, so the result has no fixed
  // length limit.
  EXPECT_EQ(FormatFixed(std::ldexp(1.0, -1074), 1074).size(), 1076u);
}

TEST(FormatText, WidthFlagsAndConversions) {
  // Float arguments are taken like doubles; width 5 pads "1.33" with one leading space.
  EXPECT_EQ(Format(L"%5.2f %s", 1.33f, L"(4:3)"), L" 1.33 (4:3)");
  EXPECT_EQ(Format(L"%5.2f", 10.0), L"10.00");
  EXPECT_EQ(Format(L"%0.0f X %0.0f cm", 192.5f, 100.0f), L"193 X 100 cm");
  EXPECT_EQ(Format(L"%0.1f\" X %0.1f\"", 118.11, 78.74), L"118.1\" X 78.7\"");
  EXPECT_EQ(Format(L"%0.f%%", 65.0f), L"65%");
  EXPECT_EQ(Format(L"%d X %d Pixels", 4000u, 3000u), L"4000 X 3000 Pixels");
  EXPECT_EQ(Format(L"%d", -42), L"-42");
  EXPECT_EQ(Format(L"%-6d|", 42), L"42    |");
  // Zero padding goes after the sign, and -2.25 rounds away from zero to -2.3.
  EXPECT_EQ(Format(L"%06.1f", -2.25), L"-002.3");
  EXPECT_EQ(Format(L"%+d %x %X %u", 7, 255u, 255u, 4294967295u), L"+7 ff FF 4294967295");
  EXPECT_EQ(Format(L"%.3s|%5s", L"abcdef", L"ab"), L"abc|   ab");
  EXPECT_EQ(Format(L"%c%c", static_cast<int>(L'o'), static_cast<int>(L'k')), L"ok");
  EXPECT_EQ(Format(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)");
  EXPECT_EQ(Format(L"%f", 1.0), L"1.000000");
  // The case of inf and NAN follows the case of the conversion letter.
  EXPECT_EQ(Format(L"%f %F", INFINITY, NAN), L"inf NAN");
}

TEST(FormatText, MissingArgumentsAndOddFormatsWriteNoGarbage) {
  // A conversion with no argument left writes nothing, a lone trailing percent sign is copied, and
  // an unknown conversion is copied as typed while its argument is ignored.
  EXPECT_EQ(Format(L"a %d b"), L"a  b");
  EXPECT_EQ(Format(L"100%"), L"100%");
  EXPECT_EQ(Format(L"%q", 1), L"%q");
}

TEST(FormatText, NeverOverrunsTheBuffer) {
  wchar_t buffer[8];
  for (wchar_t& c : buffer) c = L'#';
  // Capacity 5 holds four characters and the terminator; the return is the count actually written,
  // 4, not the length the full text would need.
  const std::size_t n = FormatText(buffer, 5, L"%s and more", L"long text");
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::wstring(buffer), L"long");
  EXPECT_EQ(buffer[5], L'#');

  wchar_t untouched = L'#';
  // With capacity 0 not even a terminator is written.
  EXPECT_EQ(FormatText(&untouched, 0, L"%d", 1), 0u);
  EXPECT_EQ(untouched, L'#');

  wchar_t big[kTextCapacity];
  // A width larger than the buffer truncates to kTextCapacity - 1 characters, still terminated.
  const std::size_t m = FormatText(big, kTextCapacity, L"%2000d", 1);
  EXPECT_EQ(m, kTextCapacity - 1);
  EXPECT_EQ(big[kTextCapacity - 1], L'\0');
}

}  // namespace
}  // namespace quenmoor
