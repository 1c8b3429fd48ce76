/*
 * Tests ExifOrientation on TIFF blocks built in memory. It must find the orientation tag among
 * other tags in either byte order and skip JPEG's Exif header. It must also read every damaged or
 * out-of-range block as orientation 1.
 */
#include "platform/imaging/exif.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quenmoor::imaging {
namespace {

// A TIFF block with one IFD of `entries` (tag, type, count, value), in either byte order.
std::vector<std::uint8_t> Block(bool big, std::vector<std::array<std::uint32_t, 4>> entries) {
  // Lays out the byte-order mark, 42, an IFD offset of 8, the entry count, 12-byte entries and a
  // zero next-IFD offset.
  std::vector<std::uint8_t> out;
  auto u16 = [&](std::uint32_t v) {
    if (big) {
      out.push_back(static_cast<std::uint8_t>(v >> 8));
      out.push_back(static_cast<std::uint8_t>(v));
    } else {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  // A 32-bit value is written as two 16-bit halves, high half first for big-endian.
  auto u32 = [&](std::uint32_t v) {
    if (big) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  out.push_back(big ? 'M' : 'I');
  out.push_back(big ? 'M' : 'I');
  u16(42);
  u32(8);
  u16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    u16(e[0]);
    u16(e[1]);
    u32(e[2]);
    u16(e[3]);  // a SHORT sits in the first half of the value field
    u16(0);
  }
  u32(0);
  return out;
}

TEST(ExifOrientation, ReadsTheTagInBothByteOrdersAfterOtherTags) {
  for (bool big : {false, true}) {
    for (std::uint32_t o = 1; o <= 8; ++o) {
      // Tags 0x010F and 0x0131 are ASCII entries of count 4 placed around the orientation, so the
      // reader must step past other entries to find it.
      const auto block = Block(big, {{0x010F, 2, 4, 0}, {0x0112, 3, 1, o}, {0x0131, 2, 4, 0}});
      EXPECT_EQ(ExifOrientation(block), o) << big;
    }
  }
}

TEST(ExifOrientation, SkipsJpegsExifHeader) {
  std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
  const auto tiff = Block(true, {{0x0112, 3, 1, 6}});
  block.insert(block.end(), tiff.begin(), tiff.end());
  EXPECT_EQ(ExifOrientation(block), 6);
}

TEST(ExifOrientation, DamageReadsAsAsStored) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
  };
  auto cut = Block(false, {{0x0112, 3, 1, 8}});
  // The block shrinks from 26 to 18 bytes. The entry starts at byte 10, so its value at bytes 18
  // to 21 is gone.
  cut.resize(cut.size() - 8);  // the entry's value lies past the end
  auto farIfd = Block(false, {{0x0112, 3, 1, 8}});
  // This is the low byte of the little-endian offset: 0xF0 is 240.
  farIfd[4] = 0xF0;  // IFD offset past the end
  auto badMagic = Block(false, {{0x0112, 3, 1, 8}});
  badMagic[2] = 43;
  const Case cases[] = {
      {"empty", {}},
      {"no tag", Block(false, {{0x010F, 2, 4, 0}})},
      {"value 0", Block(false, {{0x0112, 3, 1, 0}})},
      {"value 9", Block(true, {{0x0112, 3, 1, 9}})},
      {"LONG type", Block(false, {{0x0112, 4, 1, 6}})},
      {"count 0", Block(false, {{0x0112, 3, 0, 6}})},
      {"cut", cut},
      {"IFD past the end", farIfd},
      {"not TIFF", badMagic},
  };
  // Each block must fall back to 1, the upright orientation.
  for (const Case& c : cases) EXPECT_EQ(ExifOrientation(c.block), 1) << c.what;
}

}  // namespace
}  // namespace quenmoor::imaging
