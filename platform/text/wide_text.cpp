/*
 * Converts between wide strings and UTF-8 bytes. WideFromBytes walks the bytes with DecodeOne and
 * escapes each byte that does not start a valid sequence. BytesFromWide turns escapes back into
 * their byte and encodes everything else with Encode. DecodeOne never yields a surrogate, so every
 * surrogate WideFromBytes emits is an escape, and converting back gives the same bytes.
 */
#include "platform/text/wide_text.h"

#include <cstdint>

namespace quenmoor {

namespace {

constexpr char32_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry the bytes 0x80..0xFF

// Length and value of the valid UTF-8 sequence at `s[i]`, or 0 when there is none.
std::size_t DecodeOne(std::string_view s, std::size_t i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text fails, so its bytes are escaped one by one.
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    // On a bad continuation byte only the lead byte is escaped, and scanning resumes at the
    // following byte.
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}

// Expects a scalar value: no surrogate and nothing past U+10FFFF, which BytesFromWide checks
// before calling.
void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::wstring WideFromBytes(std::string_view bytes) {
  std::wstring out;
  // Each output character consumes at least one byte, so the text never needs more than
  // bytes.size().
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    const std::size_t n = DecodeOne(bytes, i, c);
    if (n == 0) {
      // Only bytes 0x80 and above reach here, since every smaller byte is valid alone. For
      // example, a lone 0xE9 becomes U+DCE9.
      out += static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      out += static_cast<wchar_t>(c);
      i += n;
    }
  }
  return out;
}

std::string BytesFromWide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    const auto c = static_cast<char32_t>(wc);
    // For example, U+DCE9 becomes the byte 0xE9 again.
    if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      out += static_cast<char>(c - kEscapeBase);
    } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      Encode(0xFFFD, out);  // not representable: the replacement character
    } else {
      Encode(c, out);
    }
  }
  return out;
}

}  // namespace quenmoor
