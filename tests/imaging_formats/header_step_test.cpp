// Every decoder tells the picture (orientation, colour, resolution, then Begin) before any pixel,
// and stops without reading its pixel data when the sink refuses in Begin, as --fast's probe does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/imaging/decode_job.h"
#include "platform/imaging/decoder.h"
#include "platform/imaging/decoders/raw_decoder.h"
#include "platform/imaging/probe.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

// A memory source that notes every read touching the picture's pixel data.
class WatchedSource final : public ByteSource {
 public:
  WatchedSource(const Bytes& bytes, std::pair<std::size_t, std::size_t> pixels)
      : inner_(bytes), pixels_(pixels) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::uint64_t from = inner_.Tell();
    const std::size_t got = inner_.Read(buffer, count);
    // The kit's signature check reads the first 64 bytes, whatever they hold.
    const bool head = from == 0 && count <= 64;
    if (!head && got > 0 && from < pixels_.second && from + got > pixels_.first) pixelsRead = true;
    return got;
  }
  bool Seek(std::uint64_t offset) override { return inner_.Seek(offset); }
  std::uint64_t Tell() const override { return inner_.Tell(); }
  std::uint64_t Size() const override { return inner_.Size(); }

  bool pixelsRead = false;

 private:
  MemorySource inner_;
  std::pair<std::size_t, std::size_t> pixels_;
};

// Notes the order of the calls: O(rientation), C(olour), D(pi), B(egin), R(ow).
class OrderSink final : public RowSink {
 public:
  explicit OrderSink(bool accept) : accept_(accept) {}
  bool Begin(std::uint32_t fullW, std::uint32_t fullH, std::uint32_t rowW,
             std::uint32_t rowH) override {
    calls += 'B';
    fullWidth = fullW, fullHeight = fullH, rowCount = rowH;
    (void)rowW;
    return accept_;
  }
  void Row(std::uint32_t y, const std::uint8_t*) override {
    if (calls.back() != 'R') calls += 'R';
    if (y < rowCount) rows.push_back(y);
  }
  void SetOrientation(std::uint8_t) override { calls += 'O'; }
  void SetColour(const ColourInfo&, std::uint8_t) override { calls += 'C'; }
  void SetResolution(double, double) override { calls += 'D'; }

  std::string calls;
  std::uint32_t fullWidth = 0, fullHeight = 0, rowCount = 0;
  std::vector<std::uint32_t> rows;

 private:
  bool accept_;
};

using Range = std::pair<std::size_t, std::size_t>;

std::size_t Find(const Bytes& bytes, const std::string& text) {
  const Bytes what(text.begin(), text.end());
  const auto at = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
  return static_cast<std::size_t>(at - bytes.begin());
}

// Where each fixture's header ends and its pixel data (compressed or not) begins.
std::size_t ChunkData(const Bytes& b, const char* type) {  // PNG-style chunks: IDAT, JDAT
  return Find(b, type) + 4;
}
std::size_t JpegScan(const Bytes& b) {
  const std::size_t sos = Find(b, "\xFF\xDA");
  return sos + 2 + (std::size_t{b[sos + 2]} << 8 | b[sos + 3]);
}
std::size_t Jpeg2000Tile(const Bytes& b) {  // after the first tile-part's SOD marker
  return Find(b, "\xFF\x93") + 2;
}
std::size_t GifFrame(const Bytes& b) {  // after the frame's header and its LZW code size
  const auto table = [&](std::uint8_t flags) {
    return flags & 0x80 ? 3u << ((flags & 7) + 1) : 0u;
  };
  std::size_t at = 13 + table(b[10]);
  while (b[at] == 0x21) {  // extensions: label, then sized blocks up to an empty one
    at += 2;
    while (b[at] != 0) at += 1 + b[at];
    ++at;
  }
  return at + 10 + table(b[at + 9]) + 1;
}

struct Case {
  const char* file;
  ImageTypeId type;
  // Where the header ends: the file cut there still announces its picture. Null where the
  // reader checks before Begin that the file can hold the rows (the small readers), or where
  // the header comes last (TIFF) or LibRaw reads the file itself.
  std::size_t (*headerEnd)(const Bytes&);
};

// Camera raw files are decoded here, not in the child process: what is tested is the decoder's
// order of calls, and a child forked from a process that ran LibRaw's threads may hang.
const Decoder& DecoderOf(ImageTypeId type) {
  static const Decoder raw = RawDecoder();
  if (type == kTypeRaw) return raw;
  for (const Decoder& d : AllDecoders())
    if (d.type == type) return d;
  throw std::logic_error("no decoder");
}

// One row per decoder; JPEG's progressive reader, HEIF, AVIF, WebP and JPEG XL add theirs.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"jpeg/gradient_40x24.jpg", kTypeJpeg, JpegScan},
      {"png/interlaced_37x23.png", kTypePng, [](const Bytes& b) { return ChunkData(b, "IDAT"); }},
      {"png/palette_16x16.png", kTypePng, [](const Bytes& b) { return ChunkData(b, "IDAT"); }},
      {"gif/interlaced_16x16.gif", kTypeGif, GifFrame},
      {"gif/transparent_16x16.gif", kTypeGif, GifFrame},
      {"tiff/strips_37x29.tif", kTypeTiff, nullptr},
      {"tiff/rgba16_deflate_37x29.tif", kTypeTiff, nullptr},
      {"tiff/tiled_37x29.tif", kTypeTiff, nullptr},
      {"jp2/gradient.jp2", kTypeJp2, Jpeg2000Tile},
      {"jp2/gradient.j2k", kTypeJpc, Jpeg2000Tile},
      {"mng/single.mng", kTypeMng, [](const Bytes& b) { return ChunkData(b, "IDAT"); }},
      {"mng/photo.jng", kTypeMng, [](const Bytes& b) { return ChunkData(b, "JDAT"); }},
      {"raw/cfa.dng", kTypeRaw, nullptr},
      {"raw/jpeg_preview.dng", kTypeRaw, nullptr},
      {"raw/rotated.dng", kTypeRaw, nullptr},
      {"bmp/pal1.bmp", kTypeBmp, nullptr},
      {"ico/rgb24.cur", kTypeIco, nullptr},
      {"ico/rgb32_zero_alpha.ico", kTypeIco, nullptr},
      {"tga/grey8.tga", kTypeTga, nullptr},
      {"pcx/mono.pcx", kTypePcx, nullptr},
      {"wbmp/basic.wbmp", kTypeWbmp, nullptr},
      {"pnm/p5.pgm", kTypePnm, nullptr},
      {"pgx/unsigned8.pgx", kTypePgx, nullptr},
      {"ras/rgb24.ras", kTypeRas, nullptr},
  };
  return cases;
}

