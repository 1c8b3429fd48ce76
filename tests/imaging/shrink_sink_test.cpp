/*
 * Each test drives ShrinkSink through Begin, Row and Finish, then reads the store it hands over
 * with TakeStore. Begin settles the shrink factor and store size from the long-side minimum and
 * from side and pixel-count limits, or refuses. Rows may then arrive in any order, repeated or
 * missing, and are averaged block by block in premultiplied colour. The last tests bound the
 * sink's peak memory and check a mode that keeps no pixels and only counts rows.
 */
#include "platform/imaging/shrink_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "tests/imaging/encode.h"
#include "tests/imaging/store.h"

namespace quenmoor::imaging {
namespace {

using testing::Argb;
using testing::Picture;
using testing::PixelAt;

// Holds the store moved out of the sink, so its pixels can still be read once TakeStore has
// emptied the sink.
struct Surface {
  PixelStore s;
};

// Hands `p` to a fresh sink row by row in `order` and returns the finished store.
void Feed(ShrinkSink& sink, const Picture& p, const std::vector<std::uint32_t>& order) {
  // Full size and row size are the same here, and p.At(0, y) points at the start of row y's RGBA
  // bytes. The ASSERTs end Feed early, not the test.
  ASSERT_TRUE(sink.Begin(p.width, p.height, p.width, p.height));
  for (std::uint32_t y : order) sink.Row(y, p.At(0, y));
  ASSERT_TRUE(sink.Finish());
}

std::vector<std::uint32_t> InOrder(std::uint32_t n) {
  std::vector<std::uint32_t> v(n);
  std::iota(v.begin(), v.end(), 0u);
  return v;
}

// The cases fit factor = long side / minLongSide rounded down, then store side = side / factor
// rounded up: 7001 x 3 at 700 gives 10, then 701 x 1. At 20000 x 20000, factor 2 would leave
// 10000² = 10^8 pixels, past 2^26 (about 6.7 x 10^7), so 3 gives 6667².
TEST(ShrinkSink, ChoosesTheLargestFactorThatKeepsTheLongSide) {
  const struct {
    std::uint32_t width, height, minLongSide, factor, storeWidth, storeHeight;
  } cases[] = {
      {700, 500, 700, 1, 700, 500},     {1399, 1000, 700, 1, 1399, 1000},
      {1400, 1001, 700, 2, 700, 501},   {500, 7000, 700, 10, 50, 700},
      {7001, 3, 700, 10, 701, 1},       {300, 200, 700, 1, 300, 200},
      {1400, 1000, 0, 1, 1400, 1000},    // 0 keeps every pixel
      {40000, 10, 0, 2, 20000, 5},       // no store side past what cairo takes
      {20000, 20000, 0, 3, 6667, 6667},  // nor more than 2^26 pixels
  };
  for (const auto& c : cases) {
    ShrinkSink sink(c.minLongSide);
    // The full size is three times the row size: the factor follows the row size, and the full
    // size comes back unchanged.
    ASSERT_TRUE(sink.Begin(c.width * 3, c.height * 3, c.width, c.height)) << c.width;
    EXPECT_EQ(sink.Factor(), c.factor) << c.width << "x" << c.height;
    EXPECT_EQ(sink.StoreWidth(), c.storeWidth) << c.width << "x" << c.height;
    EXPECT_EQ(sink.StoreHeight(), c.storeHeight) << c.width << "x" << c.height;
    EXPECT_EQ(sink.FullWidth(), c.width * 3);
    EXPECT_EQ(sink.FullHeight(), c.height * 3);
  }
}

// Zero sides, a side past kMaxSide, and a full size of kMaxSide by kMaxSide are all refused, even
// with 1 x 1 rows.
TEST(ShrinkSink, RefusesImpossibleSizesAndASecondBegin) {
  const struct {
    std::uint32_t fw, fh, w, h;
  } bad[] = {
      {0, 10, 0, 10},
      {10, 0, 10, 0},
      {10, 10, 0, 10},
      {10, 10, 10, 0},
      {kMaxSide + 1, 1, 1, 1},
      {1, 1, kMaxSide + 1, 1},
      {kMaxSide, kMaxSide, 1, 1},
  };
  for (const auto& b : bad) {
    ShrinkSink sink(700);
    EXPECT_FALSE(sink.Begin(b.fw, b.fh, b.w, b.h)) << b.fw << "x" << b.fh;
    // After a refused Begin, Finish fails too and the store stays empty.
    EXPECT_FALSE(sink.Finish());
    EXPECT_TRUE(sink.TakeStore().Empty());
  }
  ShrinkSink sink(700);
  ASSERT_TRUE(sink.Begin(10, 10, 10, 10));
  // A second Begin fails and leaves the first sizes in place.
  EXPECT_FALSE(sink.Begin(20, 20, 20, 20));
  EXPECT_EQ(sink.StoreWidth(), 10u);
}

// Block 0 sums 510 in each colour, and 510 / 4 = 127.5 rounds to 128. Block 1 has alpha 510 / 4,
// so 128, and colour 400, 200, 100 over 4.
TEST(ShrinkSink, AveragesBlocksInPremultipliedColour) {
  // 4 x 2 with factor 2: two blocks of 2 x 2.
  Picture p{4,
            2,
            {
                255, 0,   0, 255, 0,   0,   255, 255, 10, 20, 30, 0, 200, 100, 50, 255,
                0,   255, 0, 255, 255, 255, 255, 255, 10, 20, 30, 0, 200, 100, 50, 255,
            }};
  ShrinkSink sink(2);
  Feed(sink, p, InOrder(2));
  ASSERT_EQ(sink.Factor(), 2u);
  Surface store{sink.TakeStore()};
  ASSERT_FALSE(store.s.Empty());
  // Red + blue + green + white, opaque.
  EXPECT_EQ(PixelAt(store.s, 0, 0), Argb(255, 128, 128, 128));
  // Half transparent: a transparent pixel adds no colour, whatever its colour bytes say.
  EXPECT_EQ(PixelAt(store.s, 1, 0), Argb(128, 100, 50, 25));
}

TEST(ShrinkSink, PremultipliesAtFullSize) {
  Picture p{3, 1, {200, 100, 50, 128, 9, 9, 9, 0, 1, 2, 3, 255}};
  ShrinkSink sink(0);
  Feed(sink, p, InOrder(1));
  Surface store{sink.TakeStore()};
  // 200 x 128 / 255 = 100.4 gives 100, likewise 50 and 25. The transparent pixel becomes 0 in
  // every channel.
  EXPECT_EQ(PixelAt(store.s, 0, 0), Argb(128, 100, 50, 25));
  EXPECT_EQ(PixelAt(store.s, 1, 0), 0u);
  EXPECT_EQ(PixelAt(store.s, 2, 0), Argb(255, 1, 2, 3));
}

// The same store, whatever order the rows come in.
TEST(ShrinkSink, RowOrderDoesNotMatter) {
  const Picture p = testing::Gradient(45, 37, 200);
  std::vector<std::uint32_t> reversed = InOrder(37);
  std::reverse(reversed.begin(), reversed.end());
  std::vector<std::uint32_t> interlaced;
  // Passes starting at 0, 4, 2 and 1 with steps 8, 8, 4 and 2 give 5 + 5 + 9 + 18 = 37 rows, each
  // once.
  for (std::uint32_t start : {0u, 4u, 2u, 1u}) {
    for (std::uint32_t y = start; y < 37; y += (start == 0 || start == 4) ? 8 : start * 2) {
      interlaced.push_back(y);
    }
  }
  ASSERT_EQ(interlaced.size(), 37u);
  // 0 keeps the full size and 10 shrinks, so both paths are compared.
  for (std::uint32_t minLongSide : {0u, 10u}) {
    ShrinkSink a(minLongSide), b(minLongSide), c(minLongSide);
    Feed(a, p, InOrder(37));
    Feed(b, p, reversed);
    Feed(c, p, interlaced);
    Surface sa{a.TakeStore()}, sb{b.TakeStore()}, sc{c.TakeStore()};
    for (int y = 0; y < static_cast<int>(a.StoreHeight()); ++y) {
      for (int x = 0; x < static_cast<int>(a.StoreWidth()); ++x) {
        ASSERT_EQ(PixelAt(sa.s, x, y), PixelAt(sb.s, x, y)) << x << "," << y;
        ASSERT_EQ(PixelAt(sa.s, x, y), PixelAt(sc.s, x, y)) << x << "," << y;
      }
    }
  }
}

TEST(ShrinkSink, ARepeatedRowReplacesTheEarlierOne) {
  const std::uint8_t red[8] = {255, 0, 0, 255, 255, 0, 0, 255};
  const std::uint8_t blue[8] = {0, 0, 255, 255, 0, 0, 255, 255};
  // 0 keeps the full size and 1 makes one 2 x 2 block, so replacement is checked on both paths.
  for (std::uint32_t minLongSide : {0u, 1u}) {
    ShrinkSink sink(minLongSide);
    ASSERT_TRUE(sink.Begin(2, 2, 2, 2));
    sink.Row(0, red);
    sink.Row(1, red);
    sink.Row(0, blue);
    sink.Row(1, blue);
    ASSERT_TRUE(sink.Finish());
    Surface store{sink.TakeStore()};
    EXPECT_EQ(PixelAt(store.s, 0, 0), Argb(255, 0, 0, 255)) << minLongSide;
  }
}

TEST(ShrinkSink, RowsLeftOutAreTransparent) {
  const std::uint8_t white[8] = {255, 255, 255, 255, 255, 255, 255, 255};
  ShrinkSink full(0);
  ASSERT_TRUE(full.Begin(2, 2, 2, 2));
  full.Row(1, white);
  full.Row(7, white);  // past the last row: ignored
  ASSERT_TRUE(full.Finish());
  Surface a{full.TakeStore()};
  // Row 0 was never delivered, so it stays 0.
  EXPECT_EQ(PixelAt(a.s, 0, 0), 0u);
  EXPECT_EQ(PixelAt(a.s, 0, 1), Argb(255, 255, 255, 255));

  ShrinkSink shrunk(1);  // one 2 x 2 block, half of it delivered
  ASSERT_TRUE(shrunk.Begin(2, 2, 2, 2));
  shrunk.Row(1, white);
  ASSERT_TRUE(shrunk.Finish());
  Surface b{shrunk.TakeStore()};
  // Two white pixels of four average to alpha 510 / 4 = 127.5, giving 128, and the same in each
  // colour.
  EXPECT_EQ(PixelAt(b.s, 0, 0), Argb(128, 128, 128, 128));
}

// Memory follows the store, not the picture: a picture of 48 megapixels delivered row by row
// costs the store, one open block and a bit per row.
TEST(ShrinkSink, MemoryStaysBoundedWhateverThePictureSize) {
  const std::uint32_t width = 16000, height = 3000;
  std::vector<std::uint8_t> row(std::size_t{width} * 4, 200);
  ShrinkSink sink(700);
  ASSERT_TRUE(sink.Begin(width, height, width, height));
  for (std::uint32_t y = 0; y < height; ++y) sink.Row(y, row.data());
  ASSERT_TRUE(sink.Finish());
  const std::size_t store = std::size_t{sink.StoreWidth()} * sink.StoreHeight() * 4;
  // 16000 / 700 = 22.9 gives factor 22, and 16000 / 22 = 727.3 rounds up to 728.
  EXPECT_EQ(sink.StoreWidth(), 728u);  // factor 22
  // The bound allows the store plus 16 bytes per store column and per store row, and one byte per
  // full row.
  EXPECT_LE(sink.PeakBytes(), store + std::size_t{sink.StoreWidth()} * 16 + height +
                                  std::size_t{sink.StoreHeight()} * 16);
  // Interleaved rows keep many blocks open; the sums stay a fixed multiple of the store.
  ShrinkSink interlaced(700);
  ASSERT_TRUE(interlaced.Begin(width, height, width, height));
  for (std::uint32_t start : {0u, 1u}) {
    for (std::uint32_t y = start; y < height; y += 2) interlaced.Row(y, row.data());
  }
  ASSERT_TRUE(interlaced.Finish());
  EXPECT_LE(interlaced.PeakBytes(), store * 5 + std::size_t{height} * 64);
  Surface s{interlaced.TakeStore()};
  // Every byte is 200, so alpha is 200 and colour 200 x 200 / 255 = 156.9, giving 157.
  EXPECT_EQ(PixelAt(s.s, 10, 10), Argb(200, 157, 157, 157));
}

// A sink that keeps no pixels still answers sizes and whether every row came, in a few bytes.
TEST(ShrinkSink, WithoutPixelsOnlyCountsRows) {
  const std::uint32_t width = 16000, height = 3000;
  std::vector<std::uint8_t> row(std::size_t{width} * 4, 200);
  ShrinkSink sink(700, false);
  // Orientation 6 swaps the reported full sizes, so FullWidth becomes the 3000 rows.
  sink.SetOrientation(6);
  ASSERT_TRUE(sink.Begin(width, height, width, height));
  for (std::uint32_t y = 0; y + 1 < height; ++y) sink.Row(y, row.data());
  // Complete stays false until the last row arrives.
  EXPECT_FALSE(sink.Complete());
  sink.Row(height - 1, row.data());
  EXPECT_TRUE(sink.Complete());
  ASSERT_TRUE(sink.Finish());
  EXPECT_EQ(sink.FullWidth(), height);
  EXPECT_EQ(sink.FullHeight(), width);
  // At most one byte per row.
  EXPECT_LE(sink.PeakBytes(), std::size_t{height});
  const PixelStore store = sink.TakeStore();
  EXPECT_EQ(store.Width(), 1u);
  EXPECT_EQ(store.Height(), 1u);
}

}  // namespace
}  // namespace quenmoor::imaging
