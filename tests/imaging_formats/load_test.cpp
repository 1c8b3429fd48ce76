// The kit's load path (CxImage::LoadFromFile) with the fixtures of these formats: the type from
// the name, then by content.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/imaging/image_type.h"
#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

// One fixture file, the type the kit should report once it is loaded, and the picture's true pixel
// size.
struct LoadCase {
  const char* file;
  ImageTypeId loadedAs;
  std::uint32_t width, height;
};

class LoadFixture : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFixture, LoadsWithItsTrueSize) {
  const LoadCase& c = GetParam();
  const std::wstring path = WideFromBytes(DataPath(c.file));
  // The type hint is taken from the last three characters of the path, so every fixture name here
  // must end in a three-letter extension: "photo.jng" gives "jng" and "cfa.dng" gives "dng".
  const ImageTypeId type = TypeFromExtension(path.c_str() + path.size() - 3);
  ASSERT_NE(type, kTypeUnknown) << c.file;
  CxImage image;
  ASSERT_TRUE(image.LoadFromFile(path.c_str(), type)) << c.file << ": " << image.LastError();
  // GetType reports the type the load settled on, not the hint passed in, so a JNG is expected to
  // report kTypeMng and a DNG kTypeRaw.
  EXPECT_EQ(image.GetType(), c.loadedAs) << c.file;
  EXPECT_EQ(image.PixelWidth(), c.width) << c.file;
  EXPECT_EQ(image.PixelHeight(), c.height) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Files, LoadFixture,
                         ::testing::Values(LoadCase{"jp2/gradient.jp2", kTypeJp2, 48, 32},
                                           LoadCase{"jp2/gradient.j2k", kTypeJp2, 40, 24},
                                           LoadCase{"mng/single.mng", kTypeMng, 8, 6},
                                           LoadCase{"mng/animated.mng", kTypeMng, 6, 4},
                                           LoadCase{"mng/photo.jng", kTypeMng, 16, 8},
                                           LoadCase{"raw/cfa.dng", kTypeRaw, 64, 48},
                                           LoadCase{"raw/rotated.dng", kTypeRaw, 48, 64},
                                           LoadCase{"raw/jpeg_preview.dng", kTypeRaw, 72, 48}));

// Copies fixtures under new names into fresh temporary directories. TearDown unlinks the files,
// and the destructor runs after it, so each rmdir meets a directory that is already empty.
class Renamed : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& f : files_) unlink(f.c_str());
  }
  // Each call makes its own directory, so two copies with the same name cannot collide. It returns
  // an empty string when the directory or the output file cannot be made, which callers check or
  // hit as a failed load.
  std::wstring Copy(const char* from, const std::string& name) {
    char dir[] = "/tmp/quenmoor-formats-XXXXXX";
    // mkdtemp rewrites the XXXXXX in dir in place, so dir holds the real directory afterwards, and
    // that is what is joined and recorded.
    if (mkdtemp(dir) == nullptr) return {};
    const std::string path = std::string(dir) + "/" + name;
    Bytes bytes = ReadFile(DataPath(from));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    files_.push_back(path);
    dirs_.push_back(dir);
    return WideFromBytes(path);
  }
  ~Renamed() override {
    for (const std::string& d : dirs_) rmdir(d.c_str());
  }
  std::vector<std::string> files_, dirs_;
};

// The hint is the type the wrong name implies, and the loaded type shows what the content decided.
// A JP2 named .png loads as kTypeJp2, and a bare codestream loads as kTypeJpc whether it is named
// .jpc or .bmp. A JNG named .jpg loads as kTypeMng, and a DNG named .nef stays raw.
TEST_F(Renamed, ContentDecidesWhenTheNameIsWrong) {
  const struct {
    const char* from;
    const char* name;
    ImageTypeId named, loadedAs;
  } cases[] = {
      {"jp2/gradient.jp2", "gradient.png", kTypePng, kTypeJp2},
      {"jp2/gradient.j2k", "gradient.jpc", kTypeJpc, kTypeJpc},
      {"jp2/gradient.j2k", "gradient.bmp", kTypeBmp, kTypeJpc},
      {"mng/photo.jng", "photo.jpg", kTypeJpeg, kTypeMng},
      {"raw/cfa.dng", "cfa.nef", kTypeRaw, kTypeRaw},
  };
  for (const auto& c : cases) {
    const std::wstring path = Copy(c.from, c.name);
    ASSERT_FALSE(path.empty());
    CxImage image;
    // c.named is passed straight through rather than worked out with TypeFromExtension, so the
    // hint is exactly the one in the table.
    ASSERT_TRUE(image.LoadFromFile(path.c_str(), c.named)) << c.name << ": " << image.LastError();
    EXPECT_EQ(image.GetType(), c.loadedAs) << c.name;
  }
}

// The same CxImage is reused for every case, so after each failed load its type, validity and
// width must still be those of the 8 x 6 single.mng loaded first.
TEST_F(Renamed, MetafilesAndBrokenFilesFailWithTheirReason) {
  // Each failure keeps the picture loaded before it.
  const std::wstring good = Copy("mng/single.mng", "single.mng");
  CxImage image;
  ASSERT_TRUE(image.LoadFromFile(good.c_str(), kTypeMng)) << image.LastError();
  const struct {
    const char* from;
    const char* name;
    ImageTypeId type;
    const char* reason;
  } cases[] = {
      {"wmf/rectangle.wmf", "rectangle.wmf", kTypeWmf, "not drawn"},
      {"wmf/empty.emf", "empty.emf", kTypeWmf, "not drawn"},
      {"mng/bad_huge.mng", "huge.mng", kTypeMng, "larger than"},  // libmng's own limit
      {"mng/bad_empty_loop.mng", "loop.mng", kTypeMng, "the MNG holds no picture"},
      {"mng/bad_huge_ihdr.mng", "huge_ihdr.mng", kTypeMng, "the MNG picture is too large"},
  };
  for (const auto& c : cases) {
    const std::wstring path = Copy(c.from, c.name);
    EXPECT_FALSE(image.LoadFromFile(path.c_str(), c.type)) << c.from;
    // The reason is matched as a substring, so "larger than" passes whatever limit text follows
    // it.
    EXPECT_NE(std::string(image.LastError()).find(c.reason), std::string::npos)
        << c.from << ": " << image.LastError();
    EXPECT_TRUE(image.IsValid()) << c.from;
    EXPECT_EQ(image.GetType(), kTypeMng) << c.from;
    EXPECT_EQ(image.PixelWidth(), 8u) << c.from;
  }
}

}  // namespace
}  // namespace quenmoor::imaging::testing
