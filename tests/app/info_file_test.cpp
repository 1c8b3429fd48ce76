// quenmoor-info FILE...: each file checked and loaded as the window's preview does it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/info_report.h"
#include "platform/imaging/colour.h"
#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"
#include "tests/app/run_process.h"

namespace quenmoor {
namespace {

using testing::RunProcess;

const std::string kData = QUENMOOR_TEST_DATA;

testing::ProcessResult Info(const std::vector<std::string>& args) {
  return RunProcess(QUENMOOR_INFO, args);
}

// What the kit says of the half PNG fixture, as the window's kit reports it.
std::string BrokenPngReason() {
  imaging::CxImage image;
  const std::wstring path = WideFromBytes(kData + "/png/bad_half.png");
  EXPECT_FALSE(image.LoadFromFile(path.c_str(), imaging::kTypePng));
  return image.LastError();
}

// Copies of the fixtures under names the tests choose, in a fresh folder.
class InfoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/quenmoor-info-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Copy(const std::string& fixture, const std::string& name) {
    const std::string to = dir_ + "/" + name;
    std::filesystem::copy_file(kData + "/" + fixture, to);
    return to;
  }
  std::string dir_;
};

TEST_F(InfoFiles, PrintsEveryFieldOfTheWindow) {
  const std::string path = Copy("jpeg/gradient_40x24.jpg", "PHOTO.JPG");
  const auto bytes = std::filesystem::file_size(path);
  const auto r = Info({path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Format: JPG\n"
            "Size: " +
                std::to_string(bytes) +
                " Bytes\n"
                "Location: " +
                path +
                "\n"
                "Dimensions: 40 X 24 Pixels\n"
                "Aspect ratio:  1.66 (Non standard)\n"
                "Max High quality print possible (Centimeter): Too Small\n"
                "Max High quality print possible (Inch): Too Small\n");
}

// The size text follows the byte count: 1000 bytes, then 1 KB.
TEST_F(InfoFiles, SizeOfTheFile) {
  const std::string exact = Copy("png/size_1000.png", "exact.png");
  const std::string over = Copy("png/size_1001.png", "over.png");
  const auto r = Info({exact, over});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Size: 1000 Bytes\nLocation: " + exact + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Size: 1 KB (Kilo Bytes)\nLocation: " + over + "\n"), std::string::npos)
      << r.out;
  // Reports are separated by one blank line.
  EXPECT_NE(r.out.find(" Too Small\n\nFormat: png\n"), std::string::npos) << r.out;
}

TEST_F(InfoFiles, FormatIsTheExtensionAsTyped) {
  const struct {
    const char* name;
    const char* format;
  } cases[] = {
      {"photo.jpg", "jpg"},
      {"photo.JpE", "JpE"},
      {"scan.TIF", "TIF"},
      // Names the three-letter rule alone would refuse.
      {"photo.jpeg", "jpeg"},
      {"photo.JPEG", "JPEG"},
      {"photo.jfif", "jfif"},
      {"scan.tiff", "tiff"},
  };
  for (const auto& c : cases) {
    const std::string fixture =
        std::string(c.name).find("scan") == 0 ? "tiff/strips_37x29.tif" : "jpeg/gray_33x17.jpg";
    const auto r = Info({"--json", Copy(fixture, c.name)});
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(r.out.rfind("{\"format\": \"" + std::string(c.format) + "\", \"location\": ", 0), 0u)
        << r.out;
  }
}

