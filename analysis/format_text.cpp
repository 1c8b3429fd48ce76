/*
 * Formats numbers and wide texts printf-style into a caller's fixed wide buffer. FormatTextArgs
 * walks the format once, parses each conversion into a Spec, and takes the next FormatArg in
 * order. It hands that argument to FormatInteger, FormatFloat or Pad, and every resulting string
 * goes through a Writer that clips at the buffer's capacity. Floating values never depend on the C
 * library's rounding: FixedMagnitude prints the exact binary expansion and rounds it by hand, half
 * away from zero, and FormatFixed and FormatTrimmed expose that as narrow strings.
 */
#include "analysis/format_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>

namespace quenmoor {

// Text gives 0. A double is truncated toward zero (-3.9 gives -3) and gives 0 outside about
// ±9.2e18, where the cast would not fit, and for NaN, which fails both comparisons.
long long FormatArg::AsSigned() const {
  switch (kind_) {
    case Kind::kSigned:
      return i_;
    case Kind::kUnsigned:
      return static_cast<long long>(u_);
    case Kind::kDouble:
      if (!(d_ > -9.2e18 && d_ < 9.2e18)) return 0;  // out of range or NaN
      return static_cast<long long>(d_);
    case Kind::kText:
      return 0;
  }
  return 0;
}

// A negative signed value wraps modulo 2^64, so -1 gives 18446744073709551615 and %x of -1 writes
// ffffffffffffffff. A negative, too large or NaN double gives 0.
unsigned long long FormatArg::AsUnsigned() const {
  switch (kind_) {
    case Kind::kSigned:
      return static_cast<unsigned long long>(i_);
    case Kind::kUnsigned:
      return u_;
    case Kind::kDouble:
      if (!(d_ >= 0 && d_ < 1.8e19)) return 0;
      return static_cast<unsigned long long>(d_);
    case Kind::kText:
      return 0;
  }
  return 0;
}

double FormatArg::AsDouble() const {
  switch (kind_) {
    case Kind::kSigned:
      return static_cast<double>(i_);
    case Kind::kUnsigned:
      return static_cast<double>(u_);
    case Kind::kDouble:
      return d_;
    case Kind::kText:
      return 0.0;
  }
  return 0.0;
}

namespace {

// Number of decimals that the exact decimal expansion of a finite double needs.
int ExactDecimals(double magnitude) {
  // Zero has no set bit, so without this return the loop below would never end.
  if (magnitude == 0.0) return 0;
  int exponent = 0;
  const double mantissa = std::frexp(magnitude, &exponent);  // magnitude = mantissa * 2^exponent
  // Scales the mantissa, which lies in [0.5, 1), to a 53-bit integer, so each set bit stands for a
  // power of two from exponent - 53 upward.
  auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  int lowest = exponent - 53;
  // Drops trailing zero bits. 2^-k needs exactly k decimals, so the lowest set bit decides. For
  // 0.375 = 0.75 * 2^-1 the bits are 3 * 2^51 with lowest at -54; after 51 shifts lowest is -3, so
  // three decimals.
  while ((bits & 1u) == 0) {
    bits >>= 1;
    ++lowest;
  }
  return lowest >= 0 ? 0 : -lowest;
}

// Writes the magnitude of `value` with `decimals` decimals, halves away from zero.
std::string FixedMagnitude(double magnitude, int decimals) {
  const int exact = ExactDecimals(magnitude);
  // Asking for at least the exact decimals makes the printed text exact, so the formatting call
  // rounds nothing and the rounding below is the only one.
  const int printed = exact > decimals ? exact : decimals;
  // glibc prints the exact expansion when asked for enough decimals; the largest double has 309
  // integer digits and the smallest needs 1074 decimals.
  char buffer[1600];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", printed, magnitude);
  // An encoding error, or a text that does not fit the buffer, gives "0".
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) return "0";
  std::string digits(buffer, static_cast<std::size_t>(length));
  if (printed == decimals) return digits;

