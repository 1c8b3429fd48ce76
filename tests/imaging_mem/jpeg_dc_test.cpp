#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imaging/decoders/helper_thread.h"
#include "platform/imaging/decoders/jpeg_dc.h"
#include "platform/imaging/decoders/jpeg_decoder.h"
#include "platform/imaging/load_control.h"
#include "tests/imaging_formats/test_support.h"
#include "tests/imaging_mem/jpeg_writer.h"

namespace quenmoor::imaging::testing {
namespace {

// A failed load may have announced the picture (the header comes first), but no row of it.
bool NoRows(const CollectSink& sink) {
  return !sink.badRows && std::find(sink.seen.begin(), sink.seen.end(), true) == sink.seen.end();
}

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

// libjpeg reading a file from memory, its header read.
struct LibjpegFile {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr error{};
  explicit LibjpegFile(const Bytes& file) {
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
  }
  ~LibjpegFile() { jpeg_destroy_decompress(&cinfo); }
  LibjpegFile(const LibjpegFile&) = delete;
  LibjpegFile& operator=(const LibjpegFile&) = delete;
};

// libjpeg itself at scale 1/denom, as RGBA (three-component and greyscale files).
CollectSink Libjpeg(const Bytes& file, unsigned denom) {
  LibjpegFile libjpeg(file);
  jpeg_decompress_struct& cinfo = libjpeg.cinfo;
  cinfo.out_color_space = JCS_EXT_RGBA;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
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
  return sink;
}

struct GoodCase {
  const char* file;
  std::uint32_t width, height;  // the full picture
  int largest;                  // per-channel difference from libjpeg's 1/8 output
  double mean;
  int largestQuarter;  // the same at 1/4
  double meanQuarter;
};

class DcReaderPixels : public ::testing::TestWithParam<GoodCase> {};

TEST_P(DcReaderPixels, MatchLibjpegAtOneEighthAndOneQuarter) {
  const GoodCase& c = GetParam();
  const Bytes file = ReadFile(DataPath(std::string("jpeg_dc/") + c.file));
  ASSERT_FALSE(file.empty());
  for (unsigned denom : {8u, 4u}) {
    SCOPED_TRACE(denom);
    CollectSink ours;
    MemorySource source(file);
    const DecodeResult result = DecodeJpegReduced(source, ours, denom);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(ours.begins, 1);
    EXPECT_EQ(ours.fullWidth, c.width);
    EXPECT_EQ(ours.fullHeight, c.height);
    EXPECT_EQ(ours.width, (c.width + denom - 1) / denom);
    EXPECT_EQ(ours.height, (c.height + denom - 1) / denom);
    EXPECT_TRUE(ours.AllRowsSeen());

    // The kit's libjpeg path at the same scale (small files never go to the reduced reader):
    // the same colour handling.
    CollectSink theirs;
    MemorySource again(file);
    const std::uint32_t longSide = std::max(c.width, c.height);
    const std::uint32_t minLongSide = denom == 8 ? 1 : (longSide + 7) / 8 + 1;
    const DecodeResult theirsResult =
        JpegDecoder().Decode(again, theirs, DecodeOptions{minLongSide});
    ASSERT_TRUE(theirsResult.ok);
    EXPECT_EQ(theirsResult.route.reducedScale, 0u);
    ASSERT_EQ(theirs.width, ours.width);
    ASSERT_EQ(theirs.height, ours.height);
    const Difference d = Compare(ours, theirs);
    EXPECT_LE(d.largest, denom == 8 ? c.largest : c.largestQuarter);
    EXPECT_LE(d.mean, denom == 8 ? c.mean : c.meanQuarter);
    std::printf("%s 1/%u: largest %d mean %.3f\n", c.file, denom, d.largest, d.mean);
  }
}

// At 1/8 libjpeg too draws luma and full-resolution components from the DC alone, and widens
// 2 x 1 or 4 x 1 chroma by repeating it: exact. 4:2:0 chroma it draws with 2 x 2 inverse DCTs
// that use AC terms, which the reader approximates. At 1/4 libjpeg's 2 x 2 inverse DCT uses
// higher terms than the four the reader keeps: close, not exact.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DcReaderPixels,
    ::testing::Values(GoodCase{"grey_restart.jpg", 150, 97, 0, 0, 2, 0.5},
                      GoodCase{"grey_5x3.jpg", 5, 3, 0, 0, 8, 4},
                      GoodCase{"ycc444_restart.jpg", 203, 131, 1, 0.05, 4, 0.6},
                      GoodCase{"rgb_adobe.jpg", 203, 131, 0, 0, 4, 0.6},
                      GoodCase{"cmyk_adobe.jpg", 203, 131, 1, 0.05, 4, 0.3},
                      GoodCase{"ycc420_simple.jpg", 203, 131, 20, 1.5, 10, 1.0},
                      GoodCase{"ycc420_separate_dc_restart.jpg", 203, 131, 20, 1.5, 10, 1.0},
                      GoodCase{"ycc422.jpg", 203, 131, 0, 0, 10, 1.5},
                      GoodCase{"ycc411_restart.jpg", 203, 131, 0, 0, 8, 1.0},
                      GoodCase{"ycck_adobe.jpg", 203, 131, 4, 0.5, 4, 0.3}));

// Sequential files at 1/8: every layout the reader takes gives libjpeg's own output, byte for
// byte (4:2:0 chroma through the same 2 x 2 transform).
TEST(DcReader, SequentialFilesGiveLibjpegsOutput) {
  const struct {
    J_COLOR_SPACE colour;
    int hY, vY;
    std::uint32_t width, height;
    int quality, noise;
    unsigned restartInterval = 0;
  } cases[] = {
      {JCS_YCbCr, 2, 2, 203, 131, 90, 40}, {JCS_YCbCr, 2, 2, 64, 48, 98, 120},
      {JCS_YCbCr, 2, 2, 9, 7, 50, 0},      {JCS_YCbCr, 1, 1, 203, 131, 90, 40},
      {JCS_YCbCr, 2, 1, 203, 131, 90, 40}, {JCS_YCbCr, 1, 2, 203, 131, 90, 40},
      {JCS_YCbCr, 4, 1, 203, 131, 90, 40}, {JCS_GRAYSCALE, 1, 1, 203, 131, 90, 40},
      {JCS_RGB, 1, 1, 203, 131, 90, 40},   {JCS_CMYK, 1, 1, 203, 131, 90, 40},
      {JCS_YCCK, 2, 2, 203, 131, 90, 40},  {JCS_YCbCr, 2, 2, 203, 131, 100, 127},
  };
  for (const auto& c : cases) {
    ProgressiveLayout layout;
    layout.progressive = false;
    layout.colour = c.colour;
    layout.hY = c.hY, layout.vY = c.vY;
    layout.width = c.width, layout.height = c.height;
    layout.quality = c.quality, layout.noise = c.noise;
    layout.restartInterval = c.restartInterval;
    const Bytes file = WriteProgressive(layout);
    SCOPED_TRACE(::testing::Message()
                 << c.colour << " " << c.hY << "x" << c.vY << " q" << c.quality);
    CollectSink ours, theirs;
    MemorySource source(file), again(file);
    const DecodeResult result = DecodeJpegSequentialDc(source, ours);
    ASSERT_TRUE(result.ok) << result.reason;
    ASSERT_TRUE(JpegDecoder().Decode(again, theirs, DecodeOptions{1}).ok);
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    EXPECT_EQ(ours.width, (c.width + 7) / 8);
    EXPECT_TRUE(ours.AllRowsSeen());
    EXPECT_EQ(ours.pixels, theirs.pixels);
  }
}

// A large sequential 4:2:0 file with grain: about 2 MB of data, with many long codes. Made once.
const Bytes& LargeSequential() {
  static const Bytes file = [] {
    ProgressiveLayout layout;
    layout.progressive = false;
    layout.width = 2400;
    layout.height = 1600;
    layout.noise = 60;
    return WriteProgressive(layout);
  }();
  return file;
}

// A large sequential file without restart markers is read in two halves at once: a helper
// starts in the middle of the data and the two meet. The picture is libjpeg's all the same,
// from memory and from a file; a cut file fails; a stop is heard.
TEST(DcReader, LargeSequentialFilesAreReadInTwoHalvesAtOnce) {
  const HelpersOnAnyMachine anyMachine;
  const Bytes& file = LargeSequential();
  ASSERT_GT(file.size(), 1u << 20);
  const CollectSink reference = Libjpeg(file, 8);

  const auto inHalves = [&reference](ByteSource& source) {
    CollectSink sink;
    const DecodeResult result = DecodeJpegSequentialDc(source, sink);
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_TRUE(result.route.splitInTwo);
    EXPECT_TRUE(sink.AllRowsSeen());
    EXPECT_EQ(sink.pixels, reference.pixels);
  };
  MemorySource memory(file);
  inHalves(memory);
  // Cameras append more pictures after the main one (MPF): the halves are halves of its data.
  Bytes withTrailer = file;
  withTrailer.insert(withTrailer.end(), file.begin(), file.end());
  MemorySource trailed(withTrailer);
  inHalves(trailed);
  const std::string path = ::testing::TempDir() + "sequential_halves.jpg";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }
  FileSource named(path);
  inHalves(named);
  std::remove(path.c_str());

