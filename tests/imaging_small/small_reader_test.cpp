// The bounds-checked reader every small-format decoder reads through.
#include "platform/imaging/decoders/small_reader.h"

#include <gtest/gtest.h>

#include "tests/imaging_small/support.h"

namespace quenmoor::imaging::small {
namespace {

using test::MemorySource;

// Byte i holds i * 7 mod 256, so neighbouring bytes differ and a read from the wrong offset shows
// up.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7);
  return v;
}

// Reads across buffer refills, seeks back and forth, and stops exactly at the end, in both the
// memory and the streaming mode.
TEST(SmallReader, ReadsEveryByteOnceAndNothingPastTheEnd) {
  const auto data = Counting(200000);
  for (bool memory : {true, false}) {
    SCOPED_TRACE(memory);
    MemorySource source(data, memory);
    Reader in(source);
    std::vector<std::uint8_t> got(data.size());
    std::size_t at = 0;
    // The chunk sizes run 1, 4, 13, 40, 121, 364, ... and wrap once they pass 70001 (29524 is
    // followed by 18573). Reads therefore start and end at varied offsets across refills.
    for (std::size_t chunk = 1; at < data.size(); chunk = chunk * 3 % 70001 + 1) {
      // The last chunk is clipped to what remains, so the loop ends exactly at the end of the
      // data.
      const std::size_t n = std::min(chunk, data.size() - at);
      ASSERT_TRUE(in.Bytes(got.data() + at, n));
      at += n;
    }
    EXPECT_EQ(got, data);
    std::uint8_t b;
    EXPECT_FALSE(in.U8(b));
    EXPECT_EQ(in.Remaining(), 0u);

    // Offset 65535 straddles a 64 KiB boundary. data[65535] is 249 and data[65536] is 0, so le
    // must be 249 and be 63744.
    ASSERT_TRUE(in.Seek(65535));
    std::uint16_t le, be;
    ASSERT_TRUE(in.U16LE(le));
    ASSERT_TRUE(in.Seek(65535));
    ASSERT_TRUE(in.U16BE(be));
    EXPECT_EQ(le, data[65535] | (data[65536] << 8));
    EXPECT_EQ(be, (data[65535] << 8) | data[65536]);
    std::uint32_t u;
    ASSERT_TRUE(in.Seek(data.size() - 3));
    // From size - 3 a 4-byte read cannot complete. The check on Tell shows it leaves the position
    // where it was.
    EXPECT_FALSE(in.U32LE(u));  // a short read fails and does not move
    EXPECT_EQ(in.Tell(), data.size() - 3);
    EXPECT_FALSE(in.Seek(data.size() + 1));
    // Skip(4) from size - 3 fails and leaves the position unmoved, which is why Skip(3), reaching
    // exactly the end, then succeeds.
    EXPECT_FALSE(in.Skip(4));
    EXPECT_TRUE(in.Skip(3));
  }
}

// Two readers on one source each keep their own position.
TEST(SmallReader, TwoReadersShareOneSource) {
  const auto data = Counting(300000);
  // The source is in streaming mode; b seeks far ahead while a starts at 0. The interleaved reads
  // below show that each reader keeps its own position.
  MemorySource source(data, false);
  Reader a(source), b(source);
  ASSERT_TRUE(b.Seek(250000));
  for (int i = 0; i < 1000; ++i) {
    std::uint8_t x, y;
    ASSERT_TRUE(a.U8(x));
    ASSERT_TRUE(b.U8(y));
    ASSERT_EQ(x, data[i]);
    ASSERT_EQ(y, data[250000 + i]);
  }
}

TEST(SmallReader, SubSourceIsAWindow) {
  const auto data = Counting(100);
  MemorySource parent(data, false);
  // The window covers bytes 10 to 29 of the parent. Reading 32 bytes yields only those 20, a
  // further read yields none, and seeking to 21, past the window's end, fails.
  SubSource window(parent, 10, 20);
  EXPECT_EQ(window.Size(), 20u);
  std::uint8_t buf[32];
  EXPECT_EQ(window.Read(buf, sizeof buf), 20u);
  EXPECT_EQ(buf[0], data[10]);
  EXPECT_EQ(buf[19], data[29]);
  EXPECT_EQ(window.Read(buf, 1), 0u);
  EXPECT_FALSE(window.Seek(21));
}

TEST(SmallReader, SizeChecksCatchOverflowAndLimits) {
  // A zero side, a side above kMaxSide, or a product above kMaxPixels is refused. A side of
  // exactly kMaxSide is accepted while the product stays within kMaxPixels.
  EXPECT_TRUE(SizeAcceptable(1, 1));
  EXPECT_FALSE(SizeAcceptable(0, 5));
  EXPECT_FALSE(SizeAcceptable(5, 0));
  EXPECT_FALSE(SizeAcceptable(kMaxSide + 1, 1));
  EXPECT_TRUE(SizeAcceptable(kMaxSide, kMaxPixels / kMaxSide));
  EXPECT_FALSE(SizeAcceptable(kMaxSide, kMaxPixels / kMaxSide + 1));
  EXPECT_TRUE(RowsFit(100, 10, 30, 3, 30));
  EXPECT_FALSE(RowsFit(100, 10, 30, 4, 30));
  EXPECT_TRUE(RowsFit(100, 10, 40, 3, 10));
  // With values near the top of the 64-bit range the check must return false, not let the
  // arithmetic wrap around into an acceptable result.
  EXPECT_FALSE(RowsFit(~0ull, 1, 1ull << 40, 1ull << 30, 1));
  struct Case {
    std::uint32_t value, max;
    std::uint8_t want;
  };
  // Scale8 maps 0..max onto 0..255 and rounds: 3/31 is 24.7, giving 25, and 32768/65535 is 127.5,
  // giving 128. A value above max gives 255, and a max of 0 gives 0.
  for (const Case& c : {Case{0, 31, 0}, Case{3, 31, 25}, Case{31, 31, 255}, Case{40, 31, 255},
                        Case{1, 1, 255}, Case{32768, 65535, 128}, Case{5, 0, 0}})
    EXPECT_EQ(Scale8(c.value, c.max), c.want) << c.value << "/" << c.max;
}

}  // namespace
}  // namespace quenmoor::imaging::small