TEST_F(InfoFiles, JsonCarriesTheFileKeys) {
  const std::string path = Copy("png/rgba_37x23.png", "picture.png");
  const auto r = Info({"--json", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\"format\": \"png\", \"location\": \"" + path + "\", \"size\": \"" +
                std::to_string(std::filesystem::file_size(path)) +
                " Bytes\", \"width\": 37, \"height\": 23, \"orientation\": 1, \"colour_profile\": "
                "\"sRGB\", \"bit_depth\": 8, \"dimensions\": \"37 X 23 "
                "Pixels\", \"aspect_ratio\": \" 1.60 (Non standard)\", \"max_print_cm\": "
                "\"Too Small\", \"max_print_in\": \"Too Small\", \"max_print_width\": 3.7, "
                "\"printable\": false, \"portrait\": false}\n");
}

// The resolution the file states (here its JFIF density, set in a copy of a fixture), the print it
// gives, and a word on the 72 dpi that cameras write by default; the same with --fast.
TEST_F(InfoFiles, FileResolutionAndThePrintItGives) {
  const auto withDensity = [&](const std::string& name, std::uint16_t dpi) {
    const std::string path = Copy("jpeg/gradient_40x24.jpg", name);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // SOI, APP0's marker and length, "JFIF\0" and the version: the unit and densities follow.
    const char density[] = {1, static_cast<char>(dpi >> 8), static_cast<char>(dpi & 0xFF),
                            static_cast<char>(dpi >> 8), static_cast<char>(dpi & 0xFF)};
    file.seekp(13);
    file.write(density, sizeof density);
    return path;
  };
  const std::string fine = withDensity("fine.jpg", 300);
  for (const char* mode : {"--json", "--fast"}) {
    const auto r = Info({mode, "--json", fine});
    EXPECT_EQ(r.status, 0) << mode;
    EXPECT_NE(r.out.find("\"dpi\": [300, 300], \"print_at_file_dpi_cm\": [0.3, 0.2], "
                         "\"print_at_file_dpi_in\": [0.1, 0.1]"),
              std::string::npos)
        << mode << r.out;
  }
  EXPECT_NE(Info({fine}).out.find("\nFile resolution: 300 x 300 dpi, a print of 0.3 x 0.2 cm "
                                  "(0.1 x 0.1 in)\n"),
            std::string::npos);
  const auto camera = Info({withDensity("camera.jpg", 72)});
  EXPECT_NE(camera.out.find("\nFile resolution: 72 x 72 dpi (the value many cameras write "
                            "whatever the picture: it chooses no print), a print of 1.4 x 0.8 cm"),
            std::string::npos)
      << camera.out;
  // A file that states none has no such key or line.
  const auto none = Info({"--json", Copy("jpeg/gradient_40x24.jpg", "plain.jpg")});
  EXPECT_EQ(none.out.find("dpi"), std::string::npos);
}

// A JPEG stored lying down with EXIF orientation 6 is reported as shown: 24 wide, 40 high.
TEST_F(InfoFiles, JsonGivesTheDisplayedSizeAndTheOrientation) {
  const std::string path = Copy("jpeg/gradient_40x24.jpg", "turned.jpg");
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 2u);
  // APP1: "Exif\0\0", a little-endian TIFF header and one IFD entry, orientation (0x112) = 6.
  const unsigned char app1[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0,    0,    'I', 'I',
                                42,   0,    8, 0,  0,   0,   1,   0,   0x12, 0x01, 3,   0,
                                1,    0,    0, 0,  6,   0,   0,   0,   0,    0,    0,   0};
  bytes.insert(bytes.begin() + 2, std::begin(app1), std::end(app1));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const auto r = Info({"--json", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"width\": 24, \"height\": 40, \"orientation\": 6, \"colour_profile\": "
                       "\"sRGB\", \"bit_depth\": 8, \"dimensions\": \"24 X 40 Pixels\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"portrait\": true"), std::string::npos) << r.out;
}