  // Cut in either half, or just before the end of the data: the rows stop early.
  for (const std::size_t keep : {file.size() / 4, file.size() * 3 / 4, file.size() - 40}) {
    CollectSink sink;
    MemorySource cut(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep)));
    const DecodeResult cutResult = DecodeJpegSequentialDc(cut, sink);
    EXPECT_FALSE(cutResult.ok) << keep;
    EXPECT_NE(cutResult.reason.find("ends early"), std::string::npos) << cutResult.reason;
    EXPECT_FALSE(sink.AllRowsSeen()) << keep;
  }

  LoadControl control;
  control.stop = true;
  CollectSink stopped;
  MemorySource again(file);
  const DecodeResult stopResult = DecodeJpegSequentialDc(again, stopped, &control);
  EXPECT_FALSE(stopResult.ok);
  EXPECT_NE(stopResult.reason.find("stopped"), std::string::npos) << stopResult.reason;
}

// Whatever the data, damaged or not, the two halves give what one pass gives (the picture, or
// the failure): they meet at an MCU where both read the same bits the same way.
TEST(DcReader, HalvesReadWhatOnePassReadsWhateverTheData) {
  const HelpersOnAnyMachine anyMachine;
  const Bytes& good = LargeSequential();
  std::vector<Bytes> files{good};
  // Flipped bits before, at and after the middle, a run of garbage, a stray marker.
  for (const double at : {0.3, 0.55, 0.56, 0.8}) {
    Bytes bad = good;
    bad[static_cast<std::size_t>(static_cast<double>(bad.size()) * at)] ^= 0x24;
    files.push_back(bad);
  }
  Bytes garbage = good;
  for (std::size_t i = garbage.size() / 2; i < garbage.size() / 2 + 3000; ++i)
    garbage[i] = static_cast<std::uint8_t>(i * 131);
  files.push_back(garbage);
  Bytes marker = good;
  marker[marker.size() * 2 / 3] = 0xFF;
  marker[marker.size() * 2 / 3 + 1] = 0xD3;
  files.push_back(marker);

  int split = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    CollectSink halves, alone;
    MemorySource both(files[f]);
    StreamOnly one(files[f]);
    const DecodeResult a = DecodeJpegSequentialDc(both, halves);
    const DecodeResult b = DecodeJpegSequentialDc(one, alone);
    EXPECT_FALSE(b.route.splitInTwo);
    split += a.route.splitInTwo;
    EXPECT_EQ(a.ok, b.ok) << f << ": " << a.reason << " / " << b.reason;
    EXPECT_EQ(a.reason, b.reason) << f;
    if (a.ok) {  // a failed load keeps no rows
      EXPECT_EQ(halves.pixels, alone.pixels) << f;
    }
  }
  EXPECT_EQ(split, 5);  // the files that load
}

