// Each decoder of this kit against pictures written by the codec libraries: the true size, the
// pixels, reduced decoding, and malformed data that must fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoders/gif_decoder.h"
#include "platform/imaging/decoders/jpeg_decoder.h"
#include "platform/imaging/decoders/png_decoder.h"
#include "platform/imaging/decoders/tiff_decoder.h"
#include "platform/imaging/ximage.h"
#include "tests/imaging/encode.h"
#include "tests/imaging/store.h"

namespace quenmoor::imaging {
namespace {

using testing::Bytes;
using testing::Picture;

// Keeps what a decoder hands over (the pixels only of small pictures).
struct RecordingSink final : RowSink {
  // These hold the four values from Begin. The full size is the picture's true size, and the row
  // width and count describe what is actually delivered, which can be a reduced version.
  std::uint32_t fullWidth = 0, fullHeight = 0, rowWidth = 0, rowCount = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<int> delivered;
  int orientation = 0;  // as told before Begin; 0 when never told
  void SetOrientation(std::uint8_t exif) override { orientation = exif; }
  bool Begin(std::uint32_t fw, std::uint32_t fh, std::uint32_t w, std::uint32_t h) override {
    fullWidth = fw, fullHeight = fh, rowWidth = w, rowCount = h;
    // Only pictures up to 2²² pixels get a pixel buffer. Larger ones record their sizes only, so
    // the tests can claim huge sizes without allocating for them.
    if (std::uint64_t{w} * h <= (1u << 22)) {
      rgba.assign(std::size_t{w} * h * 4, 0);
      delivered.assign(h, 0);
    }
    return true;
  }
  void Row(std::uint32_t y, const std::uint8_t* row) override {
    // A row index outside the row count that Begin announced fails the test at once.
    ASSERT_LT(y, rowCount);
    if (rgba.empty()) return;
    std::copy(row, row + std::size_t{rowWidth} * 4, rgba.begin() + std::size_t{y} * rowWidth * 4);
    // The count per row lets ExpectPicture demand that each row arrives exactly once.
    ++delivered[y];
  }
  const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const {
    return rgba.data() + (std::size_t{y} * rowWidth + x) * 4;
  }
};

// Decodes `bytes` from memory into `sink`. A `minLongSide` of 0 asks for the full size, as the
// cases below show.
DecodeResult DecodeWith(const Decoder& d, const Bytes& bytes, RecordingSink& sink,
                        std::uint32_t minLongSide = 0) {
  MemoryByteSource source(bytes);
  DecodeOptions options;
  options.minLongSide = minLongSide;
  return d.Decode(source, sink, options);
}

// Every pixel within `tolerance` of the picture, each row delivered once. With `premultiplied`,
// colours are compared as they are drawn (a decoder that hands out premultiplied colour loses
// the colour of nearly transparent pixels).
void ExpectPicture(const RecordingSink& sink, const Picture& p, int tolerance,
                   const std::string& what, bool premultiplied = false) {
  // The full size and the delivered size must both equal the picture's, so no reduction may have
  // happened.
  ASSERT_EQ(sink.fullWidth, p.width) << what;
  ASSERT_EQ(sink.fullHeight, p.height) << what;
  ASSERT_EQ(sink.rowWidth, p.width) << what;
  ASSERT_EQ(sink.rowCount, p.height) << what;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    ASSERT_EQ(sink.delivered[y], 1) << what << " row " << y;
    for (std::uint32_t x = 0; x < p.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        const auto as = [&](const std::uint8_t* px) {
          // With premultiplied comparison, a colour channel counts as colour × alpha / 255. For
          // example, colour 200 at alpha 0 and colour 0 at alpha 0 both give 0, so colour lost
          // under transparency is not counted.
          return premultiplied && c < 3 ? px[c] * px[3] / 255.0 : px[c];
        };
        ASSERT_NEAR(as(sink.At(x, y)), as(p.At(x, y)), tolerance)
            << what << " at " << x << "," << y << " channel " << c;
      }
    }
  }
}

// Copies each pixel's red into green and blue, giving the gray picture that a gray encoding should
// decode to.
Picture Gray(Picture p) {
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i + 1] = p.rgba[i + 2] = p.rgba[i];
  return p;
}