  const std::size_t point = digits.find('.');
  const std::size_t keep = decimals == 0 ? point : point + 1 + static_cast<std::size_t>(decimals);
  // The first dropped digit decides. Because the expansion is exact, a digit of 5 or more means
  // the rest is at least half a unit, so halves round away from zero. For example, 192.5 with 0
  // decimals prints "192.5", keeps "192" (keep is the point itself when decimals is 0) and rounds
  // to "193".
  const bool round_up = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
  digits.resize(keep);
  if (!round_up) return digits;
  // Carries leftward from the last digit, skipping the point: nines become zeros until a digit can
  // grow. If every digit was 9, a leading 1 is added, so 9.96 with one decimal keeps "9.9",
  // carries to "0.0" and returns "10.0".
  std::size_t i = digits.size();
  while (i > 0) {
    --i;
    if (digits[i] == '.') continue;
    if (digits[i] == '9') {
      digits[i] = '0';
      continue;
    }
    ++digits[i];
    return digits;
  }
  return "1" + digits;
}

// Appends to the caller's buffer while keeping room for the terminator. At most capacity - 1
// characters land and the rest are dropped silently, so Finish returns what was written, not what
// the whole text would need.
class Writer {
 public:
  Writer(wchar_t* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void Put(wchar_t c) {
    if (capacity_ != 0 && length_ + 1 < capacity_) buffer_[length_++] = c;
  }
  void Put(const std::wstring& s) {
    for (wchar_t c : s) Put(c);
  }
  std::size_t Finish() {
    // length_ stays below capacity_, so the terminator fits. With capacity 0 nothing is touched
    // and 0 is returned.
    if (capacity_ != 0) buffer_[length_] = L'\0';
    return length_;
  }

 private:
  wchar_t* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = 0;
  // -1 means no precision was written; a "." with no digits gives 0.
  int precision = -1;
};

// Widens each char to its own code value; the texts widened here are ASCII digits and points.
std::wstring Widen(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// Pads `body` (after its sign or prefix of `sign_length` characters) to the field width.
std::wstring Pad(const std::wstring& body, std::size_t sign_length, const Spec& spec,
                 bool zero_allowed) {
  // sign_length lets zeros go between a sign or 0x prefix and the digits: "-42" at width 6 with
  // the 0 flag gives "-00042", and without the flag "   -42". Left alignment wins over the 0 flag,
  // and a body already at the width is returned as is.
  if (spec.width <= 0 || body.size() >= static_cast<std::size_t>(spec.width)) return body;
  const std::size_t fill = static_cast<std::size_t>(spec.width) - body.size();
  if (spec.left) return body + std::wstring(fill, L' ');
  if (spec.zero && zero_allowed) {
    return body.substr(0, sign_length) + std::wstring(fill, L'0') + body.substr(sign_length);
  }
  return std::wstring(fill, L' ') + body;
}

std::wstring SignFor(bool negative, const Spec& spec) {
  // A minus always wins, and + wins over space.
  if (negative) return L"-";
  if (spec.plus) return L"+";
  if (spec.space) return L" ";
  return L"";
}

std::wstring FormatFloat(double value, const Spec& spec, bool upper) {
  // Uses signbit rather than value < 0, so -0.0 is written "-0.000000" and a NaN with its sign bit
  // set gets a minus.
  const bool negative = std::signbit(value);
  const std::wstring sign = SignFor(negative, spec);
  if (!std::isfinite(value)) {
    std::wstring word = std::isnan(value) ? L"nan" : L"inf";
    if (upper) word = std::isnan(value) ? L"NAN" : L"INF";
    // Infinities and NaN are never zero-padded.
    return Pad(sign + word, sign.size(), spec, false);
  }
  const int decimals = spec.precision < 0 ? 6 : spec.precision;
  std::wstring digits = Widen(FixedMagnitude(std::fabs(value), decimals));
  // The # flag keeps the point when no decimals are asked for: "%#.0f" of 3 gives "3.".
  if (decimals == 0 && spec.alt) digits += L'.';
  return Pad(sign + digits, sign.size(), spec, true);
}

std::wstring FormatInteger(unsigned long long magnitude, bool negative, const Spec& spec, int base,
                           bool upper) {
  const wchar_t* symbols = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
  std::wstring digits;
  // Builds digits from the least significant end. A magnitude of 0 leaves them empty, so the
  // minimum below supplies the single "0", while an explicit precision of 0 writes no digit for 0.
  for (unsigned long long v = magnitude; v != 0; v /= static_cast<unsigned>(base)) {
    digits.insert(digits.begin(), symbols[v % static_cast<unsigned>(base)]);
  }
  const std::size_t min_digits = spec.precision < 0 ? 1 : static_cast<std::size_t>(spec.precision);
  if (digits.size() < min_digits) digits.insert(0, min_digits - digits.size(), L'0');
  // Only decimal conversions get a sign, and x and X with # get 0x or 0X unless the value is 0.
  // Zero padding is allowed only when no precision was given.
  std::wstring prefix = base == 10 ? SignFor(negative, spec) : L"";
  if (base == 16 && spec.alt && magnitude != 0) prefix = upper ? L"0X" : L"0x";
  return Pad(prefix + digits, prefix.size(), spec, spec.precision < 0);
}

}  // namespace

// Non-finite values never reach FixedMagnitude, whose decimal count needs a finite value, and a
// negative decimal count is treated as 0.
std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (decimals < 0) decimals = 0;
  const std::string digits = FixedMagnitude(std::fabs(value), decimals);
  // The sign comes from signbit, so -0.001 with 2 decimals gives "-0.00".
  return std::signbit(value) ? "-" + digits : digits;
}

std::string FormatTrimmed(double value, int decimals) {
  std::string text = FormatFixed(value, decimals);
  // Zeros are stripped only when there is a point, so 100 with 0 decimals stays "100" while 40.0
  // with 1 decimal becomes "40".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::size_t FormatTextArgs(wchar_t* buffer, std::size_t capacity, const wchar_t* format,
                           std::span<const FormatArg> args) {
  Writer out(buffer, capacity);
  // A null format gives an empty text, still terminated when capacity allows.
  if (format == nullptr) return out.Finish();
  std::size_t next = 0;
  // Arguments are taken strictly in order, one per conversion. A conversion with none left writes
  // nothing, and extra arguments are ignored.
  const auto take = [&]() -> const FormatArg* {
    return next < args.size() ? &args[next++] : nullptr;
  };

  for (const wchar_t* p = format; *p != L'\0'; ++p) {
    if (*p != L'%') {
      out.Put(*p);
      continue;
    }
    const wchar_t* start = p++;
    Spec spec;
    for (;; ++p) {
      if (*p == L'-')
        spec.left = true;
      else if (*p == L'+')
        spec.plus = true;
      else if (*p == L' ')
        spec.space = true;
      else if (*p == L'0')
        spec.zero = true;
      else if (*p == L'#')
        spec.alt = true;
      else
        break;
    }
    while (*p >= L'0' && *p <= L'9') spec.width = std::min(spec.width * 10 + (*p++ - L'0'), 4096);
    // Like the width, the precision stops growing at 4096, so long digit runs cannot overflow int.
    if (*p == L'.') {
      ++p;
      spec.precision = 0;
      while (*p >= L'0' && *p <= L'9') {
        spec.precision = std::min(spec.precision * 10 + (*p++ - L'0'), 4096);
      }
    }
    while (*p == L'l' || *p == L'h' || *p == L'z' || *p == L'L' || *p == L'j' || *p == L't') ++p;

    const FormatArg* arg = nullptr;
    switch (*p) {
      case L'%':
        out.Put(L'%');
        break;
      case L'd':
      case L'i':
        if ((arg = take()) != nullptr) {
          long long v = arg->AsSigned();
          // Subtracting from 0ULL in unsigned arithmetic gives the magnitude even for the most
          // negative long long, whose signed negation would overflow.
          unsigned long long magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                               : static_cast<unsigned long long>(v);
          out.Put(FormatInteger(magnitude, v < 0, spec, 10, false));
        }
        break;
      case L'u':
      case L'x':
      case L'X':
        if ((arg = take()) != nullptr) {
          out.Put(FormatInteger(arg->AsUnsigned(), false, spec, *p == L'u' ? 10 : 16, *p == L'X'));
        }
        break;
      case L'f':
      case L'F':
        if ((arg = take()) != nullptr) out.Put(FormatFloat(arg->AsDouble(), spec, *p == L'F'));
        break;
      case L's':
      case L'S':
        if ((arg = take()) != nullptr) {
          std::wstring text = arg->AsText();
          // A precision cuts the text to that many characters before padding.
          if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision)) {
            text.resize(static_cast<std::size_t>(spec.precision));
          }
          out.Put(Pad(text, 0, spec, false));
        }
        break;
      case L'c':
        if ((arg = take()) != nullptr) {
          // The argument's unsigned value is used as one character code.
          out.Put(Pad(std::wstring(1, static_cast<wchar_t>(arg->AsUnsigned())), 0, spec, false));
        }
        break;
      case L'\0':
        // Steps back one so that the loop's ++p lands on the terminator and the loop ends instead
        // of reading past it.
        --p;  // a lone '%' at the end is written as it stands
        out.Put(L'%');
        break;
      default:
        // Unknown conversion: write it as it stands.
        for (const wchar_t* q = start; q <= p; ++q) out.Put(*q);
        break;
    }
  }
  return out.Finish();
}

}  // namespace quenmoor
