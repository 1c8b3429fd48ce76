/*
 * Checks that WideFromBytes and BytesFromWide undo each other. Valid UTF-8 comes back byte for
 * byte, and a four-byte sequence becomes a single wide character. Bytes that are not UTF-8 also
 * survive the round trip, and a lone surrogate, which UTF-8 cannot hold, comes out as the
 * replacement character.
 */
#include "platform/text/wide_text.h"

#include <gtest/gtest.h>

namespace quenmoor {
namespace {

TEST(WideText, Utf8RoundTrips) {
  const std::string samples[] = {"", "plain.jpg", "Caf\xc3\xa9/\xe5\x86\x99\xe7\x9c\x9f.png",
                                 "\xf0\x9f\x93\xb7 camera.raw"};
  for (const std::string& s : samples) {
    const std::wstring wide = WideFromBytes(s);
    EXPECT_EQ(BytesFromWide(wide), s);
  }
  EXPECT_EQ(WideFromBytes("Caf\xc3\xa9"), L"Caf\u00e9");
  // One element, not a surrogate pair, for the four-byte sequence.
  EXPECT_EQ(WideFromBytes("\xf0\x9f\x93\xb7").size(), 1u);
}

// Names that are not UTF-8 keep every byte: invalid bytes map to U+DC80..U+DCFF and back.
TEST(WideText, InvalidBytesMapBackLosslessly) {
  const std::string samples[] = {
      std::string("photo\xff.jpg"),
      std::string("\xc3"),  // cut sequence
      std::string("\xc0\xaf"),
      std::string("\xed\xa0\x80"),  // overlong, surrogate
      std::string("\xf4\x90\x80\x80"),
      std::string("a\x80"
                  "b\xfe"),
  };
  for (const std::string& s : samples) {
    const std::wstring wide = WideFromBytes(s);
    EXPECT_EQ(BytesFromWide(wide), s);
  }
  // 0xFF maps to 0xDC00 + 0xFF = 0xDCFF.
  EXPECT_EQ(WideFromBytes("\xff"), std::wstring(1, static_cast<wchar_t>(0xDCFF)));
}

TEST(WideText, UnrepresentableCharactersBecomeReplacement) {
  const std::wstring lone(1, static_cast<wchar_t>(0xD800));
  // EF BF BD is the UTF-8 form of U+FFFD.
  EXPECT_EQ(BytesFromWide(lone), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace quenmoor