TEST(PngDecoder, EveryColourTypeAndDepth) {
  const Picture rgba = testing::Gradient(37, 23, 255);
  Picture translucent = testing::Gradient(37, 23);
  for (std::size_t i = 3; i < translucent.rgba.size(); i += 4) {
    // The cast wraps i × 7 modulo 256, which spreads many different alpha values over the picture.
    translucent.rgba[i] = static_cast<std::uint8_t>(i * 7);
  }
  Picture palette = testing::Gradient(16, 16);
  palette.rgba[3] = 0;  // one transparent entry, in tRNS
  palette.rgba[7] = 100;
  Picture bilevel = Gray(testing::Gradient(19, 5));
  for (std::size_t i = 0; i < bilevel.rgba.size(); i += 4) {
    // Thresholding at 128 makes every pixel pure black or white, so one bit per pixel stores it
    // exactly.
    const std::uint8_t v = bilevel.rgba[i] >= 128 ? 255 : 0;
    bilevel.rgba[i] = bilevel.rgba[i + 1] = bilevel.rgba[i + 2] = v;
  }
  Picture grayAlpha = Gray(translucent);

  const struct {
    const char* what;
    Picture picture;
    testing::PngOptions options;
  } cases[] = {
      {"rgba", translucent, {6, 8, false}},          {"rgb", rgba, {2, 8, false}},
      {"gray", Gray(rgba), {0, 8, false}},           {"gray 1 bit", bilevel, {0, 1, false}},
      {"gray alpha", grayAlpha, {4, 8, false}},      {"palette trns", palette, {3, 8, false}},
      {"rgba 16 bit", translucent, {6, 16, false}},  {"interlaced", translucent, {6, 8, true}},
      {"interlaced palette", palette, {3, 8, true}},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    const DecodeResult r = DecodeWith(PngDecoder(), testing::EncodePng(c.picture, c.options), sink);
    ASSERT_TRUE(r.ok) << c.what << ": " << r.reason;
    // PNG is lossless, so every case must match with a tolerance of 0.
    ExpectPicture(sink, c.picture, 0, c.what);
  }
}

// Large interlaced pictures are read as a grid of every 8th (4th, 2nd) pixel from the first passes.
TEST(PngDecoder, InterlacedPicturesDecodeOnlyThePassesNeeded) {
  const Picture p = testing::Gradient(203, 97);
  const Bytes png = testing::EncodePng(p, {6, 8, true});
  // Each reduction step is the largest whose grid still reaches `minLongSide` on the 203-pixel
  // long side. A step of 8 gives 26 columns, so limits up to 26 use it. A limit of 27 needs a step
  // of 4 (51 columns), 52 needs 2 (102 columns), and 103 or 0 needs the full picture.
  const struct {
    std::uint32_t minLongSide, step;
  } cases[] = {{20, 8}, {26, 8}, {27, 4}, {51, 4}, {52, 2}, {102, 2}, {103, 1}, {0, 1}};
  for (const auto& c : cases) {
    RecordingSink sink;
    ASSERT_TRUE(DecodeWith(PngDecoder(), png, sink, c.minLongSide).ok) << c.minLongSide;
    EXPECT_EQ(sink.fullWidth, 203u);
    // The grid keeps pixels 0, step, 2 × step and so on, which gives a rounded-up division.
    EXPECT_EQ(sink.rowWidth, (203 + c.step - 1) / c.step) << c.minLongSide;
    EXPECT_EQ(sink.rowCount, (97 + c.step - 1) / c.step) << c.minLongSide;
    for (std::uint32_t y = 0; y < sink.rowCount; ++y) {
      ASSERT_EQ(sink.delivered[y], 1);
      for (std::uint32_t x = 0; x < sink.rowWidth; ++x) {
        // The reduced pixels must be the original pixels at x × step and y × step exactly, with no
        // averaging.
        ASSERT_EQ(0, std::memcmp(sink.At(x, y), p.At(x * c.step, y * c.step), 4))
            << c.minLongSide << " at " << x << "," << y;
      }
    }
  }
}

