/*
 * Checks the embedded resource table without decoding any picture. Each layout picture is found at
 * its normal variant and its doubled variant, and its width, height, bit depth and colour type are
 * read straight from the PNG header bytes. The icon entries must come in exactly seven sizes, each
 * variant equal to the width in its own header.
 */
#include "res/resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace quenmoor::res {
namespace {

// PNG stores integers most significant byte first; for example 00 00 03 1D gives 797.
std::uint32_t BigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The pictures are embedded whole, with the sizes and pixel formats the window's layout needs;
// each also at exactly twice the size (variant 2), for high-density screens.
TEST(Resources, PicturesHaveTheirLayoutSizes) {
  struct Want {
    int id, width, height, colourType;
  } wants[] = {
      {kBackgroundId, 797, 571, 6},
      {kAnalyzeStripId, 530, 120, 6},
      {kWebStripId, 1000, 35, 2},
      {kLogoStripId, 540, 48, 6},
  };
  for (const Want& want : wants) {
    for (const int scale : {1, 2}) {
      SCOPED_TRACE("id " + std::to_string(want.id) + " at " + std::to_string(scale) + "x");
      const EmbeddedResource* found = nullptr;
      for (const EmbeddedResource& r : EmbeddedResources()) {
        // Variant 0 is the normal picture and 2 the doubled one; if an entry is repeated, the last
        // match is the one checked.
        if (std::wstring(r.type) == L"PNG" && r.id == want.id && r.variant == (scale == 1 ? 0 : 2))
          found = &r;
      }
      ASSERT_NE(found, nullptr);
      // 8 signature bytes, 8 for the IHDR length and type, 13 of IHDR data and a 4-byte CRC make
      // 33, so offsets 16..25 are in range.
      ASSERT_GT(found->size, 33u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(found->data) + 1, 3), "PNG");
      EXPECT_EQ(BigEndian(found->data + 16), static_cast<std::uint32_t>(want.width * scale));
      EXPECT_EQ(BigEndian(found->data + 20), static_cast<std::uint32_t>(want.height * scale));
      EXPECT_EQ(found->data[24], 8);  // bits per channel
      // PNG colour type 6 is RGBA and 2 is RGB, so the web strip has no alpha channel.
      EXPECT_EQ(found->data[25], want.colourType);
    }
  }
}

TEST(Resources, IconComesInTheUsualSizes) {
  std::set<int> sizes;
  for (const EmbeddedResource& r : EmbeddedResources()) {
    if (std::wstring(r.type) != L"ICON") continue;
    EXPECT_EQ(r.id, kIconId);
    // Each icon entry is read as a PNG header whose width must equal its variant.
    EXPECT_EQ(BigEndian(r.data + 16), static_cast<std::uint32_t>(r.variant));
    sizes.insert(r.variant);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
}

}  // namespace
}  // namespace quenmoor::res
