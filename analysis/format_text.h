// printf-style text formatting into fixed wide-character buffers.
//
// Every text the program shows is made here. Numbers are written from the exact decimal value of
// the double and rounded to the asked decimals with halves away from zero (192.5 with "%0.0f"
// gives 193), unlike glibc's printf, which rounds exact halves to even.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quenmoor {

// Capacity, in wide characters, of every text buffer of the program.
inline constexpr std::size_t kTextCapacity = 1024;

// One argument of FormatText. Integers, floating-point values (a float widens exactly) and wide
// texts; a conversion that does not fit its argument writes the argument as best it can.
class FormatArg {
 public:
  enum class Kind { kSigned, kUnsigned, kDouble, kText };

  FormatArg(int v) : kind_(Kind::kSigned), i_(v) {}
  FormatArg(long v) : kind_(Kind::kSigned), i_(v) {}
  FormatArg(long long v) : kind_(Kind::kSigned), i_(v) {}
  FormatArg(unsigned v) : kind_(Kind::kUnsigned), u_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::kUnsigned), u_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::kUnsigned), u_(v) {}
  FormatArg(double v) : kind_(Kind::kDouble), d_(v) {}
  FormatArg(const wchar_t* v) : kind_(Kind::kText), s_(v) {}

  Kind kind() const { return kind_; }
  long long AsSigned() const;
  unsigned long long AsUnsigned() const;
  double AsDouble() const;
  const wchar_t* AsText() const { return kind_ == Kind::kText && s_ ? s_ : L"(null)"; }

 private:
  Kind kind_;
  union {
    long long i_;
    unsigned long long u_;
    double d_;
    const wchar_t* s_;
  };
};

// Writes `format` with `args` into `buffer`, at most capacity - 1 characters and a terminator
// (nothing when capacity is 0). Returns the number of characters written, without the terminator.
// Conversions: d i u x X f F s c %, with flags - + space 0 #, width and precision (also '*'
// is not supported); length modifiers (l, ll, h, z) are accepted and ignored.
std::size_t FormatTextArgs(wchar_t* buffer, std::size_t capacity, const wchar_t* format,
                           std::span<const FormatArg> args);

template <class... Args>
std::size_t FormatText(wchar_t* buffer, std::size_t capacity, const wchar_t* format,
                       const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return FormatTextArgs(buffer, capacity, format, list);
}

// The digits of `value` with exactly `decimals` decimals, halves away from zero, as "%.Nf" would
// write them with that rounding: "-" for negative values, "inf"/"nan" for non-finite ones.
std::string FormatFixed(double value, int decimals);
// FormatFixed without the trailing zeros of the decimals (and the point when none is left):
// 40.0 gives "40", 29.70 "29.7".
std::string FormatTrimmed(double value, int decimals);

}  // namespace quenmoor