TEST(JpegDecoder, ColourGrayAndCmyk) {
  const Picture p = testing::Gradient(40, 24);
  const struct {
    const char* what;
    Picture expected;
    testing::JpegOptions options;
  } cases[] = {
      {"baseline", p, {}},
      {"progressive", p, {false, false, true, 95}},
      {"gray", Gray(p), {true, false, false, 95}},
      {"adobe cmyk", p, {false, true, false, 95}},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    const DecodeResult r =
        DecodeWith(JpegDecoder(), testing::EncodeJpeg(c.expected, c.options), sink);
    ASSERT_TRUE(r.ok) << c.what << ": " << r.reason;
    // JPEG is lossy, so channels may differ by up to 24.
    ExpectPicture(sink, c.expected, 24, c.what);
  }
}

// The DCT is scaled by 1/8, 1/4 or 1/2, taking the smallest scale whose long side still reaches
// `minLongSide`. 800 wide becomes 100, 200 or 400, and 403 high becomes the rounded-up 51, 101 or
// 202. A limit of 101 therefore needs 1/4, while 0 or one above 800 keeps the full size because a
// picture is never enlarged.
TEST(JpegDecoder, ScalesTheDctToKeepTheLongSide) {
  const Bytes jpeg = testing::EncodeJpeg(testing::Solid(800, 403, 30, 140, 220));
  const struct {
    std::uint32_t minLongSide, width, height;
  } cases[] = {{100, 100, 51},  {101, 200, 101}, {200, 200, 101}, {201, 400, 202},
               {401, 800, 403}, {0, 800, 403},   {5000, 800, 403}};
  for (const auto& c : cases) {
    RecordingSink sink;
    ASSERT_TRUE(DecodeWith(JpegDecoder(), jpeg, sink, c.minLongSide).ok) << c.minLongSide;
    EXPECT_EQ(sink.fullWidth, 800u);
    EXPECT_EQ(sink.fullHeight, 403u);
    EXPECT_EQ(sink.rowWidth, c.width) << c.minLongSide;
    EXPECT_EQ(sink.rowCount, c.height) << c.minLongSide;
    // The colour is solid, so the centre pixel of any scale must stay within 3 of it.
    const std::uint8_t* px = sink.At(c.width / 2, c.height / 2);
    EXPECT_NEAR(px[0], 30, 3);
    EXPECT_NEAR(px[1], 140, 3);
    EXPECT_NEAR(px[2], 220, 3);
  }
}

TEST(TiffDecoder, StripsTilesOrientationDepthAndSamples) {
  Picture p = testing::Gradient(37, 29);
  // The alpha is each byte's index, wrapped by the cast, so every pixel has its own translucency.
  for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = static_cast<std::uint8_t>(i);
  Picture opaque = testing::Gradient(37, 29);
  Picture grayAlpha = Gray(p);
  const struct {
    const char* what;
    const Picture* expected;
    testing::TiffOptions options;
  } cases[] = {
      {"strips", &p, {}},
      {"one strip", &p, {false, false, false, false, 29}},
      {"tiles", &p, {true, false, false, false, 4}},
      {"bottom up", &p, {false, true, false, false, 5}},
      {"bottom up tiles", &p, {true, true, false, false, 4}},
      {"16 bit", &p, {false, false, true, false, 3}},
      {"deflate", &p, {false, false, false, true, 7}},
      {"associated alpha", &p, {false, false, false, false, 6, 4, true}},
      {"associated alpha tiles", &p, {true, false, false, false, 6, 4, true}},
      {"rgb", &opaque, {false, false, false, true, 5, 3}},
      {"gray", nullptr, {false, false, false, false, 5, 1}},
      {"gray alpha", &grayAlpha, {false, false, false, false, 5, 2}},
      {"gray alpha 16 bit", &grayAlpha, {false, false, true, false, 5, 2}},
      {"rgb 16 bit", &opaque, {false, false, true, false, 5, 3}},
      {"gray 16 bit", nullptr, {false, false, true, false, 5, 1}},
      {"associated alpha 16 bit", &p, {false, false, true, false, 6, 4, true}},
  };
  const Picture gray = Gray(opaque);
  for (const auto& c : cases) {
    // A null expected picture stands for the opaque gradient in gray, built once outside the
    // table.
    const Picture& expected = c.expected ? *c.expected : gray;
    RecordingSink sink;
    const DecodeResult r =
        DecodeWith(TiffDecoder(), testing::EncodeTiff(expected, c.options), sink);
    ASSERT_TRUE(r.ok) << c.what << ": " << r.reason;
    // Rows come as stored; a bottom-up file tells the sink to turn them (orientation 4).
    Picture stored = expected;
    // The decoder hands rows over in the order they are stored, so a bottom-up file's expected
    // rows are flipped to match.
    if (c.options.bottomUp) {
      for (std::uint32_t y = 0; y < stored.height; ++y) {
        std::copy_n(expected.At(0, stored.height - 1 - y), std::size_t{stored.width} * 4,
                    stored.rgba.begin() + static_cast<long>(std::size_t{y} * stored.width * 4));
      }
    }
    // Orientation 4 is the EXIF mirror from top to bottom, and 1 is upright. It is told to the
    // sink before Begin.
    EXPECT_EQ(sink.orientation, c.options.bottomUp ? 4 : 1) << c.what;
    // Premultiplied data keeps less of faint pixels' colour than 8 bits can show.
    ExpectPicture(sink, stored, c.options.associated ? 2 : 1, c.what, true);
  }
}

