#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/imaging/decoders/jpeg_dc.h"
#include "platform/imaging/decoders/jpeg_decoder.h"
#include "tests/imaging_formats/test_support.h"
#include "tests/imaging_mem/jpeg_writer.h"

namespace quenmoor::imaging::testing {
namespace {

struct Difference {
  int largest = 0;
  double mean = 0;
};

Difference Compare(const CollectSink& a, const CollectSink& b) {
  Difference d;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    const int diff = std::abs(int{a.pixels[i]} - int{b.pixels[i]});
    d.largest = std::max(d.largest, diff);
    sum += diff;
  }
  d.mean = a.pixels.empty() ? 0 : sum / static_cast<double>(a.pixels.size());
  return d;
}

// libjpeg itself at scale 1/8, as RGBA (three-component and greyscale files).
CollectSink LibjpegEighth(const Bytes& file) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_RGBA;
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  jpeg_start_decompress(&cinfo);
  CollectSink sink;
  sink.Begin(cinfo.image_width, cinfo.image_height, cinfo.output_width, cinfo.output_height);
  std::vector<std::uint8_t> row(std::size_t{cinfo.output_width} * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION y = cinfo.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    sink.Row(y, row.data());
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return sink;
}

struct GoodCase {
  const char* file;
  std::uint32_t width, height;  // the full picture
  int largest;                  // per-channel difference from libjpeg's 1/8 output
  double mean;
};

class DcReaderPixels : public ::testing::TestWithParam<GoodCase> {};

TEST_P(DcReaderPixels, MatchLibjpegAtOneEighth) {
  const GoodCase& c = GetParam();
  const Bytes file = ReadFile(DataPath(std::string("jpeg_dc/") + c.file));
  ASSERT_FALSE(file.empty());
  CollectSink ours;
  MemorySource source(file);
  const DecodeResult result = DecodeJpegDc(source, ours);
  ASSERT_TRUE(result.ok) << result.reason;
  EXPECT_EQ(ours.begins, 1);
  EXPECT_EQ(ours.fullWidth, c.width);
  EXPECT_EQ(ours.fullHeight, c.height);
  EXPECT_EQ(ours.width, (c.width + 7) / 8);
  EXPECT_EQ(ours.height, (c.height + 7) / 8);
  EXPECT_TRUE(ours.AllRowsSeen());

  // The kit's libjpeg path at 1/8 (small files never go to the DC reader): same colour handling.
  CollectSink theirs;
  MemorySource again(file);
  ASSERT_TRUE(JpegDecoder().Decode(again, theirs, DecodeOptions{1}).ok);
  EXPECT_FALSE(LastJpegReadDcOnly());
  ASSERT_EQ(theirs.width, ours.width);
  ASSERT_EQ(theirs.height, ours.height);
  const Difference d = Compare(ours, theirs);
  EXPECT_LE(d.largest, c.largest);
  EXPECT_LE(d.mean, c.mean);
  std::printf("%s: largest %d mean %.3f\n", c.file, d.largest, d.mean);
}

// At this scale libjpeg too draws luma and full-resolution components from the DC alone, and
// widens 2 x 1 or 4 x 1 chroma by repeating it: exact. 4:2:0 chroma it draws with 2 x 2 inverse
// DCTs that use AC terms, which the DC reader approximates.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DcReaderPixels,
    ::testing::Values(GoodCase{"grey_restart.jpg", 150, 97, 0, 0}, GoodCase{"grey_5x3.jpg", 5, 3, 0, 0},
                      GoodCase{"ycc444_restart.jpg", 203, 131, 1, 0.05}, GoodCase{"rgb_adobe.jpg", 203, 131, 0, 0},
                      GoodCase{"cmyk_adobe.jpg", 203, 131, 1, 0.05},
                      GoodCase{"ycc420_simple.jpg", 203, 131, 20, 1.5},
                      GoodCase{"ycc420_separate_dc_restart.jpg", 203, 131, 20, 1.5},
                      GoodCase{"ycc422.jpg", 203, 131, 0, 0}, GoodCase{"ycc411_restart.jpg", 203, 131, 0, 0},
                      GoodCase{"ycck_adobe.jpg", 203, 131, 4, 0.5}));

TEST(DcReader, ReadsThroughAFileSourceToo) {
  FileSource file(DataPath("jpeg_dc/ycc420_separate_dc_restart.jpg"));
  ASSERT_TRUE(file.IsOpen());
  CollectSink fromFile, fromMemory;
  ASSERT_TRUE(DecodeJpegDc(file, fromFile).ok);
  MemorySource memory(ReadFile(DataPath("jpeg_dc/ycc420_separate_dc_restart.jpg")));
  ASSERT_TRUE(DecodeJpegDc(memory, fromMemory).ok);
  EXPECT_EQ(fromFile.pixels, fromMemory.pixels);
}