// A camera raw file turned by the camera reports the turn applied, as an EXIF orientation, with
// its pixels decoded or from its header alone.
TEST_F(InfoFiles, RawFilesTellTheCamerasTurn) {
  const struct {
    const char* fixture;
    const char* shown;  // width, height and orientation as JSON writes them
  } cases[] = {
      {"raw/cfa.dng", "\"width\": 64, \"height\": 48, \"orientation\": 1,"},
      {"raw/rotated.dng", "\"width\": 48, \"height\": 64, \"orientation\": 6,"},
      {"raw/mosaic_turned.dng", "\"width\": 64, \"height\": 96, \"orientation\": 8,"},
      {"raw/transverse.dng", "\"width\": 48, \"height\": 64, \"orientation\": 7,"},
  };
  for (const auto& c : cases) {
    const std::string path = Copy(c.fixture, std::filesystem::path(c.fixture).filename().string());
    for (const bool fast : {false, true}) {
      const auto r = fast ? Info({"--json", "--fast", path}) : Info({"--json", path});
      EXPECT_EQ(r.status, 0) << c.fixture << r.err;
      EXPECT_NE(r.out.find(c.shown), std::string::npos)
          << c.fixture << (fast ? " --fast " : " ") << r.out;
    }
  }
}

// A camera JPEG set to Adobe RGB (EXIF colour space "uncalibrated", interoperability "R03") is
// named so, with or without its pixels decoded; the CSV carries the name in its last columns.
TEST_F(InfoFiles, JsonAndCsvNameTheColourTheFileStates) {
  const std::string path = Copy("jpeg/gradient_40x24.jpg", "camera.jpg");
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 2u);
  const unsigned char app1[] = {
      0xFF, 0xE1, 0, 82, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
      // IFD0: the EXIF directory at 26
      1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,
      // EXIF directory: colour space 0xFFFF, interoperability directory at 56
      2, 0, 0x01, 0xA0, 3, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x05, 0xA0, 4, 0, 1, 0, 0, 0, 56, 0, 0,
      0, 0, 0, 0, 0,
      // interoperability directory: index "R03"
      1, 0, 0x01, 0x00, 2, 0, 4, 0, 0, 0, 'R', '0', '3', 0, 0, 0, 0, 0};
  bytes.insert(bytes.begin() + 2, std::begin(app1), std::end(app1));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  for (const bool fast : {false, true}) {
    const auto r = fast ? Info({"--json", "--fast", path}) : Info({"--json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"colour_profile\": \"Adobe RGB (1998)\", \"bit_depth\": 8"),
              std::string::npos)
        << r.out;
  }
  const auto csv = Info({"--csv", path});
  EXPECT_NE(csv.out.find(",Adobe RGB (1998),8\r\n"), std::string::npos) << csv.out;
}

// A JP2 file whose colour box (colr) carries a profile: --fast reads it from the header as the
// full load does. The fixture's enumerated sRGB box (at 62, 15 bytes) becomes a method-2 box.
TEST_F(InfoFiles, FastAndFullLoadsNameAJpeg2000FilesProfileAlike) {
  const std::string path = Copy("jp2/gradient.jp2", "profiled.jp2");
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 77u);
  ASSERT_EQ(std::string(bytes.begin() + 66, bytes.begin() + 70), "colr");
  const std::vector<std::uint8_t> icc = imaging::AdobeRgbProfile();
  std::vector<std::uint8_t> colr = {0, 0, 0, 0, 'c', 'o', 'l', 'r', 2, 0, 0};
  const auto put32 = [](std::uint8_t* p, std::size_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  put32(colr.data(), 11 + icc.size());
  colr.insert(colr.end(), icc.begin(), icc.end());
  bytes.erase(bytes.begin() + 62, bytes.begin() + 77);
  bytes.insert(bytes.begin() + 62, colr.begin(), colr.end());
  put32(&bytes[32], 45 - 15 + colr.size());  // the header box holds the new box
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  for (const bool fast : {false, true}) {
    const auto r = fast ? Info({"--json", "--fast", path}) : Info({"--json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"colour_profile\": \"Adobe RGB (1998)\""), std::string::npos)
        << (fast ? "--fast: " : "full: ") << r.out;
  }
}