TEST(GifDecoder, PaletteInterlaceAndTransparency) {
  const Picture p = testing::Gradient(16, 16);
  Picture transparent = p;
  // Each case encodes the same `p`. Only the expected picture changes: with colour 0 transparent,
  // the first pixel should decode as all zeros.
  std::memset(transparent.rgba.data(), 0, 4);  // colour 0 is the first pixel's
  const struct {
    const char* what;
    Picture expected;
    testing::GifOptions options;
  } cases[] = {
      {"plain", p, {}},
      {"interlaced", p, {true, -1}},
      {"transparent", transparent, {false, 0}},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    const DecodeResult r = DecodeWith(GifDecoder(), testing::EncodeGif(p, c.options), sink);
    ASSERT_TRUE(r.ok) << c.what << ": " << r.reason;
    ExpectPicture(sink, c.expected, 0, c.what);
  }
}

// --- Malformed data ---------------------------------------------------------------------------

TEST(MalformedData, EveryDecoderFailsCleanly) {
  // Every malformed sample is given to every decoder, whatever family it was made for.
  const Decoder decoders[] = {JpegDecoder(), PngDecoder(), TiffDecoder(), GifDecoder()};
  for (const testing::Malformed& m : testing::MalformedSet()) {
    for (const Decoder& d : decoders) {
      RecordingSink sink;
      // A limit of 700 asks for a reduced decode, so the reduction paths also meet the bad data.
      const DecodeResult r = DecodeWith(d, m.bytes, sink, 700);
      EXPECT_FALSE(r.ok) << m.family << " " << m.what << " accepted by " << d.name;
      if (!r.ok) {
        // Every failure has to carry a reason the user can read.
        EXPECT_NE(r.reason, "") << m.family << " " << m.what << " by " << d.name;
      }
      // PNG and TIFF see from the header and the file's size that the data cannot be there,
      // and refuse before the sink allocates anything.
      if (m.what == "huge_claimed_size" && m.family == d.name &&
          (m.family == "png" || m.family == "tiff")) {
        // A row width still at 0 means Begin was never called.
        EXPECT_EQ(sink.rowWidth, 0u) << m.family << " called Begin";
      }
    }
    // The whole kit: no decoder takes it, and a picture loaded before stays.
    CxImage image;
    // A good 3 × 2 picture is loaded first so the checks below can see that a failed load leaves
    // it untouched.
    ASSERT_TRUE(image.LoadFromMemory(testing::EncodePng(testing::Solid(3, 2, 1, 2, 3)), kTypePng));
    EXPECT_FALSE(image.LoadFromMemory(m.bytes, kTypeJpeg)) << m.family << " " << m.what;
    EXPECT_EQ(image.PixelWidth(), 3u) << m.family << " " << m.what;
    EXPECT_TRUE(image.IsValid());
    // A failed load leaves a non-empty error text, while the earlier picture stays valid.
    EXPECT_STRNE(image.LastError(), "");
  }
}

}  // namespace
}  // namespace quenmoor::imaging