TEST(DcReader, BrokenFilesFailForTheirReasonBeforeAnyRow) {
  struct BadCase {
    const char* file;
    const char* reason;
  };
  const BadCase cases[] = {
      {"bad_baseline.jpg", "not progressive"},
      {"bad_cut_in_dc_scan.jpg", "truncated"},
      {"bad_cut_in_ac_scan.jpg", "truncated"},
      {"bad_cut_before_end.jpg", "truncated"},
      {"bad_marker_in_dc_scan.jpg", "ends early"},
      {"bad_restart_out_of_order.jpg", "restart marker"},
      {"bad_restart_missing.jpg", "restart marker"},
      {"bad_huffman_overfull.jpg", "Huffman table"},
      {"bad_huffman_symbol.jpg", "Huffman table"},
      {"bad_huffman_short.jpg", "Huffman table"},
      {"bad_scan_component.jpg", "scan component"},
      {"bad_progression_al.jpg", "progression"},
      {"bad_progression_dc_with_ac.jpg", "progression"},
      {"bad_no_quant_table.jpg", "quantisation table missing"},
      {"bad_huge_claim_cut.jpg", "ends early"},
      {"bad_zero_height.jpg", "size"},
      {"bad_sampling_ratio.jpg", "sampling"},
      {"bad_two_frames.jpg", "two frames"},
      {"bad_endless_scans.jpg", "too many"},
  };
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DataPath("jpeg_dc")))
    files += entry.path().filename().string().rfind("bad_", 0) == 0;
  EXPECT_EQ(files, static_cast<int>(std::size(cases))) << "every broken fixture has its case";
  for (const BadCase& c : cases) {
    CollectSink sink;
    MemorySource source(ReadFile(DataPath(std::string("jpeg_dc/") + c.file)));
    const DecodeResult result = DecodeJpegDc(source, sink);
    EXPECT_FALSE(result.ok) << c.file;
    EXPECT_NE(std::string(result.reason).find(c.reason), std::string::npos) << c.file << ": " << result.reason;
    EXPECT_EQ(sink.begins, 0) << c.file;
  }
  // Every prefix of a good file fails cleanly (or, cut after its end marker, succeeds).
  const Bytes good = ReadFile(DataPath("jpeg_dc/ycc444_restart.jpg"));
  for (std::size_t length = 0; length < good.size(); length += 7) {
    CollectSink sink;
    MemorySource source(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_FALSE(DecodeJpegDc(source, sink).ok) << length;
    EXPECT_EQ(sink.begins, 0) << length;
  }
}

TEST(DcReader, TheKitSendsOnlyLargeProgressiveFilesToIt) {
  // 27 megapixels at 4:2:0: libjpeg would keep 81 MB of coefficients.
  ProgressiveSpec spec;
  spec.width = 9000;
  spec.height = 3000;
  spec.quality = 75;
  const Bytes file = WriteProgressive(spec);

  CollectSink ours;
  MemorySource source(file);
  ASSERT_TRUE(JpegDecoder().Decode(source, ours, DecodeOptions{700}).ok);
  EXPECT_TRUE(LastJpegReadDcOnly());
  EXPECT_EQ(ours.fullWidth, 9000u);
  EXPECT_EQ(ours.fullHeight, 3000u);
  EXPECT_EQ(ours.width, 1125u);
  EXPECT_EQ(ours.height, 375u);
  const CollectSink reference = LibjpegEighth(file);
  const Difference d = Compare(ours, reference);
  EXPECT_LE(d.largest, 8);
  EXPECT_LE(d.mean, 0.5);
  std::printf("9000 x 3000 4:2:0: largest %d mean %.3f\n", d.largest, d.mean);

  // 1/8 scale is not enough for this: libjpeg at 1/4.
  CollectSink larger;
  MemorySource again(file);
  ASSERT_TRUE(JpegDecoder().Decode(again, larger, DecodeOptions{1200}).ok);
  EXPECT_FALSE(LastJpegReadDcOnly());
  EXPECT_EQ(larger.width, 2250u);

  // Small progressive files stay with libjpeg.
  CollectSink small;
  MemorySource smallSource(ReadFile(DataPath("jpeg_dc/ycc420_simple.jpg")));
  ASSERT_TRUE(JpegDecoder().Decode(smallSource, small, DecodeOptions{20}).ok);
  EXPECT_FALSE(LastJpegReadDcOnly());
}

}  // namespace
}  // namespace quenmoor::imaging::testing
