// The preview in the colours the file means: every carrier of a profile or a description is
// compared with lcms2's own transform of the same stored pixels.
#include "platform/imaging/colour.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/probe.h"
#include "platform/imaging/shrink_sink.h"
#include "platform/imaging/ximage.h"
#include "tests/imaging/encode.h"
#include "tests/imaging_formats/j2k_writer.h"

namespace quenmoor::imaging {
namespace {

using testing::Bytes;
using testing::Picture;

struct ProfileClose {
  // lcms2 profile handles are untyped pointers, so Profile owns a void pointer and this deleter
  // closes it.
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

// D65 as xyY, with luminance 1. It is the white point of every matrix profile here unless one is
// passed.
constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};

// The first call, with a null buffer, only reports the size. The second fills a buffer of exactly
// that size.
Bytes Save(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  return bytes;
}

cmsToneCurve* SrgbCurve() {
  const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  // Parametric type 4 is Y = (a X + b)^g for X at or above d, and Y = c X below d. Here g is 2.4,
  // a is 1/1.055, b is 0.055/1.055, c is 1/12.92 and d is 0.04045.
  return cmsBuildParametricToneCurve(nullptr, 4, p);
}

// An RGB matrix profile named `name`; the curve is taken over.
Profile MatrixProfile(cmsCIExyYTRIPLE primaries, cmsToneCurve* curve, const char* name,
                      cmsCIExyY white = kD65) {
  // The same curve serves all three channels.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", name);
  // The description tag is the name the kit reports as the colour profile, and the tests compare
  // it.
  cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  return profile;
}

// Red's primary where sRGB has green, green's where it has blue, blue's where it has red: a
// picture shown without its profile has every hue turned by a third of the wheel.
constexpr cmsCIExyYTRIPLE kRotated{{0.30, 0.60, 1}, {0.15, 0.06, 1}, {0.64, 0.33, 1}};
constexpr cmsCIExyYTRIPLE kDisplayP3{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
constexpr cmsCIExyYTRIPLE kBt2020{{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}};
constexpr cmsCIExyYTRIPLE kBt709{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
constexpr cmsCIExyYTRIPLE kAdobe{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};

Profile Rotated() {
  // Each call builds a new profile that the caller owns.
  return MatrixProfile(kRotated, SrgbCurve(), "Rotated hue");
}

// A hue wheel: hue by angle, saturation by distance from the centre, full value.
Picture Wheel(std::uint32_t side, std::uint8_t alpha = 255) {
  Picture p;
  p.width = p.height = side;
  p.rgba.resize(std::size_t{side} * side * 4);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const double dx = x - side / 2.0, dy = y - side / 2.0;
      // atan2 returns a value in (-pi, pi]; shifted by pi and scaled, it gives six sectors in (0,
      // 6]. A pixel left of the centre on the middle row has dy 0, so atan2 is pi and hue is 6.
      const double hue = (std::atan2(dy, dx) + M_PI) / (2 * M_PI) * 6;
      const double sat = std::min(1.0, std::hypot(dx, dy) / (side / 2.0));
      const double f = hue - std::floor(hue);
      const double v[6][3] = {{1, f, 0},     {1 - f, 1, 0}, {0, 1, f},
                              {0, 1 - f, 1}, {f, 0, 1},     {1, 0, 1 - f}};
      // % 6 folds hue 6 back into sector 0, so at full saturation that pixel is pure red (255, 0,
      // 0).
      const int sector = static_cast<int>(hue) % 6;
      std::uint8_t* px = p.rgba.data() + (std::size_t{y} * side + x) * 4;
      for (int c = 0; c < 3; ++c)
        px[c] = static_cast<std::uint8_t>(std::lround(255 * (1 - sat + sat * v[sector][c])));
      px[3] = alpha;
    }
  }
  return p;
}

// The store as straight RGBA.
Picture Straight(const PixelStore& store) {
  Picture p;
  p.width = store.Width();
  p.height = store.Height();
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      // Store values are ARGB with the colour premultiplied by alpha.
      const std::uint32_t v = store.At(x, y), a = v >> 24;
      for (int shift : {16, 8, 0}) {
        const std::uint32_t c = v >> shift & 0xFF;
        // Each channel is divided back by alpha with rounding. For a = 128 and c = 64, (16320 +
        // 64) / 128 = 128. Values are capped at 255, and a = 0 gives black.
        p.rgba.push_back(
            static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a)));
      }
      p.rgba.push_back(static_cast<std::uint8_t>(a));
    }
  }
  return p;
}

