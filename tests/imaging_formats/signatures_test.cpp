// The kit's own signature check for JPEG XL, which it needs without loading libjxl, answers as
// the library's does for every prefix of real files and of other formats' files.
#include "platform/imaging/decoders/signatures.h"

#include <gtest/gtest.h>
#include <jxl/decode.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace quenmoor::imaging {
namespace {

TEST(Signatures, JpegXlAnswersAsLibjxl) {
  int files = 0;
  for (const char* folder : {"jxl", "png", "jpeg", "jp2", "heif", "webp"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUENMOOR_TEST_DATA "/") + folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<std::uint8_t> head(64);
      in.read(reinterpret_cast<char*>(head.data()), 64);
      head.resize(static_cast<std::size_t>(in.gcount()));
      ++files;
      for (std::size_t n = 0; n <= head.size(); ++n) {
        const JxlSignature s = JxlSignatureCheck(head.data(), n);
        EXPECT_EQ(SniffJxl(std::span(head).first(n)),
                  s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER)
            << entry.path() << " first " << n << " bytes";
      }
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace quenmoor::imaging
