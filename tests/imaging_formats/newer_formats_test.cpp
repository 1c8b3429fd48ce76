// HEIF, AVIF, WebP and JPEG XL: fixtures made with the distribution's encoders (see
// tests/data/newformats/make_fixtures.sh) load through the kit with their displayed size and
// colours; damaged and hostile files fail cleanly, fast and within a memory limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/imaging/decoders/avif_decoder.h"
#include "platform/imaging/decoders/heif_container.h"
#include "platform/imaging/decoders/heif_decoder.h"
#include "platform/imaging/decoders/jxl_decoder.h"
#include "platform/imaging/decoders/webp_decoder.h"
#include "platform/imaging/image_type.h"
#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"
#include "tests/imaging/child_limit.h"
#include "tests/imaging/store.h"
#include "tests/imaging_formats/heif_grid.h"
#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {
namespace {

constexpr Rgba kRed{220, 30, 30, 255}, kGreen{30, 200, 40, 255}, kBlue{30, 40, 220, 255},
    kWhite{250, 250, 250, 255}, kClear{0, 0, 0, 0};

struct Probe {
  int x, y;
  Rgba colour;
};

// The four quadrants of the 64 x 48 source at their centres, as stored and as turned.
const std::vector<Probe> kUpright = {
    {16, 12, kRed}, {48, 12, kGreen}, {16, 36, kBlue}, {48, 36, kWhite}};
// The same quadrants stored in Adobe RGB (1998), as the preview shows them: turned to sRGB.
constexpr Rgba kAdobeRed{255, 24, 24, 255}, kAdobeGreen{0, 201, 0, 255},
    kAdobeBlue{18, 35, 225, 255}, kAdobeWhite{250, 250, 250, 255};
const std::vector<Probe> kUprightAdobe = {
    {16, 12, kAdobeRed}, {48, 12, kAdobeGreen}, {16, 36, kAdobeBlue}, {48, 36, kAdobeWhite}};
// Orientation 6: the stored top row becomes the right column.
const std::vector<Probe> kTurned = {
    {35, 16, kRed}, {35, 48, kGreen}, {11, 16, kBlue}, {11, 48, kWhite}};
// Orientation 2: mirrored left to right.
const std::vector<Probe> kMirrored = {
    {48, 12, kRed}, {16, 12, kGreen}, {48, 36, kBlue}, {16, 36, kWhite}};
// Orientation 5 (AVIF irot 1 then imir 0): mirrored about the diagonal.
const std::vector<Probe> kTransposed = {
    {12, 16, kRed}, {12, 48, kGreen}, {36, 16, kBlue}, {36, 48, kWhite}};
// Orientation 7: mirrored about the other diagonal.
const std::vector<Probe> kTransverse = {
    {35, 47, kRed}, {35, 15, kGreen}, {11, 47, kBlue}, {11, 15, kWhite}};
// The middle 32 x 24 (a crop from (16, 12)), then turned as orientation 6.
const std::vector<Probe> kCroppedTurned = {
    {19, 4, kRed}, {19, 28, kGreen}, {3, 4, kBlue}, {3, 28, kWhite}};
// A grey coding of the quadrants keeps their BT.601 luma.
const std::vector<Probe> kGrey = {{16, 12, {87, 87, 87, 255}},
                                  {48, 12, {131, 131, 131, 255}},
                                  {16, 36, {58, 58, 58, 255}},
                                  {48, 36, {250, 250, 250, 255}}};
// The alpha source: the left half opaque, the right half transparent.
const std::vector<Probe> kHalfClear = {
    {16, 12, kRed}, {48, 12, kClear}, {16, 36, kBlue}, {48, 36, kClear}};

struct FileCase {
  const char* file;
  ImageTypeId type;
  std::uint32_t width, height;
  const std::vector<Probe>* probes;
  int tolerance;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.file;
}

class NewerFormats : public ::testing::TestWithParam<FileCase> {};

// Straight RGBA of the store's pixel (the store is premultiplied).
Rgba StoreColour(const PixelStore& surface, int x, int y) {
  const std::uint32_t p = PixelAt(surface, x, y);
  const int a = Channel(p, 24);
  if (a == 0) return kClear;
  auto straight = [&](int shift) {
    return static_cast<std::uint8_t>((Channel(p, shift) * 255 + a / 2) / a);
  };
  return {straight(16), straight(8), straight(0), static_cast<std::uint8_t>(a)};
}

TEST_P(NewerFormats, LoadWithTheirDisplayedSizeAndColours) {
  const FileCase& c = GetParam();
  const std::wstring path = WideFromBytes(DataPath(c.file));
  const PathType named = PathTypeOf(path);
  ASSERT_EQ(named.type, c.type) << c.file;
  CxImage image;
  ASSERT_TRUE(image.LoadFromFile(path.c_str(), named.type)) << c.file << ": " << image.LastError();
  EXPECT_EQ(image.GetType(), c.type);
  EXPECT_EQ(image.PixelWidth(), c.width);
  EXPECT_EQ(image.PixelHeight(), c.height);
  ASSERT_EQ(static_cast<int>(image.Store().Width()), static_cast<int>(c.width));
  ASSERT_EQ(static_cast<int>(image.Store().Height()), static_cast<int>(c.height));
  for (const Probe& p : *c.probes) {
    const Rgba got = StoreColour(image.Store(), p.x, p.y);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(got[i], p.colour[i], c.tolerance)
          << c.file << " at (" << p.x << ", " << p.y << ") channel " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, NewerFormats,
    ::testing::Values(FileCase{"heif/plain.heic", kTypeHeif, 64, 48, &kUpright, 12},
                      FileCase{"heif/rotated.heic", kTypeHeif, 48, 64, &kTurned, 12},
                      FileCase{"heif/mirrored.heic", kTypeHeif, 64, 48, &kMirrored, 12},
                      FileCase{"heif/alpha.heif", kTypeHeif, 64, 48, &kHalfClear, 12},
                      FileCase{"avif/plain.avif", kTypeAvif, 64, 48, &kUpright, 12},
                      FileCase{"avif/alpha.avif", kTypeAvif, 64, 48, &kHalfClear, 12},
                      FileCase{"avif/deep10.avif", kTypeAvif, 64, 48, &kUpright, 12},
                      FileCase{"avif/limited444.avif", kTypeAvif, 64, 48, &kUpright, 12},
                      FileCase{"avif/gray.avif", kTypeAvif, 64, 48, &kGrey, 12},
                      FileCase{"avif/rotated.avif", kTypeAvif, 48, 64, &kTurned, 12},
                      FileCase{"avif/mirrored.avif", kTypeAvif, 64, 48, &kMirrored, 12},
                      FileCase{"avif/transposed.avif", kTypeAvif, 48, 64, &kTransposed, 12},
                      FileCase{"avif/cropped_rotated.avif", kTypeAvif, 24, 32, &kCroppedTurned, 12},
                      FileCase{"heif/chroma444.heic", kTypeHeif, 64, 48, &kUpright, 12},
                      FileCase{"webp/lossy.webp", kTypeWebp, 64, 48, &kUpright, 12},
                      FileCase{"webp/lossless.webp", kTypeWebp, 64, 48, &kUpright, 0},
                      FileCase{"webp/alpha.webp", kTypeWebp, 64, 48, &kHalfClear, 0},
                      FileCase{"webp/alpha_lossy.webp", kTypeWebp, 64, 48, &kHalfClear, 12},
                      FileCase{"webp/animated.webp", kTypeWebp, 64, 48, &kUpright, 0},
                      FileCase{"jxl/lossy.jxl", kTypeJxl, 64, 48, &kUpright, 12},
                      FileCase{"jxl/lossless.jxl", kTypeJxl, 64, 48, &kUpright, 0},
                      FileCase{"jxl/alpha.jxl", kTypeJxl, 64, 48, &kHalfClear, 0},
                      FileCase{"jxl/orientation5.jxl", kTypeJxl, 48, 64, &kTransposed, 0},
                      FileCase{"jxl/orientation7.jxl", kTypeJxl, 48, 64, &kTransverse, 0},
                      FileCase{"avif/animated.avifs", kTypeAvif, 64, 48, &kUpright, 12},
                      FileCase{"avif/profile.avif", kTypeAvif, 64, 48, &kUprightAdobe, 12},
                      FileCase{"webp/profile.webp", kTypeWebp, 64, 48, &kUprightAdobe, 12}));

// Records what a decoder tells the sink, in order; refuses the picture in Begin when asked to,
// as the header-only sink of --fast does.
class RecordingSink : public CollectSink {
 public:
  explicit RecordingSink(bool refuse = false) : refuse_(refuse) {}
  void SetOrientation(std::uint8_t exif) override {
    orientation = exif;
    orientationBeforeBegin = begins == 0;
  }
  void SetColour(const ColourInfo& c, std::uint8_t bits) override {
    colour = c;
    bitDepth = bits;
    colourBeforeBegin = begins == 0;
  }
  bool Begin(std::uint32_t fullW, std::uint32_t fullH, std::uint32_t rowW,
             std::uint32_t rowH) override {
    CollectSink::Begin(fullW, fullH, rowW, rowH);
    return !refuse_;
  }
  void Row(std::uint32_t y, const std::uint8_t* rgba) override {
    ++rows;
    CollectSink::Row(y, rgba);
  }
  int orientation = 0;
  bool orientationBeforeBegin = false;
  ColourInfo colour;
  int bitDepth = 0;
  bool colourBeforeBegin = false;
  int rows = 0;

 private:
  bool refuse_;
};

// True when `icc` looks like an ICC profile: its own size first, the signature at 36.
bool LooksLikeProfile(const std::vector<std::uint8_t>& icc) {
  if (icc.size() < 128) return false;
  const std::uint32_t size =
      (std::uint32_t{icc[0]} << 24) | (icc[1] << 16) | (icc[2] << 8) | icc[3];
  return size == icc.size() && std::memcmp(icc.data() + 36, "acsp", 4) == 0;
}

DecodeResult DecodeFile(const Decoder& decoder, const char* file, CollectSink& sink,
                        std::uint32_t minLongSide = 0) {
  MemorySource source(ReadFile(DataPath(file)));
  DecodeOptions options;
  options.minLongSide = minLongSide;
  return decoder.Decode(source, sink, options);
}

TEST(WebpDecoder, TellsTheExifOrientationBeforeBegin) {
  RecordingSink turned;
  ASSERT_TRUE(DecodeFile(WebpDecoder(), "webp/orientation6.webp", turned).ok);
  EXPECT_EQ(turned.orientation, 6);
  EXPECT_TRUE(turned.orientationBeforeBegin);
  // Rows still come as stored; the sink turns them.
  EXPECT_EQ(turned.fullWidth, 64u);
  EXPECT_EQ(turned.fullHeight, 48u);
  RecordingSink plain;
  ASSERT_TRUE(DecodeFile(WebpDecoder(), "webp/lossy.webp", plain).ok);
  EXPECT_EQ(plain.orientation, 0) << "a file without EXIF tells nothing";
}

// irot and imir become one EXIF orientation, told before Begin; the rows come as stored (after
// the crop) and the sink turns them.
TEST(AvifDecoder, TellsTheContainersTransformsAsAnOrientation) {
  const struct {
    const char* file;
    int orientation;
    std::uint32_t width, height;
  } cases[] = {{"avif/plain.avif", 1, 64, 48},
               {"avif/rotated.avif", 6, 64, 48},
               {"avif/mirrored.avif", 2, 64, 48},
               {"avif/transposed.avif", 5, 64, 48},
               {"avif/cropped_rotated.avif", 6, 32, 24}};
  for (const auto& c : cases) {
    RecordingSink sink;
    const DecodeResult result = DecodeFile(AvifDecoder(), c.file, sink);
    ASSERT_TRUE(result.ok) << c.file << ": " << result.reason;
    EXPECT_EQ(sink.orientation, c.orientation) << c.file;
    EXPECT_TRUE(sink.orientationBeforeBegin) << c.file;
    EXPECT_EQ(sink.fullWidth, c.width) << c.file;
    EXPECT_EQ(sink.fullHeight, c.height) << c.file;
    EXPECT_TRUE(sink.AllRowsSeen()) << c.file;
  }
}

// The file with the coded pixels zeroed, its headers kept: the mdat of HEIF and AVIF, the VP8 or
// VP8L chunk of WebP past its frame header, the last third of a JPEG XL code stream.
Bytes WithCodedPixelsWiped(Bytes b, ImageTypeId type) {
  const std::string text(b.begin(), b.end());
  std::size_t from = b.size() * 2 / 3, to = b.size();
  if (type == kTypeHeif || type == kTypeAvif) {
    from = text.find("mdat") + 4;
  } else if (type == kTypeWebp) {
    std::size_t chunk = text.find("VP8 ");
    if (chunk == std::string::npos) chunk = text.find("VP8L");
    const std::size_t size = b[chunk + 4] | (b[chunk + 5] << 8) | (b[chunk + 6] << 16);
    from = chunk + 8 + 10;  // past the frame's own header
    to = chunk + 8 + size;
  }
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(from),
            b.begin() + static_cast<std::ptrdiff_t>(to), 0);
  return b;
}

// The header step: size, orientation and colour come before Begin, and a sink that refuses the
// picture there gets no row. The same files with their coded pixels wiped give the same header,
// so it is read without decoding them.
TEST(NewerFormatsHeader, ToldBeforeAnyPixelAndWithoutThePixels) {
  const struct {
    Decoder decoder;
    const char* file;
    std::uint32_t width, height;
    int orientation;  // 0: not told
  } cases[] = {
      {HeifDecoder(), "heif/plain.heic", 64, 48, 1},
      {HeifDecoder(), "heif/rotated.heic", 64, 48, 6},
      {HeifDecoder(), "heif/alpha.heif", 64, 48, 1},
      {AvifDecoder(), "avif/rotated.avif", 64, 48, 6},
      {AvifDecoder(), "avif/cropped_rotated.avif", 32, 24, 6},
      {WebpDecoder(), "webp/orientation6.webp", 64, 48, 6},
      {WebpDecoder(), "webp/lossless.webp", 64, 48, 0},
      {JpegXlDecoder(), "jxl/orientation5.jxl", 64, 48, 5},
      {JpegXlDecoder(), "jxl/large.jxl", 2000, 1500, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes good = ReadFile(DataPath(c.file));
    const Bytes wiped = WithCodedPixelsWiped(good, c.decoder.type);
    for (const Bytes* bytes : std::array<const Bytes*, 2>{&good, &wiped}) {
      for (std::uint32_t minLongSide : {0u, 700u}) {
        RecordingSink sink(/*refuse=*/true);
        MemorySource source(*bytes);
        const DecodeResult result = c.decoder.Decode(source, sink, DecodeOptions{minLongSide});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(sink.begins, 1) << (bytes == &good ? "as written: " : "wiped: ") << result.reason;
        EXPECT_EQ(sink.rows, 0);
        EXPECT_EQ(sink.fullWidth, c.width);
        EXPECT_EQ(sink.fullHeight, c.height);
        EXPECT_EQ(sink.orientation, c.orientation);
        if (c.orientation != 0) {
          EXPECT_TRUE(sink.orientationBeforeBegin);
        }
        EXPECT_TRUE(sink.colourBeforeBegin);
        EXPECT_GE(sink.bitDepth, 8);
      }
    }
  }
}

// Each format hands over the colour it states: a profile, or code points; a lossy JPEG XL under
// a profile comes as sRGB (libjxl converts it when asked), its mid-grey of 128 reading 128.
TEST(NewerFormatsColour, TheFilesColourIsHandedOver) {
  struct Case {
    Decoder decoder;
    const char* file;
    bool profile;
    int primaries, transfer, bits;
  };
  const Case cases[] = {
      {AvifDecoder(), "avif/profile.avif", true, 0, 0, 8},
      {AvifDecoder(), "avif/deep10.avif", false, 1, 13, 10},
      {WebpDecoder(), "webp/profile.webp", true, 0, 0, 8},
      {WebpDecoder(), "webp/lossy.webp", false, 0, 0, 8},
      {JpegXlDecoder(), "jxl/grey_profile.jxl", false, 1, 13, 8},
      {JpegXlDecoder(), "jxl/lossless.jxl", false, 1, 13, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RecordingSink sink;
    const DecodeResult result = DecodeFile(c.decoder, c.file, sink);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(LooksLikeProfile(sink.colour.icc), c.profile);
    if (!c.profile) {
      EXPECT_TRUE(sink.colour.icc.empty());
    }
    EXPECT_EQ(sink.colour.primaries, c.primaries);
    EXPECT_EQ(sink.colour.transfer, c.transfer);
    EXPECT_EQ(sink.bitDepth, c.bits);
  }
  RecordingSink grey;
  ASSERT_TRUE(DecodeFile(JpegXlDecoder(), "jxl/grey_profile.jxl", grey).ok);
  for (const auto& [x, y] : {std::pair{5u, 5u}, std::pair{32u, 24u}, std::pair{60u, 40u}}) {
    const Rgba got = grey.At(x, y);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], 128, 2) << "channel " << i;
  }
}

TEST(NewerFormatsReduced, LargePicturesComeSmallerWithTheirFullSize) {
  const struct {
    Decoder decoder;
    const char* file;
    std::uint32_t rowWidth, rowCount;
  } cases[] = {
      {WebpDecoder(), "webp/large.webp", 700, 525},   // libwebp's scaler
      {JpegXlDecoder(), "jxl/large.jxl", 1000, 750},  // averaged 2 x 2 while libjxl hands over
  };
  for (const auto& c : cases) {
    CollectSink sink;
    const DecodeResult result = DecodeFile(c.decoder, c.file, sink, 700);
    ASSERT_TRUE(result.ok) << c.file << ": " << result.reason;
    EXPECT_EQ(sink.fullWidth, 2000u) << c.file;
    EXPECT_EQ(sink.fullHeight, 1500u) << c.file;
    EXPECT_EQ(sink.width, c.rowWidth) << c.file;
    EXPECT_EQ(sink.height, c.rowCount) << c.file;
    EXPECT_TRUE(sink.AllRowsSeen()) << c.file;
    const std::uint32_t w = sink.width, h = sink.height;
    const Probe probes[] = {{static_cast<int>(w / 4), static_cast<int>(h / 4), kRed},
                            {static_cast<int>(3 * w / 4), static_cast<int>(h / 4), kGreen},
                            {static_cast<int>(w / 4), static_cast<int>(3 * h / 4), kBlue},
                            {static_cast<int>(3 * w / 4), static_cast<int>(3 * h / 4), kWhite}};
    for (const Probe& p : probes) {
      const Rgba got = sink.At(static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y));
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], p.colour[i], 12) << c.file << " channel " << i;
    }
  }
}