// The pixels as the decoder stores them, before the kit converts anything.
Picture Stored(const Bytes& bytes, std::uint32_t type) {
  // The first decoder of the given type decodes straight into a ShrinkSink, so no colour
  // conversion is applied. An empty Picture means decoding failed.
  for (const Decoder& d : AllDecoders()) {
    if (d.type != type) continue;
    MemoryByteSource source(bytes);
    ShrinkSink sink(0);
    if (!d.Decode(source, sink, {}).ok || !sink.Finish()) return {};
    return Straight(sink.TakeStore());
  }
  return {};
}

// lcms2's transform of `p` from `from` to `to` (sRGB when null).
Picture Reference(const Picture& p, cmsHPROFILE from, cmsHPROFILE to = nullptr) {
  Profile srgb(cmsCreate_sRGBProfile());
  // With cmsFLAGS_COPY_ALPHA, alpha passes through unchanged while the colour is converted.
  cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGBA_8, to != nullptr ? to : srgb.get(),
                                       TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
  // out starts as a copy of p so that it already has the right size and dimensions for the
  // transform to write into.
  Picture out = p;
  if (t == nullptr) return {};
  cmsDoTransform(t, p.rgba.data(), out.rgba.data(), p.width * p.height);
  cmsDeleteTransform(t);
  return out;
}

// most is the largest difference of any colour channel. mean is the average over every channel
// compared.
struct Difference {
  int most = 0;
  double mean = 0;
};

// Over the colour channels of pixels that are not transparent.
Difference Compare(const Picture& a, const Picture& b) {
  Difference d;
  // 999 makes any tolerance check fail when a picture is empty or the sizes differ.
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) return {999, 999};
  std::size_t count = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
    // Transparency is judged from a alone.
    if (a.rgba[i + 3] == 0) continue;
    for (int c = 0; c < 3; ++c) {
      const int diff = std::abs(a.rgba[i + c] - b.rgba[i + c]);
      d.most = std::max(d.most, diff);
      d.mean += diff;
      ++count;
    }
  }
  d.mean /= static_cast<double>(count);
  return d;
}

Picture Preview(const Bytes& bytes, std::uint32_t type, std::string* name = nullptr,
                int* bits = nullptr) {
  // Loading through CxImage applies every colour conversion the kit makes. name and bits receive
  // what it reports, when given.
  CxImage image;
  if (!image.LoadFromMemory(bytes, type)) return {};
  if (name != nullptr) *name = image.ColourProfile();
  if (bits != nullptr) *bits = image.BitDepth();
  return Straight(image.Store());
}

// A profile over 64 KiB, so that JPEG splits it over several APP2 segments: the rotated
// primaries with finely tabulated curves.
Bytes LargeRotatedProfile() {
  cmsToneCurve* srgb = SrgbCurve();
  cmsToneCurve* curves[3];
  for (int c = 0; c < 3; ++c) {
    // Tables of different lengths, so that lcms2 writes each apart.
    std::vector<cmsUInt16Number> table(30000 + c);
    // Each entry samples the sRGB curve at evenly spaced inputs, so the first entry is at 0 and
    // the last at 65535.
    for (std::size_t i = 0; i < table.size(); ++i) {
      table[i] =
          cmsEvalToneCurve16(srgb, static_cast<cmsUInt16Number>(i * 65535 / (table.size() - 1)));
    }
    // Two bytes per entry make about 60 KB per curve, roughly 180 KB for all three.
    curves[c] = cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(table.size()),
                                             table.data());
  }
  cmsFreeToneCurve(srgb);
  Profile profile(cmsCreateRGBProfile(&kD65, &kRotated, curves));
  // The tabulated curves are freed once the profile has been created from them.
  for (cmsToneCurve* curve : curves) cmsFreeToneCurve(curve);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", "Rotated hue, large");
  cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  return Save(profile.get());
}

testing::ColourChunks Chunks(Bytes icc, Bytes cicp = {}, bool srgb = false, double gamma = 0,
                             std::vector<double> chromaticity = {}) {
  // Fields are set as passed: the ICC bytes, the cICP bytes, the sRGB flag, the gamma and the
  // chromaticities.
  testing::ColourChunks c;
  c.icc = std::move(icc);
  c.cicp = std::move(cicp);
  c.srgb = srgb;
  c.gamma = gamma;
  c.chromaticity = std::move(chromaticity);
  return c;
}

