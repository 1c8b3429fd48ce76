#include "platform/imaging/decoder_module.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/imaging/confined.h"
#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"

namespace quenmoor::imaging {
namespace {

std::string Maps(const std::string& process = "self") {
  std::ifstream in("/proc/" + process + "/maps");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Load(CxImage& image, const char* file) {
  return image.LoadFromFile(WideFromBytes(std::string(QUENMOOR_TEST_DATA "/") + file).c_str(),
                            kTypeUnknown);
}

// The pid of this thread's decoder process of `family` ("" for the plain one), as text; empty
// when none runs.
std::string DecoderOf(const std::string& family) {
  for (const DecoderProcessInfo& p : DecoderProcessesOfThisThread()) {
    if (p.family == family) return std::to_string(p.pid);
  }
  return {};
}

// Each case runs in a fresh process of its own (re-executed), so that what is mapped comes from
// that case alone. The program itself never maps a decoding library: pictures are decoded in
// decoder processes, the plain one for the kit's own decoders and one per family module.
class Modules : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

constexpr const char* kHeavy[] = {"libraw",  "libtiff", "libopenjp2", "libmng",   "libheif",
                                  "libwebp", "libjxl",  "libgomp",    "liblcms2", "libcairo",
                                  "libpng",  "libgif",  "/libz."};

// No heavy library and no decoder module (quenmoor-<family>.so).
bool MapsNoHeavyLibrary(const std::string& process) {
  const std::string maps = Maps(process);
  for (const char* name : kHeavy) {
    if (maps.find(name) != std::string::npos) {
      std::fprintf(stderr, "%s maps %s\n", process.c_str(), name);
      return false;
    }
  }
  std::istringstream lines(maps);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("/quenmoor-") != std::string::npos && line.ends_with(".so")) {
      std::fprintf(stderr, "%s maps %s\n", process.c_str(), line.c_str());
      return false;
    }
  }
  return !maps.empty();
}

TEST_F(Modules, AJpegLoadsNoModuleAndNoHeavyLibrary) {
  EXPECT_EXIT(
      {
        CxImage image;
        if (!Load(image, "jpeg/gradient_40x24.jpg")) std::_Exit(2);
        if (DecoderProcessesOfThisThread().size() != 1) std::_Exit(3);
        if (!MapsNoHeavyLibrary("self") || !MapsNoHeavyLibrary(DecoderOf(""))) std::_Exit(4);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Modules, APictureLoadsItsFamilysModuleAndNothingElse) {
  struct Case {
    const char* file;
    const char* family;
    const char* library;  // what the module maps
    const char* other;    // another family's library, left alone
  } cases[] = {{"tiff/strips_37x29.tif", "tiff", "libtiff", "libraw"},
               {"png/interlaced_37x23.png", "png", "libpng16", "libgif"},
               {"gif/interlaced_16x16.gif", "gif", "libgif", "libpng"}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          CxImage image;
          if (!Load(image, c.file)) std::_Exit(2);
          if (DecoderProcessesOfThisThread().size() != 2 || DecoderOf(c.family).empty())
            std::_Exit(3);
          if (!MapsNoHeavyLibrary("self")) std::_Exit(5);
          const std::string maps = Maps(DecoderOf(c.family));
          if (maps.find("/quenmoor-" + std::string(c.family) + ".so") == std::string::npos ||
              maps.find(c.library) == std::string::npos ||
              maps.find(c.other) != std::string::npos) {
            std::_Exit(4);
          }
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << c.file;
  }
}

// A damaged JPEG is judged by the JPEG decoder alone: no other decoder starts, no module loads.
TEST_F(Modules, ADamagedJpegTriesOnlyTheJpegDecoder) {
  for (const char* file : {"jpeg/bad_cut_scan_then_end.jpg", "jpeg/bad_half.jpg",
                           "jpeg/bad_progressive_header_only.jpg"}) {
    EXPECT_EXIT(
        {
          std::uint8_t head[64] = {};
          std::FILE* in = std::fopen((std::string(QUENMOOR_TEST_DATA "/") + file).c_str(), "rb");
          if (in == nullptr) std::_Exit(2);
          const std::size_t got = std::fread(head, 1, sizeof head, in);
          std::fclose(in);
          const auto order = DecodersToTry(kTypeJpeg, {head, got});
          if (order.size() != 1 || order[0]->type != kTypeJpeg) std::_Exit(3);
          CxImage image;
          if (Load(image, file)) std::_Exit(4);
          // One decoder process, the JPEG one, with no module in it.
          if (DecoderProcessesOfThisThread().size() != 1) std::_Exit(5);
          if (!MapsNoHeavyLibrary("self") || !MapsNoHeavyLibrary(DecoderOf(""))) std::_Exit(6);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << file;
  }
}

// Run by the next test from a copy of this program and of the decoder program outside the build
// tree, where no module can be found (or a broken one lies next to them): the load fails and
// says why.
TEST_F(Modules, ReportsAMissingOrBrokenModule) {
  if (const char* want = std::getenv("QUENMOOR_MODULE_TEST_WANT")) {
    CxImage image;
    const bool loaded = Load(image, "tiff/strips_37x29.tif");
    std::printf("[%s]\n", image.LastError());
    EXPECT_FALSE(loaded);
    EXPECT_NE(std::string(image.LastError()).find(want), std::string::npos) << image.LastError();
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quenmoor-module-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / "module_test";
  std::filesystem::copy_file("/proc/self/exe", copy);
  const std::string decoder = FindKitFile("quenmoor-decode");
  ASSERT_FALSE(decoder.empty());
  std::filesystem::copy_file(decoder, folder / "quenmoor-decode");
  struct Case {
    const char* module;  // what lies next to the copy, or null
    const char* want;
  } cases[] = {{nullptr, "the tiff decoder is not installed"},
               {"not a shared object", "the tiff decoder module could not be loaded"}};
  for (const Case& c : cases) {
    if (c.module != nullptr) std::ofstream(folder / "quenmoor-tiff.so") << c.module;
    const std::string command = "QUENMOOR_MODULE_TEST_WANT='" + std::string(c.want) + "' " +
                                copy.string() +
                                " --gtest_filter=Modules.ReportsAMissingOrBrokenModule 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
    const int status = pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find(c.want), std::string::npos) << text;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quenmoor::imaging
