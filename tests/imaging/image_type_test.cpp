/*
 * Checks the rules that choose an image type from a name. It covers a bare extension against the
 * type table, a whole path by its last three characters and then by the name's own extension, the
 * listed known extensions against that path rule, and the byte count of a file in 64 bits. Each
 * test walks a table of cases, and every failed expectation streams its extension or path, so the
 * failing row is named.
 */
#include "platform/imaging/image_type.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/imaging/encode.h"

namespace quenmoor::imaging {
namespace {

TEST(TypeFromExtension, FollowsTheTypeTable) {
  // One row per extension: the text given to TypeFromExtension and the type it must return. Letter
  // case varies between rows, so the match must ignore ASCII case.
  const struct {
    const wchar_t* ext;
    ImageTypeId type;
  } cases[] = {
      {L"bmp", kTypeBmp},
      {L"GIF", kTypeGif},
      {L"jpg", kTypeJpeg},
      {L"JpE", kTypeJpeg},
      {L"jfi", kTypeJpeg},
      {L"png", kTypePng},
      {L"ico", kTypeIco},
      {L"CUR", kTypeIco},
      {L"tif", kTypeTiff},
      {L"tga", kTypeTga},
      {L"pcx", kTypePcx},
      {L"wbm", kTypeWbmp},
      {L"wmf", kTypeWmf},
      {L"EMF", kTypeWmf},
      {L"jp2", kTypeJp2},
      {L"J2K", kTypeJp2},
      {L"jpc", kTypeJpc},
      {L"j2c", kTypeJpc},
      {L"pgx", kTypePgx},
      {L"pnm", kTypePnm},
      {L"pgm", kTypePnm},
      {L"PPM", kTypePnm},
      {L"Pam", kTypePnm},
      {L"ras", kTypeRas},
      {L"mng", kTypeMng},
      {L"jng", kTypeMng},
      {L"ska", kTypeSka},
      {L"nef", kTypeRaw},
      {L"crw", kTypeRaw},
      {L"cr2", kTypeRaw},
      {L"dng", kTypeRaw},
      {L"arw", kTypeRaw},
      {L"erf", kTypeRaw},
      {L"3fr", kTypeRaw},
      {L"dcr", kTypeRaw},
      {L"raw", kTypeRaw},
      {L"x3f", kTypeRaw},
      {L"mef", kTypeRaw},
      {L"raf", kTypeRaw},
      {L"mrw", kTypeRaw},
      {L"pef", kTypeRaw},
      {L"SR2", kTypeRaw},
      {L"orf", kTypeRaw},
      {L"CR3", kTypeRaw},
      {L"rw2", kTypeRaw},
      {L"nrw", kTypeRaw},
      {L"srw", kTypeRaw},
      {L"iiq", kTypeRaw},
      {L"mos", kTypeRaw},
      {L"kdc", kTypeRaw},
      // Only the first three characters count.
      {L"jpeg", kTypeJpeg},
      {L"tiff", kTypeTiff},
      {L"pngx", kTypePng},
      // Nothing else matches.
      {L"", kTypeUnknown},
      {L"jp", kTypeUnknown},
      {L"peg", kTypeUnknown},
      {L"iff", kTypeUnknown},
      {L"jbg", kTypeUnknown},
      {L"txt", kTypeUnknown},
      {L"hei", kTypeUnknown},
      {L"web", kTypeUnknown},
      {L"avi", kTypeUnknown},
      {L".jp", kTypeUnknown},
      {L"\uFF4A\uFF50\uFF47", kTypeUnknown},  // full-width letters
  };
  for (const auto& c : cases) EXPECT_EQ(TypeFromExtension(c.ext), c.type) << c.ext;
  // A null pointer must give kTypeUnknown, as the empty string does.
  EXPECT_EQ(TypeFromExtension(nullptr), kTypeUnknown);
}

TEST(PathTypeOf, LastThreeCharactersThenTheLongExtensions) {
  const struct {
    const wchar_t* path;
    ImageTypeId type;
    // The extension PathTypeOf must report, spelled as typed in the path; empty whenever no type
    // is found.
    const wchar_t* extension;
  } cases[] = {
      {L"/home/a/PHOTO.JPG", kTypeJpeg, L"JPG"},
      {L"/home/a/photo.jpg", kTypeJpeg, L"jpg"},
      {L"/home/a/scan.tif", kTypeTiff, L"tif"},
      {L"/home/a/photo.jpeg", kTypeJpeg, L"jpeg"},
      {L"/home/a/photo.JPEG", kTypeJpeg, L"JPEG"},
      {L"/home/a/scan.TiFf", kTypeTiff, L"TiFf"},
      {L"/home/a/photo.jfif", kTypeJpeg, L"jfif"},
      {L"/home/a/scan.PAM", kTypePnm, L"PAM"},
      // The newer formats, by the name's extension, shown as typed.
      {L"/home/a/IMG_0001.HEIC", kTypeHeif, L"HEIC"},
      {L"/home/a/photo.heif", kTypeHeif, L"heif"},
      {L"/home/a/camera.HiF", kTypeHeif, L"HiF"},
      {L"/home/a/web.avif", kTypeAvif, L"avif"},
      {L"/home/a/web.WebP", kTypeWebp, L"WebP"},
      {L"/home/a/photo.jxl", kTypeJxl, L"jxl"},
      {L"/home/a/photo.webp.jpg", kTypeJpeg, L"jpg"},
      {L"/home/a/photo.xwebp", kTypeUnknown, L""},
      {L"/home/a/photo.heic.bak", kTypeUnknown, L""},
      {L"/home/a.webp/notes", kTypeUnknown, L""},
      // The last three characters win even where the name's extension says otherwise.
      {L"/home/a/photo.xpng", kTypePng, L"png"},
      {L"/home/a/archive.tar.gif", kTypeGif, L"gif"},
      // Neither rule names a type.
      {L"/home/a/movie.mpeg", kTypeUnknown, L""},
      {L"/home/a/photo.xjpeg", kTypeUnknown, L""},
      {L"/home/a/photo_jpeg", kTypeUnknown, L""},
      {L"/home/a.jpeg/notes", kTypeUnknown, L""},
      {L"/home/a/photo.jpeg.bak", kTypeUnknown, L""},
      {L"ab", kTypeUnknown, L""},
  };
  // For /home/a/photo.jpeg, the last three characters peg name nothing, so the name's extension
  // jpeg decides and is reported whole. For photo.xpng, the last three characters png win over the
  // extension xpng.
  for (const auto& c : cases) {
    const PathType t = PathTypeOf(c.path);
    EXPECT_EQ(t.type, c.type) << c.path;
    EXPECT_EQ(t.extension, c.extension) << c.path;
  }
}

// The listed extensions are exactly what a path is loaded by: every one names its type through
// the path, so the chooser and the desktop entry offer nothing the kit refuses.
TEST(KnownExtensions, EachNamesItsTypeThroughAPathAndLooksLikeAMimeType) {
  // Without this, an empty list would pass the loop below with nothing checked.
  ASSERT_FALSE(KnownExtensions().empty());
  for (const KnownExtension& e : KnownExtensions()) {
    const std::wstring ext = e.ext;
    EXPECT_EQ(PathTypeOf(L"/home/a/photo." + ext).type, e.type) << e.ext;
    // Only ASCII A to Z counts as upper case here.
    for (const wchar_t c : ext) EXPECT_FALSE(c >= L'A' && c <= L'Z') << e.ext;  // lower case
    // A mime string may be absent; only a present one is checked. rfind from position 0 is a
    // starts-with test.
    if (e.mime != nullptr) {
      const std::string mime = e.mime;
      EXPECT_TRUE(mime.rfind("image/", 0) == 0 || mime.rfind("video/", 0) == 0) << mime;
    }
  }
}

TEST(FileByteCount, CountsEveryByteIn64Bits) {
  char dir[] = "/tmp/quenmoor-size-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so dir names the created directory afterwards.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string small = std::string(dir) + "/small.jpg";
  testing::WriteFile(small, testing::Bytes(1001, 7));
  // The wide path is built one char at a time, which holds because the directory and file names
  // are ASCII.
  EXPECT_EQ(FileByteCount(std::wstring(small.begin(), small.end()).c_str()), 1001);

  // A sparse file past 4 GiB costs no disk space and shows whether the count wraps.
  const std::string big = std::string(dir) + "/big.jpg";
  const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // 5 GiB plus 3 is 5368709123 bytes. A count kept in 32 bits would wrap to 1073741827, so an
  // exact match shows all 64 bits are kept.
  const std::int64_t bigSize = (std::int64_t{5} << 30) + 3;
  ASSERT_EQ(ftruncate(fd, bigSize), 0);
  close(fd);
  EXPECT_EQ(FileByteCount(std::wstring(big.begin(), big.end()).c_str()), bigSize);

  // A missing file and a null path both read as 0 bytes.
  EXPECT_EQ(FileByteCount(L"/nonexistent/quenmoor/photo.jpg"), 0);
  EXPECT_EQ(FileByteCount(nullptr), 0);
  // The files go first, since rmdir removes only an empty directory.
  unlink(small.c_str());
  unlink(big.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace quenmoor::imaging