std::uint32_t Be32(const std::uint8_t* p) {
  // Big-endian: the first byte is the most significant.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
void PutBe32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A JP2 file whose colr box carries `icc` (method 2). OpenJPEG's encoder writes only enumerated
// colour, so its box is replaced.
Bytes EncodeJp2(const Picture& p, const Bytes& icc) {
  testing::J2kPicture j;
  j.format = OPJ_CODEC_JP2;
  j.width = p.width;
  j.height = p.height;
  // Returns channel c of pixel (x, y) from p.
  j.sample = [&p](std::uint32_t c, std::uint32_t x, std::uint32_t y) { return p.At(x, y)[c]; };
  const Bytes plain = testing::EncodeJ2k(j);
  Bytes out;
  // Walks the top-level boxes. Each starts with a 4-byte big-endian length that includes its
  // 8-byte length-and-type header.
  for (std::size_t at = 0; at + 8 <= plain.size();) {
    const std::uint32_t length = Be32(&plain[at]);
    // A length below 8 (0 or 1), or one running past the end, yields an empty result, which the
    // test rejects.
    if (length < 8 || at + length > plain.size()) return {};
    // Every box other than jp2h is copied unchanged.
    if (std::memcmp(&plain[at + 4], "jp2h", 4) != 0) {
      out.insert(out.end(), plain.begin() + at, plain.begin() + at + length);
      at += length;
      continue;
    }
    Bytes children;
    // Walks the children of jp2h, copying each one except colr.
    for (std::size_t in = at + 8; in + 8 <= at + length;) {
      const std::uint32_t size = Be32(&plain[in]);
      if (size < 8) return {};
      if (std::memcmp(&plain[in + 4], "colr", 4) == 0) {
        // The new colr box is an 8-byte header, method 2, two zero bytes and the profile, so 11 +
        // size bytes. A 500-byte profile gives 511.
        PutBe32(children, static_cast<std::uint32_t>(11 + icc.size()));
        children.insert(children.end(), {'c', 'o', 'l', 'r', 2, 0, 0});
        children.insert(children.end(), icc.begin(), icc.end());
      } else {
        children.insert(children.end(), plain.begin() + in, plain.begin() + in + size);
      }
      in += size;
    }
    // The jp2h length is written again, because its children changed size.
    PutBe32(out, static_cast<std::uint32_t>(8 + children.size()));
    out.insert(out.end(), {'j', 'p', '2', 'h'});
    out.insert(out.end(), children.begin(), children.end());
    at += length;
  }
  return out;
}

TEST(Colour, EveryCarrierOfAProfileShowsThePictureAsLcmsConvertsIt) {
  const Picture wheel = Wheel(48);
  const Bytes rotated = Save(Rotated().get());
  const Bytes large = LargeRotatedProfile();
  // The profile must be too big for two segments, so the split case really spreads it over three
  // or more.
  ASSERT_GT(large.size(), 2u * 65519);  // three segments at least
  testing::PngOptions png;
  png.colourType = 2;
  testing::TiffOptions tiff;
  tiff.samples = 3;
  const struct {
    const char* carrier;
    Bytes file;
    std::uint32_t type;
    const Bytes& icc;
    const char* name;
  } cases[] = {
      {"PNG iCCP", testing::EncodePng(wheel, png, {}, Chunks(rotated)), kTypePng, rotated,
       "Rotated hue"},
      {"JPEG APP2", testing::EncodeJpeg(wheel, {}, {}, rotated), kTypeJpeg, rotated, "Rotated hue"},
      {"JPEG APP2, split", testing::EncodeJpeg(wheel, {}, {}, large), kTypeJpeg, large,
       "Rotated hue, large"},
      {"TIFF", testing::EncodeTiff(wheel, tiff, 0, rotated), kTypeTiff, rotated, "Rotated hue"},
      {"JPEG 2000 colr", EncodeJp2(wheel, rotated), kTypeJp2, rotated, "Rotated hue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.carrier);
    ASSERT_FALSE(c.file.empty());
    std::string name;
    // shown is what the kit displays. stored is the decoder's pixels before any conversion, used
    // in place of wheel because JPEG's decoded pixels differ from its input.
    const Picture shown = Preview(c.file, c.type, &name);
    const Picture stored = Stored(c.file, c.type);
    Profile profile(
        cmsOpenProfileFromMem(c.icc.data(), static_cast<cmsUInt32Number>(c.icc.size())));
    // Converting stored through the embedded profile must match what is shown to within 2 per
    // channel.
    EXPECT_LE(Compare(shown, Reference(stored, profile.get())).most, 2);
    // Ignoring the profile would show every hue a third of the wheel away.
    EXPECT_GT(Compare(shown, stored).mean, 40);
    // The name comes from the profile's description tag.
    EXPECT_EQ(name, c.name);
  }
}

TEST(Colour, TranslucentPixelsKeepTheirAlphaAndConvertTheirColour) {
  // Every pixel has alpha 128.
  const Picture wheel = Wheel(32, 128);
  const Bytes file = testing::EncodePng(wheel, {}, {}, Chunks(Save(Rotated().get())));
  CxImage image;
  ASSERT_TRUE(image.LoadFromMemory(file, kTypePng));
  // PNG is lossless, so the expected colours are lcms2's conversion of the original wheel.
  const Picture expected = Reference(wheel, Rotated().get());
  int most = 0;
  for (std::uint32_t y = 0; y < wheel.height; ++y) {
    for (std::uint32_t x = 0; x < wheel.width; ++x) {
      const std::uint32_t v = image.Store().At(x, y);
      // Alpha must come through exactly.
      ASSERT_EQ(v >> 24, 128u);
      const std::uint8_t* want = expected.At(x, y);
      const int shifts[3] = {16, 8, 0};
      for (int c = 0; c < 3; ++c) {
        // Premultiplying with rounding: a wanted 255 gives (32640 + 127) / 255 = 128.
        const int premultiplied = (want[c] * 128 + 127) / 255;
        most = std::max(most, std::abs(static_cast<int>(v >> shifts[c] & 0xFF) - premultiplied));
      }
    }
  }
  EXPECT_LE(most, 2);
}

TEST(Colour, DescriptionsWithoutAProfileShowAsTheirProfileWould) {
  const Picture wheel = Wheel(40);
  // The same type-4 curve form as SrgbCurve, with exponent 1/0.45 and the linear part below 0.081.
  const double p709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
  const struct {
    const char* what;
    testing::ColourChunks chunks;
    Profile reference;  // null: the stored values are shown unchanged
    const char* name;
  } cases[] = {
      {"cICP Display P3", Chunks({}, {12, 13, 0, 1}), MatrixProfile(kDisplayP3, SrgbCurve(), "p3"),
       "Display P3"},
      {"cICP BT.2020", Chunks({}, {9, 1, 0, 1}),
       MatrixProfile(kBt2020, cmsBuildParametricToneCurve(nullptr, 4, p709), "2020"), "BT.2020"},
      {"gAMA and cHRM",
       Chunks({}, {}, false, 1 / 1.8, {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}),
       MatrixProfile(kAdobe, cmsBuildGamma(nullptr, 1.8), "adobe-like"),
       "chromaticities, gamma 1.8"},
      {"gAMA alone", Chunks({}, {}, false, 0.45455),
       MatrixProfile(kBt709, cmsBuildGamma(nullptr, 1 / 0.45455), "g22"), "gamma 2.2"},
      {"sRGB chunk beats gAMA", Chunks({}, {}, true, 0.45455), nullptr, "sRGB"},
      {"cICP sRGB", Chunks({}, {1, 13, 0, 1}), nullptr, "sRGB"},
      {"nothing", Chunks({}), nullptr, "sRGB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::PngOptions png;
    png.colourType = 2;
    const Bytes file = testing::EncodePng(wheel, png, {}, c.chunks);
    std::string name;
    const Picture shown = Preview(file, kTypePng, &name);
    EXPECT_EQ(name, c.name);
    // A description with a reference must match lcms2's conversion. Without one, the pixels must
    // be exactly the PNG's.
    if (c.reference) {
      EXPECT_LE(Compare(shown, Reference(wheel, c.reference.get())).most, 2);
    } else {
      EXPECT_EQ(Compare(shown, wheel).most, 0);
    }
  }
}

TEST(Colour, AnSrgbProfileLeavesThePixelsAsStored) {
  const Picture wheel = Wheel(24);
  const Profile srgb(cmsCreate_sRGBProfile());
  // The embedded profile is lcms2's own sRGB. The kit must name it and leave the pixels exactly as
  // decoded.
  const Bytes file = testing::EncodeJpeg(wheel, {}, {}, Save(srgb.get()));
  std::string name;
  const Picture shown = Preview(file, kTypeJpeg, &name);
  EXPECT_EQ(name, "sRGB built-in");
  EXPECT_EQ(Compare(shown, Stored(file, kTypeJpeg)).most, 0);
}

// The signal PQ gives `nits`, by SMPTE ST 2084.
double PqSignal(double nits) {
  // A worked check: at 10000 nits y is 1, and c1 + c2 = 1 + c3 = 19.6875, so the signal is 1.
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  // Luminance is taken as a fraction of 10000 cd/m2.
  const double y = std::pow(nits / 10000, m1);
  return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

TEST(Colour, HdrTransfersShowReferenceWhiteNearWhiteAndRollOffHighlights) {
  // Greys of: black, reference white (203 cd/m2, BT.2408; HLG's 75% signal), the peak.
  const struct {
    const char* what;
    std::uint8_t transfer;
    double white;
    const char* name;
  } cases[] = {{"PQ", 16, PqSignal(203), "BT.2100 PQ"}, {"HLG", 18, 0.75, "BT.2100 HLG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Picture greys;
    greys.width = 4;
    greys.height = 1;
    // The levels are black, reference white as a signal, 240 and the peak. For HLG, 0.75 * 255
    // rounds to 191.
    const int levels[4] = {0, static_cast<int>(std::lround(c.white * 255)), 240, 255};
    for (int v : levels)
      greys.rgba.insert(greys.rgba.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
    testing::PngOptions png;
    png.colourType = 2;
    std::string name;
    const Picture shown = Preview(
        testing::EncodePng(greys, png, {}, Chunks({}, {9, c.transfer, 0, 1})), kTypePng, &name);
    ASSERT_EQ(shown.width, 4u);
    EXPECT_EQ(name, c.name);
    // The greys have equal channels, so checking green alone is enough.
    EXPECT_LE(shown.At(0, 0)[1], 2);
    // Reference white shows as a light grey with room above it for highlights, not as the dark
    // grey its signal is when read as sRGB.
    EXPECT_GE(shown.At(1, 0)[1], 225);
    EXPECT_LE(shown.At(1, 0)[1], 250);
    // 240, above reference white, must still show brighter than it: highlights are rolled off, not
    // clipped to the white level.
    EXPECT_GT(shown.At(2, 0)[1], shown.At(1, 0)[1]);
    EXPECT_GE(shown.At(3, 0)[1], 253);
  }
}

// An EXIF block as a camera set to Adobe RGB writes it: colour space "uncalibrated" and the
// interoperability index "R03".
Bytes AdobeRgbExif() {
  return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
          // IFD0 at 8: the EXIF directory at 26
          1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0,
          // EXIF directory at 26: colour space 0xFFFF, interoperability directory at 56
          2, 0, 0x01, 0xA0, 3, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x05, 0xA0, 4, 0, 1, 0, 0, 0, 56, 0,
          0, 0, 0, 0, 0, 0,
          // interoperability directory at 56: index "R03"
          1, 0, 0x01, 0x00, 2, 0, 4, 0, 0, 0, 'R', '0', '3', 0, 0, 0, 0, 0};
}

TEST(Colour, CameraJpegInAdobeRgbWithoutAProfileShowsAsAdobeRgb) {
  const Picture wheel = Wheel(40);
  // The JPEG carries only the EXIF block, with no ICC profile.
  const Bytes file = testing::EncodeJpeg(wheel, {}, AdobeRgbExif());
  std::string name;
  const Picture shown = Preview(file, kTypeJpeg, &name);
  EXPECT_EQ(name, "Adobe RGB (1998)");
  // The reference uses kAdobe's primaries and a pure gamma curve.
  const Profile adobe = MatrixProfile(kAdobe, cmsBuildGamma(nullptr, 563.0 / 256), "adobe");
  EXPECT_LE(Compare(shown, Reference(Stored(file, kTypeJpeg), adobe.get())).most, 2);
  // Without the EXIF block, the same pixels are sRGB.
  EXPECT_EQ(Preview(testing::EncodeJpeg(wheel), kTypeJpeg, &name).width, 40u);
  EXPECT_EQ(name, "sRGB");
}

// ICC profile bytes: header, tag table, tags in order (each padded to four bytes).
Bytes HandMadeProfile(const char* space, std::vector<std::pair<std::string, Bytes>> tags) {
  // The 128-byte header is zero apart from the version byte at 8, the class at 12, the colour
  // space at 16, the connection space at 20 and the signature at 36.
  Bytes p(128, 0);
  std::memcpy(&p[12], "mntr", 4);
  std::memcpy(&p[16], space, 4);
  std::memcpy(&p[20], "XYZ ", 4);
  std::memcpy(&p[36], "acsp", 4);
  p[8] = 2;
  const auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // The tag table holds a count at 128, followed by one 12-byte entry per tag: signature, offset,
  // size.
  p.resize(132 + tags.size() * 12, 0);
  put32(p, 128, static_cast<std::uint32_t>(tags.size()));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const std::size_t entry = 132 + i * 12;
    std::memcpy(&p[entry], tags[i].first.data(), 4);
    // The offset is the profile's current end, which is where this tag's data is appended.
    put32(p, entry + 4, static_cast<std::uint32_t>(p.size()));
    put32(p, entry + 8, static_cast<std::uint32_t>(tags[i].second.size()));
    p.insert(p.end(), tags[i].second.begin(), tags[i].second.end());
    // Pads to a four-byte boundary. A first tag of 12 bytes sits at 144 and ends at 156, with no
    // padding needed.
    p.resize((p.size() + 3) & ~std::size_t{3}, 0);
  }
  // The total size goes at offset 0, big-endian like the other fields.
  put32(p, 0, static_cast<std::uint32_t>(p.size()));
  return p;
}

// A lut16 tag whose grid claims `points` per input over `in` inputs, in `bytes` bytes.
Bytes Lut16(std::uint8_t in, std::uint8_t points, std::size_t bytes) {
  // The tag is zero-filled to exactly `bytes`, far smaller than the grid it claims.
  Bytes tag(bytes, 0);
  std::memcpy(tag.data(), "mft2", 4);
  // Byte 8 is the input count, byte 9 the output count (3), and byte 10 the grid points per input.
  tag[8] = in, tag[9] = 3, tag[10] = points;
  tag[49] = 2, tag[51] = 2;  // two-entry curves
  return tag;
}

TEST(Colour, BrokenProfilesAreRefusedBeforeLcmsReadsThemAndThePictureShowsAsSrgb) {
  const Bytes good = Save(Rotated().get());
  // Only the first 200 bytes are kept, while the header still states the full size.
  Bytes truncated(good.begin(), good.begin() + 200);
  Bytes manyTags = good;
  // The tag count becomes 0x0FFFFFFF, a table far larger than the profile.
  manyTags[128] = 0x0F, manyTags[129] = 0xFF, manyTags[130] = 0xFF, manyTags[131] = 0xFF;
  Bytes tagOutside = good;
  tagOutside[132 + 4] = 0x7F;  // the first tag's offset far past the end
  // 255^3 nodes with 3 outputs each are claimed in only 4096 bytes.
  const Bytes hugeGrid = HandMadeProfile("RGB ", {{"A2B0", Lut16(3, 255, 4096)}});
  const Bytes hugeCurve =
      HandMadeProfile("RGB ", {{"rTRC", {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}}});
  const struct {
    const char* what;
    const Bytes& icc;
  } cases[] = {{"truncated", truncated},
               {"huge tag count", manyTags},
               {"tag outside", tagOutside},
               {"huge lookup grid", hugeGrid},
               {"huge curve", hugeCurve}};
  // The intact profile must pass with an empty reason, so that each refusal below is due to its
  // one change.
  EXPECT_EQ(CheckIccProfile(good), "");
  const Picture wheel = Wheel(24);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(CheckIccProfile(c.icc), "");
    // Each refused profile is embedded in a JPEG. The picture must still load, be named sRGB and
    // show exactly as decoded.
    const Bytes file = testing::EncodeJpeg(wheel, {}, {}, c.icc);
    std::string name;
    const Picture shown = Preview(file, kTypeJpeg, &name);
    ASSERT_EQ(shown.width, 24u);
    EXPECT_EQ(name, "sRGB");
    EXPECT_EQ(Compare(shown, Stored(file, kTypeJpeg)).most, 0);
  }
}

TEST(Colour, CmykTiffWhoseProfileClaimsAHugeTableUsesThePlainConversion) {
  // 82 points on each of four inputs would be 82^4 * 3 samples, 264 MiB at two bytes each, in a
  // profile of 25 KB.
  Bytes profile = HandMadeProfile("CMYK", {{"A2B0", Lut16(4, 82, 25000)}});
  // The class is changed to printer and the connection space to Lab, matching a CMYK output
  // profile.
  std::memcpy(&profile[12], "prtr", 4);
  std::memcpy(&profile[20], "Lab ", 4);
  // The reason must name the grid, so the refusal comes from the grid size.
  EXPECT_NE(CheckIccProfile(profile).find("grid"), std::string::npos);
  const Bytes file = testing::WriteTiff([&](tiff* tif) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()),
                 profile.data());
    std::uint8_t rows[2][32] = {};
    // Byte 0 of each pixel is cyan and byte 3 is black. Row 0 is full cyan, row 1 full black.
    for (int x = 0; x < 8; ++x) rows[0][x * 4] = 255, rows[1][x * 4 + 3] = 255;  // cyan; black
    TIFFWriteScanline(tif, rows[0], 0, 0);
    TIFFWriteScanline(tif, rows[1], 1, 0);
  });
  CxImage image;
  ASSERT_TRUE(image.LoadFromMemory(file, kTypeTiff)) << image.LastError();
  // The plain inverse makes full cyan red 0, green 255, blue 255, opaque. Full black is all
  // channels 0.
  EXPECT_EQ(image.Store().At(0, 0), 0xFF00FFFFu);  // plain cyan
  EXPECT_EQ(image.Store().At(0, 1), 0xFF000000u);
  EXPECT_EQ(image.BitDepth(), 8);
}