void Put32Be(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The file with every ispe (image size) property, the picture's and its tiles', claiming
// width x height.
Bytes WithIspe(Bytes b, std::uint32_t width, std::uint32_t height) {
  const std::string text(b.begin(), b.end());
  for (std::size_t at = text.find("ispe"); at != std::string::npos && at + 16 <= b.size();
       at = text.find("ispe", at + 4)) {
    Put32Be(b, at + 8, width);
    Put32Be(b, at + 12, height);
  }
  return b;
}

// A JPEG XL code stream that claims width x height and ends after its size header.
Bytes JxlClaiming(std::uint32_t width, std::uint32_t height) {
  Bytes out{0xFF, 0x0A};
  std::uint64_t bits = 0;
  int count = 0;
  auto put = [&](std::uint32_t value, int n) {
    bits |= std::uint64_t{value} << count;
    count += n;
  };
  put(0, 1);  // not small
  put(2, 2);  // height - 1 in 18 bits
  put(height - 1, 18);
  put(0, 3);  // no ratio: the width follows
  put(2, 2);
  put(width - 1, 18);
  put(1, 1);  // default metadata
  for (int i = 0; i < count; i += 8) out.push_back(static_cast<std::uint8_t>(bits >> i));
  return out;
}

// True when `decode` ends in a failed decode (not a crash, not out of memory) in a child process
// whose address space may grow by at most `limitMiB`.
bool FailsWithinMemory(const std::function<DecodeResult()>& decode, std::size_t limitMiB) {
  return InChildWithin(limitMiB, [&] {
    const DecodeResult result = decode();
    return !result.ok && !result.reason.empty();
  });
}

TEST(NewerFormatsMalformed, FailCleanlyWithinAMemoryBound) {
  std::vector<std::tuple<Decoder, std::string, Bytes>> cases;
  const struct {
    Decoder decoder;
    const char* file;
  } goods[] = {{HeifDecoder(), "heif/plain.heic"},    {HeifDecoder(), "heif/rotated.heic"},
               {AvifDecoder(), "avif/plain.avif"},    {AvifDecoder(), "avif/cropped_rotated.avif"},
               {WebpDecoder(), "webp/lossy.webp"},    {WebpDecoder(), "webp/lossless.webp"},
               {WebpDecoder(), "webp/animated.webp"}, {JpegXlDecoder(), "jxl/lossy.jxl"},
               {JpegXlDecoder(), "jxl/large.jxl"}};
  for (const auto& g : goods) {
    const Bytes good = ReadFile(DataPath(g.file));
    ASSERT_GT(good.size(), 40u) << g.file;
    const std::string name(g.file);
    cases.emplace_back(g.decoder, name + " empty", Bytes{});
    cases.emplace_back(g.decoder, name + " cut to 16 bytes",
                       Bytes(good.begin(), good.begin() + 16));
    cases.emplace_back(g.decoder, name + " cut in half",
                       Bytes(good.begin(), good.begin() + good.size() / 2));
    cases.emplace_back(g.decoder, name + " cut by one byte", Bytes(good.begin(), good.end() - 1));
    Bytes magic = good;
    magic[0] ^= 0x55;
    magic[4] ^= 0x55;
    cases.emplace_back(g.decoder, name + " wrong magic", magic);
  }
  for (const char* file : {"heif/plain.heic", "avif/plain.avif"}) {
    const Decoder decoder = std::string(file).starts_with("heif") ? HeifDecoder() : AvifDecoder();
    const Bytes good = ReadFile(DataPath(file));
    cases.emplace_back(decoder, std::string(file) + " claims 60000 x 60000",
                       WithIspe(good, 60000, 60000));
    cases.emplace_back(decoder, std::string(file) + " claims 0 x 48", WithIspe(good, 0, 48));
    cases.emplace_back(decoder, std::string(file) + " claims 200000 x 200000",
                       WithIspe(good, 200000, 200000));
    cases.emplace_back(decoder, std::string(file) + " claims 30000 x 30000",
                       WithIspe(good, 30000, 30000));
  }
  // WebP: a lossless header at the format's limit (16384 x 16384) over 60 bytes of data, and an
  // extended header whose canvas claims 60000 x 60000.
  Bytes lossless = ReadFile(DataPath("webp/lossless.webp"));
  ASSERT_EQ(std::string(lossless.begin() + 12, lossless.begin() + 16), "VP8L");
  lossless[21] = 0xFF;
  lossless[22] = 0xFF;
  lossless[23] = 0xFF;
  lossless[24] = static_cast<std::uint8_t>((lossless[24] & 0xF0) | 0x0F);
  cases.emplace_back(WebpDecoder(), "webp claims 16384 x 16384", lossless);
  Bytes canvas = ReadFile(DataPath("webp/orientation6.webp"));
  ASSERT_EQ(std::string(canvas.begin() + 12, canvas.begin() + 16), "VP8X");
  for (int i = 0; i < 3; ++i) {
    canvas[24 + i] = static_cast<std::uint8_t>(59999 >> (8 * i));
    canvas[27 + i] = static_cast<std::uint8_t>(59999 >> (8 * i));
  }
  cases.emplace_back(WebpDecoder(), "webp canvas claims 60000 x 60000", canvas);
  cases.emplace_back(JpegXlDecoder(), "jxl claims 60000 x 60000", JxlClaiming(60000, 60000));
  cases.emplace_back(JpegXlDecoder(), "jxl claims 200000 x 200000", JxlClaiming(200000, 200000));

  for (const auto& [decoder, name, bytes] : cases) {
    SCOPED_TRACE(name);
    for (std::uint32_t minLongSide : {0u, 700u}) {
      CollectSink sink;
      MemorySource source(bytes);
      DecodeOptions options;
      options.minLongSide = minLongSide;
      const DecodeResult result = decoder.Decode(source, sink, options);
      EXPECT_FALSE(result.ok);
      EXPECT_NE(result.reason, "");
      // A file cut short may still announce its header, never more.
      EXPECT_LE(sink.begins, name.find("cut") == std::string::npos ? 0 : 1);
    }
  }
  // The claims of huge sizes name them, and fail before the libraries allocate for them.
  for (const auto& [decoder, name, bytes] : cases) {
    if (name.find("claims") == std::string::npos) continue;
    SCOPED_TRACE(name);
    const Decoder d = decoder;
    const Bytes b = bytes;
    EXPECT_TRUE(FailsWithinMemory(
        [&] {
          CollectSink sink;
          MemorySource source(b);
          return d.Decode(source, sink, DecodeOptions{700});
        },
        256));
  }
}

TEST(NewerFormats, TheHugeClaimsSayWhatTheyClaim) {
  CollectSink sink;
  MemorySource jxl(JxlClaiming(60000, 60000));
  const DecodeResult result = JpegXlDecoder().Decode(jxl, sink, DecodeOptions{700});
  ASSERT_FALSE(result.ok);
  EXPECT_NE(result.reason.find("60000 x 60000"), std::string::npos) << result.reason;

  // libheif refuses sides past 32768 itself, while it reads the file.
  MemorySource heif(WithIspe(ReadFile(DataPath("heif/plain.heic")), 60000, 60000));
  const DecodeResult heifResult = HeifDecoder().Decode(heif, sink, DecodeOptions{700});
  ASSERT_FALSE(heifResult.ok);
  EXPECT_NE(heifResult.reason.find("too large"), std::string::npos) << heifResult.reason;
  MemorySource wide(WithIspe(ReadFile(DataPath("heif/plain.heic")), 30000, 30000));
  const DecodeResult wideResult = HeifDecoder().Decode(wide, sink, DecodeOptions{700});
  ASSERT_FALSE(wideResult.ok);
  EXPECT_NE(wideResult.reason.find("30000 x 30000"), std::string::npos) << wideResult.reason;
}

// Features libheif 1.15 cannot read are named, and a hostile nesting of grids fails before
// libheif recurses through it.
TEST(HeifDecoder, NamesWhatItCannotRead) {
  const Bytes plain = ReadFile(DataPath("heif/plain.heic"));
  const std::string text(plain.begin(), plain.end());
  // libheif writes even a single picture as a grid of one tile: the grid is the primary item.
  const std::size_t type = text.find("grid", text.find("infe"));
  ASSERT_NE(type, std::string::npos);
  const auto withType = [&](const char* t) {
    Bytes b = plain;
    std::memcpy(b.data() + type, t, 4);
    return b;
  };
  // A file of an image sequence only: its brands and a movie box.
  Bytes sequence = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'm', 's', 'f', '1',
                    0, 0, 0, 0,  0,   0,   0,   8,   'm', 'o', 'o', 'v'};
  std::string error;
  GridPicture tiny{64, 64, Bytes(64 * 64 * 3, 128)};
  GridOptions nested;
  nested.tile = 64;
  nested.extraNesting = 2000;
  const Bytes deep = WriteHeifGrid(tiny, nested, error);
  ASSERT_FALSE(deep.empty()) << error;
  const struct {
    const char* name;
    Bytes bytes;
    const char* feature;
  } cases[] = {{"iden", withType("iden"), "derived 'iden' pictures"},
               {"avc1", withType("avc1"), "pictures coded in AVC"},
               {"sequence", sequence, "image sequences"},
               {"nested grids", deep, "nested"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(InChildWithin(64, [&] {
      CollectSink sink;
      MemorySource source(c.bytes);
      const DecodeResult result = HeifDecoder().Decode(source, sink, DecodeOptions{700});
      if (result.reason.find(c.feature) == std::string::npos) {
        std::fprintf(stderr, "%s\n", result.reason.c_str());
      }
      return result.reason.starts_with("this HEIF file uses a feature that is not supported: ") &&
             result.reason.find(c.feature) != std::string::npos && sink.begins == 0;
    }));
  }
}

// A clean aperture off by half a pixel (a width of 33 centred on a picture 64 wide) loads as
// libheif reads it, the left edge rounded down, instead of failing libavif's strict check.
TEST(AvifDecoder, TakesACleanApertureOffByHalfAPixel) {
  Bytes b = ReadFile(DataPath("avif/cropped_rotated.avif"));
  const std::string text(b.begin(), b.end());
  const std::size_t clap = text.find("clap");
  ASSERT_NE(clap, std::string::npos);
  Put32Be(b, clap + 4, 33);  // width numerator; its denominator is 1
  RecordingSink sink;
  MemorySource source(b);
  const DecodeResult result = AvifDecoder().Decode(source, sink, DecodeOptions{});
  ASSERT_TRUE(result.ok) << result.reason;
  EXPECT_EQ(sink.fullWidth, 33u);
  EXPECT_EQ(sink.fullHeight, 24u);
  EXPECT_EQ(sink.orientation, 6);
  EXPECT_TRUE(sink.AllRowsSeen());
  // Column 0 is coded column 15, in the red quadrant; the last is coded 47, in the green one.
  const Rgba left = sink.At(0, 6), right = sink.At(32, 6);
  EXPECT_NEAR(left[0], kRed[0], 12);
  EXPECT_NEAR(right[1], kGreen[1], 12);

  std::int64_t x = 0, y = 0, w = 0, h = 0;
  const std::uint32_t halfPixel[8] = {33, 1, 24, 1, 0, 1, 0, 1};
  ASSERT_TRUE(CleanAperture(halfPixel, 64, 48, x, y, w, h));
  EXPECT_EQ(x, 15);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(y, 12);
  const std::uint32_t outside[8] = {40, 1, 24, 1, 20, 1, 0, 1};
  EXPECT_FALSE(CleanAperture(outside, 64, 48, x, y, w, h));
  const std::uint32_t noFraction[8] = {40, 0, 24, 1, 0, 1, 0, 1};
  EXPECT_FALSE(CleanAperture(noFraction, 64, 48, x, y, w, h));
}

// An animation's canvas is held to the limit a still picture of its size meets.
TEST(WebpDecoder, AnAnimatedCanvasMeetsTheStillLimit) {
  Bytes canvas = ReadFile(DataPath("webp/animated.webp"));
  ASSERT_EQ(std::string(canvas.begin() + 12, canvas.begin() + 16), "VP8X");
  for (int i = 0; i < 3; ++i) {
    canvas[24 + i] = static_cast<std::uint8_t>(16383 >> (8 * i));
    canvas[27 + i] = static_cast<std::uint8_t>(16383 >> (8 * i));
  }
  CollectSink sink;
  MemorySource source(canvas);
  const DecodeResult result = WebpDecoder().Decode(source, sink, DecodeOptions{700});
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.reason.find("too large to decode (16384 x 16384"), std::string::npos)
      << result.reason;
  EXPECT_EQ(sink.begins, 0);
}

TEST(NewerFormats, SniffersKnowTheirSignaturesOnly) {
  const struct {
    const char* file;
    ImageTypeId type;
  } files[] = {{"heif/plain.heic", kTypeHeif},    {"heif/alpha.heif", kTypeHeif},
               {"avif/plain.avif", kTypeAvif},    {"webp/lossy.webp", kTypeWebp},
               {"webp/animated.webp", kTypeWebp}, {"jxl/lossy.jxl", kTypeJxl},
               {"jxl/lossless.jxl", kTypeJxl},    {"jp2/gradient.jp2", kTypeJp2}};
  const Decoder decoders[] = {HeifDecoder(), AvifDecoder(), WebpDecoder(), JpegXlDecoder()};
  for (const auto& f : files) {
    Bytes head = ReadFile(DataPath(f.file));
    head.resize(std::min<std::size_t>(head.size(), 64));
    for (const Decoder& d : decoders) {
      EXPECT_EQ(d.Sniff(head), d.type == f.type) << f.file << " by " << d.name;
    }
  }
}

}  // namespace
}  // namespace quenmoor::imaging::testing
