// The messages between the kit and its decoder processes: every field comes back as it was sent,
// and a message that is cut short or holds an impossible value is refused.
#include "platform/imaging/decode_channel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/imaging/colour.h"

namespace quenmoor::imaging {
namespace {

// A message as the receiving end sees it: without the length in front.
std::vector<std::uint8_t> Body(const std::vector<std::uint8_t>& message) {
  // Serialize puts a four-byte length ahead of the body, and ParseRequest and ParseReply take only
  // what follows it, so the first four bytes are dropped here.
  EXPECT_GE(message.size(), 4u);
  return {message.begin() + 4, message.end()};
}

// Every field gets a value of its own so the round trip below checks each one. The cut-short and
// impossible-value tests reuse this message, so their byte offsets depend on its layout.
DecodeRequest SomeRequest() {
  DecodeRequest q;
  q.job.type = kTypeRaw;
  q.job.minLongSide = 1234;
  q.job.keepPixels = false;
  q.job.headerOnly = true;
  q.misbehave = Misbehave::kHog;
  q.fresh = false;
  q.order = {kTypeTiff, kTypeRaw, kTypePng};
  q.next = 2;
  q.failed = true;
  q.firstReason = "the TIFF header claims 0 x 0 pixels";
  return q;
}

// Fills every part of an answer: the header values, each colour field, the route and a small pixel
// store. A field that is dropped or swapped on the way then shows as a difference.
DecodeReply SomeAnswer() {
  DecodeReply p;
  p.ended = true;
  DecodeAnswer& a = p.answer;
  a.ok = true;
  a.reason = "none";
  a.type = kTypeHeif;
  a.width = 3000;
  a.height = 2000;
  a.orientation = 6;
  a.xDpi = 300;
  a.yDpi = 240;
  a.colourProfile = "Display P3";
  a.bitDepth = 10;
  a.colour.icc = {1, 2, 3, 4, 5};
  a.colour.primaries = 12;
  a.colour.transfer = 16;
  a.colour.matrix = 9;
  a.colour.fullRange = false;
  a.colour.srgbChunk = true;
  a.colour.gamma = 0.45455;
  a.colour.hasChromaticities = true;
  a.colour.white[1] = 0.329;
  a.colour.red[0] = 0.64;
  a.colour.green[1] = 0.6;
  a.colour.blue[0] = 0.15;
  a.colour.cmyk = true;
  a.route.reducedScale = 4;
  a.route.splitInTwo = true;
  a.route.rawSource = RawSource::kMosaic;
  a.route.rawStreamed = true;
  a.store = PixelStore::Make(2, 3);
  // Each pixel gets four different bytes: i = 0 gives 0x01020304 and i = 5 gives 0x060C1218. A
  // byte-order slip or a shifted pixel changes the value.
  for (std::uint32_t i = 0; i < 6; ++i) a.store.Data()[i] = 0x01020304u * (i + 1);
  return p;
}

TEST(DecodeChannel, ARequestComesBackAsSent) {
  const DecodeRequest sent = SomeRequest();
  const std::vector<std::uint8_t> body = Body(Serialize(sent));
  DecodeRequest got;
  ASSERT_TRUE(ParseRequest(body.data(), body.size(), got));
  EXPECT_EQ(got.job.type, sent.job.type);
  EXPECT_EQ(got.job.minLongSide, sent.job.minLongSide);
  EXPECT_EQ(got.job.keepPixels, sent.job.keepPixels);
  EXPECT_EQ(got.job.headerOnly, sent.job.headerOnly);
  EXPECT_EQ(got.misbehave, sent.misbehave);
  EXPECT_EQ(got.fresh, sent.fresh);
  EXPECT_EQ(got.order, sent.order);
  EXPECT_EQ(got.next, sent.next);
  EXPECT_EQ(got.failed, sent.failed);
  EXPECT_EQ(got.firstReason, sent.firstReason);
}

// ended is true, so the reply carries a finished answer, and every field of it is compared.
TEST(DecodeChannel, AnAnswerComesBackAsSent) {
  const DecodeReply sent = SomeAnswer();
  const std::vector<std::uint8_t> body = Body(Serialize(sent));
  DecodeReply got;
  ASSERT_TRUE(ParseReply(body.data(), body.size(), got));
  ASSERT_TRUE(got.ended);
  const DecodeAnswer& a = got.answer;
  const DecodeAnswer& s = sent.answer;
  EXPECT_EQ(a.ok, s.ok);
  EXPECT_EQ(a.reason, s.reason);
  EXPECT_EQ(a.type, s.type);
  EXPECT_EQ(a.width, s.width);
  EXPECT_EQ(a.height, s.height);
  EXPECT_EQ(a.orientation, s.orientation);
  EXPECT_EQ(a.xDpi, s.xDpi);
  EXPECT_EQ(a.yDpi, s.yDpi);
  EXPECT_EQ(a.colourProfile, s.colourProfile);
  EXPECT_EQ(a.bitDepth, s.bitDepth);
  EXPECT_EQ(a.colour.icc, s.colour.icc);
  EXPECT_EQ(a.colour.primaries, s.colour.primaries);
  EXPECT_EQ(a.colour.transfer, s.colour.transfer);
  EXPECT_EQ(a.colour.matrix, s.colour.matrix);
  EXPECT_EQ(a.colour.fullRange, s.colour.fullRange);
  EXPECT_EQ(a.colour.srgbChunk, s.colour.srgbChunk);
  EXPECT_EQ(a.colour.gamma, s.colour.gamma);
  EXPECT_EQ(a.colour.hasChromaticities, s.colour.hasChromaticities);
  // Each chromaticity is an x, y pair. SomeAnswer sets only one coordinate of each, so the unset
  // one must come back as it was too.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(a.colour.white[i], s.colour.white[i]);
    EXPECT_EQ(a.colour.red[i], s.colour.red[i]);
    EXPECT_EQ(a.colour.green[i], s.colour.green[i]);
    EXPECT_EQ(a.colour.blue[i], s.colour.blue[i]);
  }
  EXPECT_EQ(a.colour.cmyk, s.colour.cmyk);
  EXPECT_EQ(a.route.reducedScale, s.route.reducedScale);
  EXPECT_EQ(a.route.splitInTwo, s.route.splitInTwo);
  EXPECT_EQ(a.route.rawSource, s.route.rawSource);
  EXPECT_EQ(a.route.rawStreamed, s.route.rawStreamed);
  ASSERT_EQ(a.store.Width(), 2u);
  ASSERT_EQ(a.store.Height(), 3u);
  // All 2 x 3 = 6 pixels are compared, not just the store's size.
  EXPECT_EQ(std::vector<std::uint32_t>(a.store.Data(), a.store.Data() + 6),
            std::vector<std::uint32_t>(s.store.Data(), s.store.Data() + 6));
}

// A reply that is not ended carries no answer, only the state of the trial: the order of types,
// the next position, whether a try failed and the first reason. That state must survive for the
// next process to go on with.
TEST(DecodeChannel, ATrialToGoOnWithComesBackAsSent) {
  DecodeReply sent;
  sent.order = {kTypeJpeg, kTypeMng};
  sent.next = 1;
  sent.failed = true;
  sent.firstReason = "the JPEG data ends early";
  const std::vector<std::uint8_t> body = Body(Serialize(sent));
  DecodeReply got;
  ASSERT_TRUE(ParseReply(body.data(), body.size(), got));
  EXPECT_FALSE(got.ended);
  EXPECT_EQ(got.order, sent.order);
  EXPECT_EQ(got.next, sent.next);
  EXPECT_EQ(got.failed, sent.failed);
  EXPECT_EQ(got.firstReason, sent.firstReason);
}

// A profile too large to convert with travels as none, and the rest of the answer still arrives.
TEST(DecodeChannel, AnOversizedProfileTravelsAsNone) {
  DecodeReply sent = SomeAnswer();
  // One byte over the limit: the whole message still parses, the profile comes back empty, and
  // other colour fields keep their values.
  sent.answer.colour.icc.assign(kMaxProfileBytes + 1, 7);
  const std::vector<std::uint8_t> body = Body(Serialize(sent));
  DecodeReply got;
  ASSERT_TRUE(ParseReply(body.data(), body.size(), got));
  EXPECT_TRUE(got.answer.colour.icc.empty());
  EXPECT_EQ(got.answer.colour.transfer, sent.answer.colour.transfer);
}

// Every prefix shorter than the full body is refused, down to zero bytes. No truncation can pass
// as a complete message, while the full length parses in the round-trip tests.
TEST(DecodeChannel, RefusesEveryMessageCutShort) {
  const std::vector<std::uint8_t> request = Body(Serialize(SomeRequest()));
  for (std::size_t n = 0; n < request.size(); ++n) {
    DecodeRequest got;
    EXPECT_FALSE(ParseRequest(request.data(), n, got)) << n;
  }
  const std::vector<std::uint8_t> reply = Body(Serialize(SomeAnswer()));
  for (std::size_t n = 0; n < reply.size(); ++n) {
    DecodeReply got;
    EXPECT_FALSE(ParseReply(reply.data(), n, got)) << n;
  }
}

TEST(DecodeChannel, RefusesImpossibleValues) {
  // In a request: the type, the shortest long side, then keepPixels, headerOnly, misbehave.
  const std::vector<std::uint8_t> request = Body(Serialize(SomeRequest()));
  // at is a byte offset into the body without its length prefix. value is written there over what
  // Serialize produced.
  struct Case {
    std::size_t at;
    std::uint8_t value;
  } cases[] = {{8, 2}, {9, 2}, {10, static_cast<std::uint8_t>(Misbehave::kIdle) + 1}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = request;
    bad[c.at] = c.value;
    DecodeRequest got;
    EXPECT_FALSE(ParseRequest(bad.data(), bad.size(), got)) << c.at;
  }
  // One spare byte after a valid request is also refused: the body must end exactly where the
  // message does.
  std::vector<std::uint8_t> longer = request;
  longer.push_back(0);
  DecodeRequest got;
  EXPECT_FALSE(ParseRequest(longer.data(), longer.size(), got));

  // In an answer: a resolution no file may state, and a raw source that does not exist.
  DecodeReply badDpi = SomeAnswer();
  // A negative dots-per-inch value is built into the message and only the parse is expected to
  // fail, so the check is on the receiving end.
  badDpi.answer.xDpi = -1;
  const std::vector<std::uint8_t> dpi = Body(Serialize(badDpi));
  DecodeReply reply;
  EXPECT_FALSE(ParseReply(dpi.data(), dpi.size(), reply));
  DecodeReply badSource = SomeAnswer();
  // The reply is reused after the failed parse above, since only the return value is checked.
  badSource.answer.route.rawSource = static_cast<RawSource>(9);
  const std::vector<std::uint8_t> source = Body(Serialize(badSource));
  EXPECT_FALSE(ParseReply(source.data(), source.size(), reply));
}

}  // namespace
}  // namespace quenmoor::imaging