// The header step (--fast) names what the full load names: for JPEG 2000 too, whose library hands
// its profile over only with the decoded picture.
TEST(Colour, TheProbeNamesTheColourAndTheBitDepthFromTheHeader) {
  const Picture wheel = Wheel(16);
  testing::PngOptions deep;
  deep.colourType = 2;
  deep.bitDepth = 16;
  testing::PngOptions rgb;
  rgb.colourType = 2;
  const struct {
    Bytes file;
    const char* name;
    int bits;
  } cases[] = {
      {testing::EncodePng(wheel, deep, {}, Chunks(Save(Rotated().get()))), "Rotated hue", 16},
      {testing::EncodePng(wheel, rgb, {}, Chunks({}, {9, 16, 0, 1})), "BT.2100 PQ", 8},
      {testing::EncodeJpeg(wheel), "sRGB", 8},
      {EncodeJp2(wheel, Save(Rotated().get())), "Rotated hue", 8}};
  for (const auto& c : cases) {
    MemoryByteSource source(c.file);
    // kTypeUnknown makes the probe detect the format from the bytes.
    const ProbeResult probe = ProbeSource(source, kTypeUnknown);
    ASSERT_TRUE(probe.ok) << probe.reason;
    EXPECT_EQ(probe.colourProfile, c.name);
    EXPECT_EQ(probe.bitDepth, c.bits);
    std::string name;
    int bits = 0;
    // The full load also detects the type itself, and must name the same colour and bit depth as
    // the probe.
    Preview(c.file, kTypeUnknown, &name, &bits);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(bits, c.bits);
  }
}