// Each failure is reported with the window's two status lines and the path, in the order of the
// window's checks; the other files are still analysed and the status is 1.
TEST_F(InfoFiles, FailuresAreReportedAndTheRestGoesOn) {
  const std::string good = Copy("gif/gradient_16x16.gif", "good.gif");
  const std::string broken = Copy("png/bad_half.png", "broken.png");
  const std::string text = Copy("png/bad_wrong_magic.png", "notes.txt");
  const std::string mpeg = Copy("png/rgba_37x23.png", "movie.mpeg");
  const std::string missing = dir_ + "/missing.jpg";
  const auto r = Info({"a.jp", broken, text, good, mpeg, missing, "1234"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Invalid file. Try again. a.jp: the name is shorter than five characters\n"
            "Sorry. Cant load. " +
                broken + ": " + BrokenPngReason() +
                "\n"
                "Invalid format. Try again. " +
                text +
                ": the name does not end in a picture's extension\n"
                "Invalid format. Try again. " +
                mpeg +
                ": the name does not end in a picture's extension\n"
                "Sorry. Cant load. " +
                missing +
                ": the file cannot be opened: No such file or directory\n"
                "Invalid file. Try again. 1234: the name is shorter than five characters\n");
  EXPECT_EQ(r.out.rfind("Format: gif\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Dimensions: 16 X 16 Pixels\n"), std::string::npos);
}

TEST_F(InfoFiles, ContentDecidesWhenTheNameIsWrong) {
  const auto r = Info({Copy("png/png_content.jpg", "really_a_png.jpg")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Format: jpg\n"), std::string::npos);
  EXPECT_NE(r.out.find("Dimensions: 12 X 8 Pixels\n"), std::string::npos);
}

// Text shows undecodable bytes and control characters as \xNN, never raw; JSON stays UTF-8 and
// keeps the exact bytes in base64.
TEST_F(InfoFiles, NamesThatAreNotUtf8OrHoldControls) {
  const std::string path = Copy("png/palette_16x16.png", "caf\xe9 \xff.png");
  auto r = Info({path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Location: " + dir_ + "/caf\\xE9 \\xFF.png\n"), std::string::npos) << r.out;
  r = Info({"--json", path});
  EXPECT_NE(r.out.find("\"location\": \"" + dir_ +
                       "/caf\xEF\xBF\xBD \xEF\xBF\xBD.png\", "
                       "\"location_bytes\": \""),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("\\udc"), std::string::npos) << r.out;
  r = Info({dir_ + "/gone \xfe\x1b]0;title\x07.png"});
  EXPECT_EQ(r.err, "Sorry. Cant load. " + dir_ +
                       "/gone \\xFE\\x1B]0;title\\x07.png: the file cannot be opened: No such "
                       "file or directory\n");
}

TEST(InfoReport, Base64OfNames) {
  const struct {
    const char* bytes;
    const char* base64;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"\xff\xfe\x80", "//6A"}};
  for (const auto& c : cases) EXPECT_EQ(Base64(c.bytes), c.base64) << c.bytes;
}

// CSV for a terminal escapes the name's control characters and stray bytes as the text output
// does; CSV for a file keeps the name's characters (RFC 4180 quoting only).
TEST(InfoReport, CsvEscapesNamesOnlyForATerminal) {
  InfoEntry e;
  e.path = "/tmp/a\x1b]0;title\x07 \xff.png";
  e.format = L"png";
  e.line1 = L"Sorry.";
  e.line2 = L"Cant load.";
  e.reason = "the file cannot be opened";
  const std::string terminal = EntryAsCsv(e, 0, false, true);
  EXPECT_EQ(terminal.find('\x1b'), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find('\x07'), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("/tmp/a\\x1B]0;title\\x07 \\xFF.png"), std::string::npos) << terminal;
  const std::string file = EntryAsCsv(e, 0, false);
  EXPECT_NE(file.find("/tmp/a\x1b]0;title\x07 \xEF\xBF\xBD.png"), std::string::npos) << file;
}

TEST(InfoCliFiles, FilesAndPixelsDoNotMix) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--pixels", "10", "10", "a.jpg"}, {"a.jpg", "--bytes", "5"}}) {
    const auto r = Info(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot be mixed"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace quenmoor
