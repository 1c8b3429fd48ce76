// A decode in a child process: rows and results come back; a crash, a runaway decode or a sink
// that refuses the picture end in a failed decode, and the program goes on.
#include "platform/imaging/child_decode.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quenmoor::imaging {
namespace {

// Records what a decode in the child delivered to the parent's sink: the four Begin values and a
// copy of each row.
struct RecordingSink final : RowSink {
  bool accept = true;
  std::vector<std::uint32_t> begun;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> rows;
  // `begun` holds the full width, full height, row width and row count in that order. `accept`
  // decides whether the picture is taken.
  bool Begin(std::uint32_t fw, std::uint32_t fh, std::uint32_t rw, std::uint32_t rc) override {
    begun = {fw, fh, rw, rc};
    return accept;
  }
  void Row(std::uint32_t y, const std::uint8_t* rgba) override {
    // Each row is copied as row-width × 4 RGBA bytes, so Row is only valid after Begin has filled
    // `begun`.
    rows.emplace_back(y, std::vector<std::uint8_t>(rgba, rgba + begun[2] * 4));
  }
};

// Two rows of three pixels; then whatever `after` does.
template <typename After>
ChildDecode TwoRowsThen(After after) {
  // The decode is captured by value because it runs in the child process. Only what goes through
  // the sink and `tag` reaches the parent.
  return [after](RowSink& sink, int& tag) {
    if (!sink.Begin(300, 200, 3, 2)) return DecodeFail("refused");
    std::uint8_t row[12];
    for (std::uint32_t y = 0; y < 2; ++y) {
      // Byte i of row y is y × 100 + i, so row 1 ends with 100 + 11 = 111.
      for (int i = 0; i < 12; ++i)
        row[i] = static_cast<std::uint8_t>(y * 100 + static_cast<unsigned>(i));
      sink.Row(y, row);
    }
    // Row 7 is past the row count of 2. The parent must drop it, because the test expects exactly
    // two rows.
    sink.Row(7, row);  // past the end: dropped
    // The tag is set inside the child, and the parent sees it only if the decode succeeds.
    tag = 3;
    return after();
  };
}

TEST(ChildDecodeTest, RowsTagAndResultComeBack) {
  RecordingSink sink;
  int tag = -1;
  const DecodeResult ok =
      DecodeInChild(TwoRowsThen([] { return DecodeOk(); }), sink, std::chrono::seconds(20), &tag);
  EXPECT_TRUE(ok.ok) << ok.reason;
  EXPECT_EQ(tag, 3);
  EXPECT_EQ(sink.begun, (std::vector<std::uint32_t>{300, 200, 3, 2}));
  ASSERT_EQ(sink.rows.size(), 2u);
  EXPECT_EQ(sink.rows[1].first, 1u);
  EXPECT_EQ(sink.rows[1].second[11], 111);

  RecordingSink failing;
  const DecodeResult bad =
      DecodeInChild(TwoRowsThen([] { return DecodeFail("raw: cannot unpack: corrupt"); }), failing,
                    std::chrono::seconds(20));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.reason, "raw: cannot unpack: corrupt");
}

TEST(ChildDecodeTest, CrashRunawayAndRefusalFailCleanly) {
  struct Case {
    const char* name;
    ChildDecode decode;
    bool accept;
    std::chrono::milliseconds limit;
    const char* reason;
  };
  const Case cases[] = {
      {"crash", TwoRowsThen([] {
         // The crash comes after the rows have been sent, so rows that already arrived do not turn
         // the crash into a success.
         raise(SIGSEGV);
         return DecodeOk();
       }),
       true, std::chrono::seconds(20), "the decoder's process crashed"},
      {"runaway", TwoRowsThen([] {
         // The decode never ends on its own, so the 300 ms limit has to stop it.
         for (;;) pause();
         return DecodeOk();
       }),
       true, std::chrono::milliseconds(300), "the decoder took too long"},
      {"refused", TwoRowsThen([] {
         for (;;) pause();
         return DecodeOk();
       }),
       false, std::chrono::seconds(20), "the picture could not be stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    sink.accept = c.accept;
    int tag = -1;
    const DecodeResult r = DecodeInChild(c.decode, sink, c.limit, &tag);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, c.reason);
    // Each failure leaves the tag at 0, even though the child set it to 3 before crashing, hanging
    // or being refused.
    EXPECT_EQ(tag, 0);
  }
}

}  // namespace
}  // namespace quenmoor::imaging