// A file in a folder of its own, removed with it.
class TemporaryFile {
 public:
  TemporaryFile(const char* name, const Bytes& bytes) {
    char dir[] = "/tmp/quenmoor-colour-XXXXXX";
    // If mkdtemp fails, dir_ stays empty.
    if (mkdtemp(dir) != nullptr) dir_ = dir;
    path_ = dir_ + "/" + name;
    testing::WriteFile(path_, bytes);
  }
  ~TemporaryFile() {
    // The file goes first, because remove only deletes a folder once it is empty.
    std::remove(path_.c_str());
    std::remove(dir_.c_str());
  }
  // Widened char by char, for the wide-path loaders.
  std::wstring Path() const { return std::wstring(path_.begin(), path_.end()); }

 private:
  std::string dir_, path_;
};

// The display's profile for one test; sRGB again after it.
struct DisplayProfileSet {
  // why holds SetDisplayProfile's reason, which is empty when the profile is accepted.
  explicit DisplayProfileSet(const Bytes& icc) : why(SetDisplayProfile(icc)) {}
  // Empty bytes put the display back to sRGB, so later tests see no display profile.
  ~DisplayProfileSet() { SetDisplayProfile({}); }
  std::string why;
};

TEST(Colour, AFilesPreviewIsShownInTheDisplaysColoursArtworkStaysInSrgb) {
  const Picture wheel = Wheel(40);
  testing::PngOptions png;
  png.colourType = 2;
  // The display is given the rotated profile, on which sRGB's red shows as blue.
  const Profile screen = Rotated();
  const Bytes screenIcc = Save(screen.get());
  const Profile p3 = MatrixProfile(kDisplayP3, SrgbCurve(), "p3");
  const Profile srgb(cmsCreate_sRGBProfile());
  const struct {
    const char* what;
    Bytes file;
    cmsHPROFILE from;  // null: the stored values are shown unchanged
  } cases[] = {
      {"nothing stated", testing::EncodePng(wheel, png), srgb.get()},
      {"cICP Display P3", testing::EncodePng(wheel, png, {}, Chunks({}, {12, 13, 0, 1})), p3.get()},
      {"made for this display", testing::EncodePng(wheel, png, {}, Chunks(screenIcc)), nullptr},
  };
  // The display profile is set once for all cases and restored when display goes out of scope.
  const DisplayProfileSet display(screenIcc);
  ASSERT_EQ(display.why, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TemporaryFile file("wheel.png", c.file);
    CxImage image;
    // A file loaded by path is a preview, converted into the display's colours.
    ASSERT_TRUE(image.LoadFromFile(file.Path().c_str(), kTypePng)) << image.LastError();
    const Picture shown = Straight(image.Store());
    if (c.from != nullptr) {
      // The file's own colours, converted into the screen's, must match within 2.
      EXPECT_LE(Compare(shown, Reference(wheel, c.from, screen.get())).most, 2);
      // On this display sRGB's red is its blue: shown unconverted, every hue is a third off.
      EXPECT_GT(Compare(shown, Reference(wheel, c.from)).mean, 40);
    } else {
      // The file's profile is the display's own, so the pixels stay as stored.
      EXPECT_EQ(Compare(shown, wheel).most, 0);
    }
    // The same bytes from memory are the program's own artwork, drawn in sRGB as the window is.
    EXPECT_LE(Compare(Preview(c.file, kTypePng),
                      Reference(wheel, c.from != nullptr ? c.from : screen.get()))
                  .most,
              2);
  }
}

