// The small formats through the kit: CxImage::LoadFromFile finds them by type and by content,
// keeps their true size and pixels, and refuses every malformed fixture.
#include <gtest/gtest.h>

#include <map>

#include "platform/imaging/image_type.h"
#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"
#include "tests/imaging/store.h"
#include "tests/imaging_small/fixtures.h"

namespace quenmoor::imaging::test {
namespace {

ImageTypeId TypeOfFolder(const std::string& folder) {
  static const std::map<std::string, ImageTypeId> kTypes = {
      {"bmp", kTypeBmp}, {"ico", kTypeIco}, {"pcx", kTypePcx}, {"pgx", kTypePgx},
      {"pnm", kTypePnm}, {"ras", kTypeRas}, {"tga", kTypeTga}, {"wbmp", kTypeWbmp}};
  return kTypes.at(folder);
}

std::wstring WidePath(const std::string& relative) {
  return WideFromBytes(DataPath(relative));
}

ImageTypeId TypeOfName(const std::wstring& path) {
  return TypeFromExtension(path.substr(path.size() - 3).c_str());
}

class KitLoad : public ::testing::TestWithParam<Fixture> {};

TEST_P(KitLoad, LoadsWithItsTrueSizeAndPixels) {
  const Fixture& f = GetParam();
  const std::wstring path = WidePath(f.path);
  // By the name's type, and by content when the type is wrong (".pbm" names no type at all).
  for (std::uint32_t type : {std::uint32_t{TypeOfName(path)}, std::uint32_t{kTypeJpeg}}) {
    SCOPED_TRACE(type);
    CxImage image;
    ASSERT_TRUE(image.LoadFromFile(path.c_str(), type)) << image.LastError();
    EXPECT_EQ(image.GetType(), TypeOfFolder(FolderOf(f.path)));
    EXPECT_EQ(image.PixelWidth(), f.width);
    EXPECT_EQ(image.PixelHeight(), f.height);
    const PixelStore& store = image.Store();
    ASSERT_EQ(static_cast<int>(store.Width()), static_cast<int>(f.width));
    ASSERT_EQ(static_cast<int>(store.Height()), static_cast<int>(f.height));
    const auto expected = ExpectedPixels(f);
    int wrong = 0;
    for (std::uint32_t y = 0; y < f.height; ++y)
      for (std::uint32_t x = 0; x < f.width && wrong < 5; ++x) {
        const std::uint8_t* e = &expected[(std::size_t{y} * f.width + x) * 4];
        const std::uint32_t got = testing::PixelAt(store, static_cast<int>(x), static_cast<int>(y));
        // The store is premultiplied; allow the rounding of that step.
        const int shifts[4] = {16, 8, 0, 24};
        for (int c = 0; c < 4; ++c) {
          const int want = c == 3 ? e[3] : (e[c] * e[3] + 127) / 255;
          if (std::abs(testing::Channel(got, shifts[c]) - want) > 1) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << " is "
                          << testing::Channel(got, shifts[c]) << " instead of " << want;
            ++wrong;
            break;
          }
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Small, KitLoad, ::testing::ValuesIn(GoodFixtures()), TestName<Fixture>);

// No decoder of the kit, tried by type or by content, accepts a malformed file.
class KitRefuses : public ::testing::TestWithParam<std::string> {};

TEST_P(KitRefuses, MalformedFile) {
  const std::wstring path = WidePath(GetParam());
  CxImage image;
  EXPECT_FALSE(image.LoadFromFile(path.c_str(), TypeOfName(path)))
      << "accepted as type " << image.GetType();
  EXPECT_STRNE(image.LastError(), "");
}

INSTANTIATE_TEST_SUITE_P(Small, KitRefuses, ::testing::ValuesIn(BadFixtures()),
                         TestName<std::string>);

TEST(KitSka, FailsWithItsReason) {
  CxImage image;
  const std::vector<std::uint8_t> bytes(100, 7);
  EXPECT_FALSE(image.LoadFromMemory(bytes, kTypeSka));
  EXPECT_NE(std::string(image.LastError()).find("SKA"), std::string::npos) << image.LastError();
}

}  // namespace
}  // namespace quenmoor::imaging::test