// The kit sends large sequential files without restart markers to the reader, and leaves files
// with them to libjpeg, which decodes their intervals in two parts; so are files the reader
// does not take.
TEST(DcReader, TheKitSendsLargeSequentialFilesWithoutRestartMarkersToIt) {
  const HelpersOnAnyMachine anyMachine;
  ProgressiveLayout layout;
  layout.progressive = false;
  layout.width = 3000;
  layout.height = 2000;
  layout.quality = 75;
  layout.noise = 30;  // enough data to be worth a second thread
  const Bytes plain = WriteProgressive(layout);
  layout.restartInterval = 20;
  const Bytes restarts = WriteProgressive(layout);
  // Components in scans of their own: the reader leaves the file before any row, and libjpeg
  // reads it from the start.
  layout.restartInterval = 0;
  layout.scans = {{{0}, 1, 0, 63, 0, 0}, {{1}, 1, 0, 63, 0, 0}, {{2}, 1, 0, 63, 0, 0}};
  const Bytes separate = WriteProgressive(layout);
  const std::uint8_t baseline[] = {0xFF, 0xC0};
  ASSERT_NE(std::search(separate.begin(), separate.end(), baseline, baseline + 2), separate.end());
  CollectSink refused;
  MemorySource refusedSource(separate);
  EXPECT_FALSE(DecodeJpegSequentialDc(refusedSource, refused).ok);
  EXPECT_EQ(refused.begins, 0);
  CollectSink fallback;
  MemorySource fallbackSource(separate);
  const DecodeResult fallbackResult =
      JpegDecoder().Decode(fallbackSource, fallback, DecodeOptions{300});
  ASSERT_TRUE(fallbackResult.ok) << fallbackResult.reason;
  EXPECT_EQ(fallbackResult.route.reducedScale, 0u);
  EXPECT_EQ(fallback.begins, 1);
  EXPECT_EQ(fallback.pixels, Libjpeg(separate, 8).pixels);

  for (const Bytes* file : {&plain, &restarts}) {
    CollectSink sink;
    MemorySource source(*file);
    const DecodeResult result = JpegDecoder().Decode(source, sink, DecodeOptions{300});
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(result.route.reducedScale, file == &plain ? 8u : 0u);
    EXPECT_TRUE(result.route.splitInTwo) << (file == &plain ? "plain" : "restarts");
    EXPECT_EQ(sink.pixels, Libjpeg(*file, 8).pixels);
  }
}

