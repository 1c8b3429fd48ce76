/*
 * Drives the WMF decoder through its Decoder interface, with a memory source and a collecting
 * sink. Real metafile fixtures must be sniffed as this type yet fail to decode with a reason
 * mentioning "not drawn". Other content, from empty input to near-miss headers, must fail both the
 * sniff and the decode with one fixed reason.
 */
#include <gtest/gtest.h>

#include "platform/imaging/decoders/wmf_decoder.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

// Metafiles are recognised (so they fail as metafiles) but never rendered.
TEST(Wmf, RecognisesMetafilesAndRefusesToRenderThem) {
  Decoder decoder = WmfDecoder();
  EXPECT_EQ(decoder.type, kTypeWmf);
  for (const char* file : {"rectangle.wmf", "plain.wmf", "empty.emf"}) {
    Bytes bytes = ReadFile(DataPath(std::string("wmf/") + file));
    ASSERT_FALSE(bytes.empty()) << file;
    EXPECT_TRUE(decoder.Sniff(bytes)) << file;
    CollectSink sink;
    MemorySource source(bytes);
    DecodeResult result = decoder.Decode(source, sink, DecodeOptions{});
    EXPECT_FALSE(result.ok) << file;
    EXPECT_NE(std::string(result.reason).find("not drawn"), std::string::npos) << file;
    // No Begin call: the decoder refuses before announcing any picture size to the sink.
    EXPECT_EQ(sink.begins, 0);
  }
}

TEST(Wmf, OtherContentIsNotAMetafile) {
  Bytes emf = ReadFile(DataPath("wmf/empty.emf"));
  // The EMF case keeps only the first 40 bytes of a real EMF fixture.
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"placeable cut", {0xD7, 0xCD, 0xC6}},
      {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
      {"emf record without signature", Bytes(emf.begin(), emf.begin() + 40)},
      {"wrong header size", {1, 0, 8, 0, 0, 3}},
  };
  for (auto& [name, bytes] : cases) {
    EXPECT_FALSE(WmfDecoder().Sniff(bytes)) << name;
    CollectSink sink;
    MemorySource source(bytes);
    DecodeResult result = WmfDecoder().Decode(source, sink, DecodeOptions{});
    EXPECT_FALSE(result.ok) << name;
    // The exact reason is required, so each near-miss must be rejected as "not a metafile" rather
    // than fail later for some other reason.
    EXPECT_EQ(result.reason, "it is not a WMF or EMF metafile") << name;
  }
}

}  // namespace
}  // namespace quenmoor::imaging::testing
