// The header-only size (--fast) against the full load, over every fixture of every format: a new
// format's fixtures join by being there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/imaging/image_type.h"
#include "platform/imaging/probe.h"
#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"

namespace quenmoor {
namespace {

namespace fs = std::filesystem;

bool IsFixture(const fs::path& path) {
  static const char* const kNotPictures[] = {".rgba", ".py", ".sh", ".txt", ".md"};
  const std::string ext = path.extension().string();
  return std::none_of(std::begin(kNotPictures), std::end(kNotPictures),
                      [&](const char* e) { return ext == e; });
}

TEST(Probe, HeaderSizeEqualsTheFullLoadForEveryFixture) {
  const fs::path data = QUENMOOR_TEST_DATA;
  std::map<std::string, int> loadedPerFormat;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    const fs::path relative = fs::relative(entry.path(), data);
    if (*relative.begin() == "fuzz") continue;  // corpora, not fixtures
    if (entry.is_regular_file() && IsFixture(entry.path())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::wstring path = WideFromBytes(file.string());
    const imaging::PathType type = imaging::PathTypeOf(path);
    imaging::CxImage image;
    if (!image.LoadFromFile(path.c_str(), type.type)) continue;
    const imaging::ProbeResult probe = imaging::ProbeFile(file.string(), type.type);
    ASSERT_TRUE(probe.ok) << file << ": " << probe.reason;
    EXPECT_EQ(probe.width, image.PixelWidth()) << file;
    EXPECT_EQ(probe.height, image.PixelHeight()) << file;
    EXPECT_EQ(probe.type, image.GetType()) << file;
    ++loadedPerFormat[fs::relative(file, data).begin()->string()];
  }
  // Every folder of fixtures that holds loadable pictures took part.
  for (const char* format : {"bmp", "gif", "ico", "jp2", "jpeg", "jpeg_dc", "mng", "pcx", "pgx",
                             "png", "pnm", "ras", "raw", "tga", "tiff", "wbmp"}) {
    EXPECT_GT(loadedPerFormat[format], 0) << format;
  }
}

// A file no decoder takes fails with the first decoder's reason, as the full load does.
TEST(Probe, FailuresCarryAReason) {
  const fs::path data = QUENMOOR_TEST_DATA;
  const std::wstring path = WideFromBytes((data / "png/bad_wrong_magic.png").string());
  imaging::CxImage image;
  ASSERT_FALSE(image.LoadFromFile(path.c_str(), imaging::kTypePng));
  const imaging::ProbeResult probe =
      imaging::ProbeFile((data / "png/bad_wrong_magic.png").string(), imaging::kTypePng);
  EXPECT_FALSE(probe.ok);
  EXPECT_EQ(probe.reason, image.LastError());
  EXPECT_FALSE(imaging::ProbeFile((data / "png/no such file.png").string(), imaging::kTypePng).ok);
}

}  // namespace
}  // namespace quenmoor