TEST(HeaderStep, EveryDecoderAnnouncesThePictureBeforeAnyPixelAndStopsWhenRefused) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = ReadFile(DataPath(c.file));
    ASSERT_FALSE(bytes.empty());
    const Decoder& decoder = DecoderOf(c.type);
    DecodeOptions options;
    options.minLongSide = 350;

    // Refused in Begin: no row, and for a camera raw file no route taken.
    OrderSink refusing(false);
    MemorySource source(bytes);
    const DecodeResult header = decoder.Decode(source, refusing, options);
    EXPECT_FALSE(header.ok);
    EXPECT_EQ(std::count(refusing.calls.begin(), refusing.calls.end(), 'B'), 1) << refusing.calls;
    EXPECT_EQ(refusing.calls.back(), 'B') << refusing.calls;
    EXPECT_EQ(header.route.rawSource, RawSource::kNone);

    // Accepted: the same picture, everything told before Begin, every row after it.
    OrderSink accepting(true);
    MemorySource again(bytes);
    const DecodeResult full = decoder.Decode(again, accepting, options);
    ASSERT_TRUE(full.ok) << full.reason;
    const std::size_t begin = accepting.calls.find('B');
    ASSERT_NE(begin, std::string::npos);
    EXPECT_EQ(accepting.calls.substr(0, begin), refusing.calls.substr(0, begin));
    EXPECT_EQ(accepting.calls.substr(begin), "BR") << accepting.calls;
    EXPECT_EQ(accepting.fullWidth, refusing.fullWidth);
    EXPECT_EQ(accepting.fullHeight, refusing.fullHeight);
    std::vector<std::uint32_t> rows = accepting.rows;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    EXPECT_EQ(rows.size(), accepting.rowCount);

    // The header alone is enough: cut right after it, the file still announces its picture.
    if (c.headerEnd == nullptr) continue;
    const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.headerEnd(bytes)));
    ASSERT_LT(cut.size(), bytes.size());
    OrderSink fromHeader(false);
    MemorySource cutSource(cut);
    decoder.Decode(cutSource, fromHeader, options);
    EXPECT_EQ(fromHeader.calls, refusing.calls);
    EXPECT_EQ(fromHeader.fullWidth, refusing.fullWidth);
  }
}

// --fast's probe answers from the header: a file cut after it probes as the whole one does, and
// libtiff, which reads what it is asked, reads no strip.
TEST(HeaderStep, TheProbeNeedsNoPixelData) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = ReadFile(DataPath(c.file));
    MemorySource whole(bytes);
    const ProbeResult expected = ProbeSource(whole, c.type);
    ASSERT_TRUE(expected.ok) << expected.reason;
    if (c.headerEnd != nullptr) {
      MemorySource cut(
          Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.headerEnd(bytes))));
      const ProbeResult probe = ProbeSource(cut, c.type);
      EXPECT_TRUE(probe.ok) << probe.reason;
      EXPECT_EQ(probe.width, expected.width);
      EXPECT_EQ(probe.height, expected.height);
    }
    if (c.type == kTypeTiff && true) {
      // libtiff writes the strips first, then the directory.
      const std::size_t directory =
          std::size_t{bytes[4]} | std::size_t{bytes[5]} << 8 | std::size_t{bytes[6]} << 16;
      WatchedSource watched(bytes, {8, directory});
      EXPECT_TRUE(ProbeSource(watched, c.type).ok);
      EXPECT_FALSE(watched.pixelsRead);
    }
  }
}

// libheif reads a file's coded data whole before it answers anything: the probe of a HEIF file
// answers from the container's boxes alone, the same as a full read.
TEST(HeaderStep, HeifIsProbedWithoutItsCodedData) {
  for (const char* file : {"heif/plain.heic", "heif/rotated.heic", "heif/alpha.heif"}) {
    SCOPED_TRACE(file);
    const Bytes bytes = ReadFile(DataPath(file));
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t mdat = text.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    WatchedSource watched(bytes, {mdat + 4, bytes.size()});
    const ProbeResult probe = ProbeSource(watched, kTypeHeif);
    ASSERT_TRUE(probe.ok) << probe.reason;
    EXPECT_FALSE(watched.pixelsRead);
    MemorySource whole(bytes);
    DecodeJob job;
    job.type = kTypeHeif;
    job.minLongSide = 350;
    const DecodeAnswer load = DecodeHere(whole, job);
    ASSERT_TRUE(load.ok) << load.reason;
    EXPECT_EQ(probe.width, load.width);
    EXPECT_EQ(probe.height, load.height);
    EXPECT_EQ(probe.colourProfile, load.colourProfile);
    EXPECT_EQ(probe.bitDepth, load.bitDepth);
  }
}

}  // namespace
}  // namespace quenmoor::imaging::testing
