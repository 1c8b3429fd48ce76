// Icons whose pictures are PNG files: read through the kit's PNG decoder, bounded by the entry.
#include <gtest/gtest.h>

#include "platform/imaging/decoders/ico.h"
#include "tests/imaging/encode.h"
#include "tests/imaging_small/support.h"

namespace quenmoor::imaging::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 2 x 2 24-bit bitmap entry (colour rows and mask).
Bytes SmallBitmapEntry() {
  Bytes b;
  for (std::uint32_t v : {40u, 2u, 4u}) Put32(b, v);
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  b.resize(b.size() + 2 * 8 + 2 * 4, 0x55);
  return b;
}

// An icon file of `entries`, each (directory size byte, data); `claimed` overrides an entry's
// stored byte count when not zero.
Bytes Icon(const std::vector<std::pair<std::uint8_t, Bytes>>& entries,
           const std::vector<std::uint32_t>& claimed = {}) {
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(entries.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [side, data] = entries[i];
    b.insert(b.end(), {side, side, 0, 0});
    Put16(b, 1);
    Put16(b, 32);
    Put32(b,
          i < claimed.size() && claimed[i] ? claimed[i] : static_cast<std::uint32_t>(data.size()));
    Put32(b, offset);
    offset += static_cast<std::uint32_t>(data.size());
  }
  for (const auto& [side, data] : entries) b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(IconPng, LargestPictureIsThePngAndDecodesExactly) {
  const auto picture = testing::Gradient(20, 10, 200);
  const Bytes png = testing::EncodePng(picture);
  for (bool memory : {true, false}) {
    MemorySource source(Icon({{2, SmallBitmapEntry()}, {0, png}}), memory);
    PictureSink sink;
    const auto result = IcoDecoder().Decode(source, sink, {});
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(sink.width, 20u);
    EXPECT_EQ(sink.height, 10u);
    EXPECT_TRUE(sink.AllRows());
    EXPECT_EQ(sink.pixels, picture.rgba);
  }
}

// The PNG decoder sees only the entry's bytes: a count cut short fails although the rest of the
// PNG follows in the file.
TEST(IconPng, EntryBoundsThePng) {
  const Bytes png = testing::EncodePng(testing::Gradient(20, 10));
  const auto cut = static_cast<std::uint32_t>(png.size() - 30);  // into the image data
  MemorySource source(Icon({{0, png}, {2, SmallBitmapEntry()}}, {cut, 0}));
  PictureSink sink;
  EXPECT_FALSE(IcoDecoder().Decode(source, sink, {}).ok);
  EXPECT_EQ(sink.badRows, 0);
}

TEST(IconPng, DamagedPngFailsCleanly) {
  Bytes png = testing::EncodePng(testing::Gradient(20, 10));
  png[20] ^= 0x40;  // inside IHDR: its checksum no longer matches
  MemorySource source(Icon({{0, png}}));
  PictureSink sink;
  const auto result = IcoDecoder().Decode(source, sink, {});
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.reason, "");
}

}  // namespace
}  // namespace quenmoor::imaging::test