TEST(Colour, ARefusedDisplayProfileMeansSrgb) {
  const Bytes good = Save(Rotated().get());
  // Only the first 200 bytes are kept, so the header's stated size no longer matches.
  Bytes truncated(good.begin(), good.begin() + 200);
  Bytes printer = good;
  // The class field becomes printer, so the profile is no longer a display profile.
  std::memcpy(&printer[12], "prtr", 4);
  const Profile srgb(cmsCreate_sRGBProfile());
  const struct {
    const char* what;
    Bytes icc;
    const char* why;  // part of the reason, empty when taken as sRGB without one
  } cases[] = {{"truncated", truncated, "size does not match"},
               {"a printer's", printer, "RGB display"},
               {"sRGB itself", Save(srgb.get()), ""}};
  const Bytes jpeg = testing::EncodeJpeg(Wheel(24));
  const TemporaryFile file("wheel.jpg", jpeg);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DisplayProfileSet display(c.icc);
    // find("") matches at 0, so for sRGB itself only the next check has any effect.
    EXPECT_NE(display.why.find(c.why), std::string::npos) << display.why;
    // A reason must be present exactly when one is expected.
    EXPECT_EQ(c.why[0] == '\0', display.why.empty());
    // In every case no display profile remains set; sRGB itself counts as none.
    EXPECT_FALSE(DisplayProfile());
    CxImage image;
    ASSERT_TRUE(image.LoadFromFile(file.Path().c_str(), kTypeJpeg)) << image.LastError();
    // With no display profile, loading by path must leave the decoded pixels unchanged.
    EXPECT_EQ(Compare(Straight(image.Store()), Stored(jpeg, kTypeJpeg)).most, 0);
  }
}

}  // namespace
}  // namespace quenmoor::imaging