// At 1/4 the reader keeps four terms of every block from all the scans, refinements included.
// On grey pictures its output is exactly the 2 x 2 inverse transform of those terms, so it can
// be checked against the coefficients libjpeg reads from the same file: any slip in a
// refinement scan (a correction bit taken by the wrong term, a run miscounted) shows here.
TEST(DcReader, AtOneQuarterKeepsTheTermsLibjpegReadsThroughEveryRefinement) {
  struct Layout {
    const char* name;
    unsigned restart;
    std::vector<Scan> scans;
  };
  const Layout layouts[] = {
      {"libjpeg's progression", 0, {}},
      {"split bands, deep refinement, restarts",
       3,
       {{{0}, 1, 0, 0, 0, 2},
        {{0}, 1, 1, 2, 0, 3},
        {{0}, 1, 3, 9, 0, 3},
        {{0}, 1, 10, 63, 0, 3},
        {{0}, 1, 0, 0, 2, 1},
        {{0}, 1, 1, 63, 3, 2},
        {{0}, 1, 1, 5, 2, 1},
        {{0}, 1, 6, 63, 2, 1},
        {{0}, 1, 0, 0, 1, 0},
        {{0}, 1, 1, 63, 1, 0}}},
      {"every block its own restart",
       1,
       {{{0}, 1, 0, 0, 0, 1}, {{0}, 1, 1, 63, 0, 1}, {{0}, 1, 0, 0, 1, 0}, {{0}, 1, 1, 63, 1, 0}}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    ProgressiveLayout layout;
    layout.width = 331;
    layout.height = 205;
    layout.colour = JCS_GRAYSCALE;
    layout.hY = layout.vY = 1;
    layout.quality = 97;
    layout.noise = 40;
    layout.restartInterval = l.restart;
    layout.scans = l.scans;
    const Bytes file = WriteProgressive(layout);

    LibjpegFile libjpeg(file);
    jpeg_decompress_struct& cinfo = libjpeg.cinfo;
    ASSERT_TRUE(jpeg_has_multiple_scans(&cinfo));
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
    const jpeg_component_info& component = cinfo.comp_info[0];
    const UINT16* q = component.quant_table->quantval;  // natural order
    std::vector<int> expected;
    int nonzeroHighTerms = 0;
    for (JDIMENSION by = 0; by < component.height_in_blocks; ++by) {
      JBLOCKARRAY rows = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo),
                                                       arrays[0], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < component.width_in_blocks; ++bx)
        for (int k = 10; k < 64; ++k) nonzeroHighTerms += rows[0][bx][k] != 0;
    }
    const std::uint32_t outWidth = (layout.width + 3) / 4, outHeight = (layout.height + 3) / 4;
    for (std::uint32_t y = 0; y < outHeight; ++y) {
      JBLOCKARRAY rows = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo),
                                                       arrays[0], y / 2, 1, FALSE);
      for (std::uint32_t x = 0; x < outWidth; ++x) {
        const JCOEF* t = rows[0][x / 2];
        const int right = t[1] * q[1], down = t[8] * q[8], both = t[9] * q[9];
        const int sum = t[0] * q[0] + (x & 1 ? -right : right) + (y & 1 ? -down : down) +
                        ((x ^ y) & 1 ? -both : both);
        expected.push_back(std::clamp(((sum + 4) >> 3) + 128, 0, 255));
      }
    }
    jpeg_finish_decompress(&cinfo);
    EXPECT_GT(nonzeroHighTerms, 20000) << "grain fills the refinement scans";

    CollectSink ours;
    MemorySource source(file);
    const DecodeResult result = DecodeJpegReduced(source, ours, 4);
    ASSERT_TRUE(result.ok) << result.reason;
    ASSERT_EQ(ours.width, outWidth);
    ASSERT_EQ(ours.height, outHeight);
    int wrong = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) wrong += ours.pixels[i * 4] != expected[i];
    EXPECT_EQ(wrong, 0);
  }
}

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
    const char* quarterReason = nullptr;  // when 1/4 fails for another reason
  };
  const BadCase cases[] = {
      {"bad_baseline.jpg", "not supported"},
      {"bad_cut_in_dc_scan.jpg", "ends early"},
      {"bad_cut_in_ac_scan.jpg", "ends early"},
      {"bad_cut_before_end.jpg", "ends early"},
      {"bad_marker_in_dc_scan.jpg", "ends early"},
      {"bad_restart_out_of_order.jpg", "restart marker"},
      {"bad_restart_missing.jpg", "restart marker"},
      {"bad_huffman_overfull.jpg", "Huffman table"},
      {"bad_huffman_symbol.jpg", "Huffman table"},
      {"bad_huffman_short.jpg", "Huffman table"},
      {"bad_scan_component.jpg", "scan component"},
      {"bad_progression_al.jpg", "progression"},
      {"bad_progression_dc_with_ac.jpg", "progression"},
      {"bad_no_quant_table.jpg", "quantisation table is missing"},
      {"bad_huge_claim_cut.jpg", "ends early", "too large"},  // 1/4 keeps 8 times more a block
      {"bad_zero_height.jpg", "empty picture"},
      {"bad_sampling_ratio.jpg", "sampling"},
      {"bad_two_frames.jpg", "two frames"},
      {"bad_endless_scans.jpg", "too many"},
  };
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DataPath("jpeg_dc")))
    files += entry.path().filename().string().rfind("bad_", 0) == 0;
  EXPECT_EQ(files, static_cast<int>(std::size(cases))) << "every broken fixture has its case";
  for (unsigned denom : {8u, 4u}) {
    for (const BadCase& c : cases) {
      CollectSink sink;
      MemorySource source(ReadFile(DataPath(std::string("jpeg_dc/") + c.file)));
      const DecodeResult result = DecodeJpegReduced(source, sink, denom);
      EXPECT_FALSE(result.ok) << c.file << " 1/" << denom;
      const char* reason = denom == 4 && c.quarterReason != nullptr ? c.quarterReason : c.reason;
      EXPECT_NE(std::string(result.reason).find(reason), std::string::npos)
          << c.file << " 1/" << denom << ": " << result.reason;
      EXPECT_TRUE(NoRows(sink)) << c.file;
    }
    // Every prefix of a good file fails cleanly, before any row.
    const Bytes good = ReadFile(DataPath("jpeg_dc/ycc420_separate_dc_restart.jpg"));
    for (std::size_t length = 0; length < good.size(); length += 5) {
      CollectSink sink;
      MemorySource source(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
      EXPECT_FALSE(DecodeJpegReduced(source, sink, denom).ok) << length;
      EXPECT_TRUE(NoRows(sink)) << length;
    }
  }
}

