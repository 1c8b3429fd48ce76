#include "res/resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace quenmoor::res {
namespace {

std::uint32_t BigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The pictures are embedded whole, with the sizes and pixel formats the window's layout needs.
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
    const EmbeddedResource* found = nullptr;
    for (const EmbeddedResource& r : EmbeddedResources()) {
      if (std::wstring(r.type) == L"PNG" && r.id == want.id) found = &r;
    }
    ASSERT_NE(found, nullptr) << want.id;
    ASSERT_GT(found->size, 33u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found->data) + 1, 3), "PNG");
    EXPECT_EQ(BigEndian(found->data + 16), static_cast<std::uint32_t>(want.width)) << want.id;
    EXPECT_EQ(BigEndian(found->data + 20), static_cast<std::uint32_t>(want.height)) << want.id;
    EXPECT_EQ(found->data[24], 8) << want.id;  // bits per channel
    EXPECT_EQ(found->data[25], want.colourType) << want.id;
  }
}

TEST(Resources, IconComesInTheUsualSizes) {
  std::set<int> sizes;
  for (const EmbeddedResource& r : EmbeddedResources()) {
    if (std::wstring(r.type) != L"ICON") continue;
    EXPECT_EQ(r.id, kIconId);
    EXPECT_EQ(BigEndian(r.data + 16), static_cast<std::uint32_t>(r.variant));
    sizes.insert(r.variant);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
}

}  // namespace
}  // namespace quenmoor::res
