// Data that ends early: a picture whose pixel data stops before its last row fails to load, in
// every format; a JPEG or PNG that lacks only its end marker still loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/decoder.h"
#include "platform/imaging/shrink_sink.h"
#include "platform/imaging/ximage.h"
#include "tests/imaging/encode.h"
#include "tests/imaging/store.h"

namespace quenmoor::imaging {
namespace {

using testing::Bytes;
using testing::Gradient;
using testing::PixelAt;

Bytes Cut(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(std::min(size, bytes.size())));
}

struct Family {
  const char* name;
  std::uint32_t type;
  Bytes bytes;
};

std::vector<Family> Families() {
  const testing::Picture p = Gradient(64, 48);
  testing::JpegOptions progressive;
  progressive.progressive = true;
  testing::TiffOptions strips;
  strips.samples = 3;
  testing::TiffOptions tiles;
  tiles.tiled = true;
  return {
      {"jpeg", kTypeJpeg, testing::EncodeJpeg(p)},
      {"progressive jpeg", kTypeJpeg, testing::EncodeJpeg(p, progressive)},
      {"png", kTypePng, testing::EncodePng(p)},
      {"interlaced png", kTypePng, testing::EncodePng(p, {6, 8, true})},
      {"tiff strips", kTypeTiff, testing::EncodeTiff(p, strips)},
      {"tiff tiles", kTypeTiff, testing::EncodeTiff(p, tiles)},
      {"gif", kTypeGif, testing::EncodeGif(Gradient(16, 16))},
  };
}

TEST(DataEndingEarly, ACutFileFailsWhereverItIsCut) {
  for (const Family& f : Families()) {
    CxImage whole;
    ASSERT_TRUE(whole.LoadFromMemory(f.bytes, f.type)) << f.name;
    // Cut inside the pixel data: at a half, and a few bytes before the end of the data (past
    // the end markers).
    for (std::size_t size : {f.bytes.size() / 2, f.bytes.size() * 3 / 4, f.bytes.size() - 20}) {
      CxImage image;
      EXPECT_FALSE(image.LoadFromMemory(Cut(f.bytes, size), f.type))
          << f.name << " cut to " << size << " of " << f.bytes.size();
    }
  }
}

TEST(DataEndingEarly, CompleteDataWithoutTheEndMarkerLoads) {
  const testing::Picture p = Gradient(64, 48);
  testing::JpegOptions progressive;
  progressive.progressive = true;
  const struct {
    const char* name;
    std::uint32_t type;
    Bytes bytes;
    std::size_t marker;  // bytes of the end marker
  } cases[] = {
      {"jpeg", kTypeJpeg, testing::EncodeJpeg(p), 2},  // FF D9
      {"progressive jpeg", kTypeJpeg, testing::EncodeJpeg(p, progressive), 2},
      {"png", kTypePng, testing::EncodePng(p), 12},  // the IEND chunk
      {"interlaced png", kTypePng, testing::EncodePng(p, {6, 8, true}), 12},
  };
  for (const auto& c : cases) {
    CxImage whole;
    ASSERT_TRUE(whole.LoadFromMemory(c.bytes, c.type)) << c.name;
    CxImage cut;
    ASSERT_TRUE(cut.LoadFromMemory(Cut(c.bytes, c.bytes.size() - c.marker), c.type)) << c.name;
    EXPECT_EQ(cut.PixelWidth(), 64u) << c.name;
    EXPECT_EQ(cut.PixelHeight(), 48u) << c.name;
    for (int y = 0; y < 48; y += 7) {
      for (int x = 0; x < 64; x += 5) {
        EXPECT_EQ(PixelAt(cut.Store(), x, y), PixelAt(whole.Store(), x, y)) << c.name;
      }
    }
  }
}

// A progressive JPEG cut between two scans has every row, but blurred: it is cut all the same.
TEST(DataEndingEarly, AProgressiveJpegCutBetweenScansFails) {
  testing::JpegOptions progressive;
  progressive.progressive = true;
  const Bytes bytes = testing::EncodeJpeg(Gradient(64, 48), progressive);
  int cuts = 0;
  for (std::size_t at = bytes.size() / 3; at + 2 < bytes.size(); ++at) {
    if (bytes[at] != 0xFF || bytes[at + 1] != 0xDA) continue;  // a start of scan
    CxImage image;
    EXPECT_FALSE(image.LoadFromMemory(Cut(bytes, at), kTypeJpeg)) << "cut at " << at;
    ++cuts;
  }
  EXPECT_GT(cuts, 2);
}

// An RLE bitmap 65536 pixels wide whose codes end the bitmap a few pixels into its first row.
TEST(DataEndingEarly, ABmpWhoseDataCoversPartOfARowFails) {
  Bytes bmp = {'B', 'M'};
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto u16 = [&](std::uint16_t v) {
    bmp.push_back(static_cast<std::uint8_t>(v)), bmp.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const Bytes codes = {10, 1, 0, 1};  // ten pixels of colour 1, then the end of the bitmap
  const std::uint32_t offset = 14 + 40 + 2 * 4;
  u32(offset + static_cast<std::uint32_t>(codes.size())), u32(0), u32(offset);
  u32(40), u32(65536), u32(61), u16(1), u16(8), u32(1 /* RLE8 */),
      u32(static_cast<std::uint32_t>(codes.size())), u32(2835), u32(2835), u32(2), u32(0);
  u32(0x00000000), u32(0x00FFFFFF);  // palette: black, white
  bmp.insert(bmp.end(), codes.begin(), codes.end());
  CxImage image;
  EXPECT_FALSE(image.LoadFromMemory(bmp, kTypeBmp));

  // The same codes ending on the last row of a one-row bitmap are a whole picture.
  bmp[22] = 1;  // height 1
  ASSERT_TRUE(image.LoadFromMemory(bmp, kTypeBmp));
  EXPECT_EQ(image.PixelHeight(), 1u);
}

// A GIF whose first frame covers part of the screen delivers the rest as transparent rows.
TEST(DataEndingEarly, AGifFrameSmallerThanItsScreenIsWhole) {
  Bytes gif = testing::EncodeGif(Gradient(16, 16));
  // Logical screen 16 x 40 (bytes 6 to 9): the frame covers its top 16 rows.
  gif[8] = 40;
  CxImage image;
  ASSERT_TRUE(image.LoadFromMemory(gif, kTypeGif)) << image.LastError();
  EXPECT_EQ(image.PixelHeight(), 40u);
  EXPECT_EQ(PixelAt(image.Store(), 3, 30), 0u);
  EXPECT_EQ(testing::Channel(PixelAt(image.Store(), 3, 3), 24), 255);
}

TEST(DataEndingEarly, TheSinkKnowsWhetherEveryRowArrived) {
  const testing::Picture p = Gradient(30, 20);
  for (std::uint32_t minLongSide : {0u, 10u}) {  // every pixel kept, and shrunk by 3
    ShrinkSink sink(minLongSide);
    ASSERT_TRUE(sink.Begin(30, 20, 30, 20));
    for (std::uint32_t y = 0; y < 19; ++y) sink.Row(y, p.At(0, y));
    sink.Row(5, p.At(0, 5));  // a repeated row does not stand for a missing one
    EXPECT_FALSE(sink.Complete()) << minLongSide;
    sink.Row(19, p.At(0, 19));
    EXPECT_TRUE(sink.Complete()) << minLongSide;
    EXPECT_TRUE(sink.Finish());
  }
}

}  // namespace
}  // namespace quenmoor::imaging