TEST(DcReader, TheKitSendsOnlyLargeProgressiveFilesToIt) {
  // 27 megapixels at 4:2:0: libjpeg would keep 81 MB of coefficients.
  ProgressiveLayout layout;
  layout.width = 9000;
  layout.height = 3000;
  layout.quality = 75;
  const Bytes file = WriteProgressive(layout);

  CollectSink ours;
  MemorySource source(file);
  const DecodeResult oursResult = JpegDecoder().Decode(source, ours, DecodeOptions{700});
  ASSERT_TRUE(oursResult.ok);
  EXPECT_EQ(oursResult.route.reducedScale, 8u);
  EXPECT_EQ(ours.fullWidth, 9000u);
  EXPECT_EQ(ours.fullHeight, 3000u);
  EXPECT_EQ(ours.width, 1125u);
  EXPECT_EQ(ours.height, 375u);
  const CollectSink reference = Libjpeg(file, 8);
  const Difference d = Compare(ours, reference);
  EXPECT_LE(d.largest, 8);
  EXPECT_LE(d.mean, 0.5);
  std::printf("9000 x 3000 4:2:0: largest %d mean %.3f\n", d.largest, d.mean);

  // 1/8 is not enough for this, 1/4 is.
  CollectSink quarter;
  MemorySource again(file);
  const DecodeResult quarterResult = JpegDecoder().Decode(again, quarter, DecodeOptions{1200});
  ASSERT_TRUE(quarterResult.ok);
  EXPECT_EQ(quarterResult.route.reducedScale, 4u);
  EXPECT_EQ(quarter.width, 2250u);
  EXPECT_EQ(quarter.height, 750u);
  const Difference q = Compare(quarter, Libjpeg(file, 4));
  EXPECT_LE(q.largest, 10);
  EXPECT_LE(q.mean, 0.5);
  std::printf("9000 x 3000 4:2:0 at 1/4: largest %d mean %.3f\n", q.largest, q.mean);

  // Nor is 1/4 for this: libjpeg at 1/2.
  CollectSink half;
  MemorySource third(file);
  const DecodeResult halfResult = JpegDecoder().Decode(third, half, DecodeOptions{2300});
  ASSERT_TRUE(halfResult.ok);
  EXPECT_EQ(halfResult.route.reducedScale, 0u);
  EXPECT_EQ(half.width, 4500u);

  // Small progressive files stay with libjpeg.
  CollectSink small;
  MemorySource smallSource(ReadFile(DataPath("jpeg_dc/ycc420_simple.jpg")));
  const DecodeResult smallResult = JpegDecoder().Decode(smallSource, small, DecodeOptions{20});
  ASSERT_TRUE(smallResult.ok);
  EXPECT_EQ(smallResult.route.reducedScale, 0u);
}

// Refuses the picture in Begin, as a header probe (--fast) does.
class RefusingSink final : public CollectSink {
 public:
  bool Begin(std::uint32_t fullW, std::uint32_t fullH, std::uint32_t rowW,
             std::uint32_t rowH) override {
    CollectSink::Begin(fullW, fullH, rowW, rowH);
    return false;
  }
};

// Remembers how far into the file a decoder read.
class FurthestSource final : public ByteSource {
 public:
  explicit FurthestSource(const Bytes& bytes) : inner_(bytes) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = inner_.Read(buffer, count);
    furthest = std::max(furthest, inner_.Tell());
    return n;
  }
  bool Seek(std::uint64_t offset) override { return inner_.Seek(offset); }
  std::uint64_t Tell() const override { return inner_.Tell(); }
  std::uint64_t Size() const override { return inner_.Size(); }
  std::uint64_t furthest = 0;

 private:
  MemorySource inner_;
};

// The reduced readers announce the picture before they read its data, so a sink that wants only
// the header stops them there: a probe reads the header's buffer, not megabytes of scans.
TEST(DcReader, AHeaderProbeReadsNoPictureData) {
  ProgressiveLayout layout;
  layout.width = 9000;
  layout.height = 3000;
  layout.quality = 75;
  layout.noise = 30;  // megabytes of scans
  const Bytes progressive = WriteProgressive(layout);
  layout.progressive = false;
  layout.width = 3000;
  layout.height = 2000;
  const Bytes sequential = WriteProgressive(layout);
  const struct {
    const Bytes* file;
    std::uint32_t minLongSide;
    unsigned scale;
  } cases[] = {{&progressive, 700, 8}, {&progressive, 1200, 4}, {&sequential, 300, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.file == &progressive ? "progressive" : "sequential") << " 1/" << c.scale);
    ASSERT_GT(c.file->size(), 1u << 20);
    RefusingSink sink;
    FurthestSource source(*c.file);
    const DecodeResult result = JpegDecoder().Decode(source, sink, DecodeOptions{c.minLongSide});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.route.reducedScale, c.scale);
    EXPECT_EQ(sink.begins, 1);
    EXPECT_EQ(sink.fullWidth, c.file == &progressive ? 9000u : 3000u);
    EXPECT_LE(source.furthest, 128u << 10);  // the header's buffer
  }
}

}  // namespace
}  // namespace quenmoor::imaging::testing
