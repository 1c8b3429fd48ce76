// The colour module (quenmoor-colour.so): converts a finished store to sRGB or to the display's
// profile with lcms2. It lives apart from the kit so that only a process that shows a picture
// with stated colours maps lcms2. Conversions are prepared once per source and destination and
// kept, so a preview pays only for its pixels.
#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "platform/imaging/colour.h"
#include "platform/owners/lcms_owners.h"

namespace quenmoor::imaging {

namespace {

// lcms2's first message while a conversion is prepared: its context hands them here, never to
// stderr. Per thread, so that a message lands with the conversion that caused it.
thread_local std::string tFirstError;

void OnError(cmsContext, cmsUInt32Number, const char* text) {
  if (tFirstError.empty()) tFirstError = text != nullptr ? text : "";
}

using Profile = LcmsProfile;
using Transform = LcmsTransform;
using Curve = LcmsCurve;

// The store's words as bytes: B, G, R, A on a little-endian machine.
constexpr cmsUInt32Number kStoreFormat =
    std::endian::native == std::endian::little ? TYPE_BGRA_8 : TYPE_ARGB_8;
constexpr int kAlphaByte = std::endian::native == std::endian::little ? 3 : 0;

// SDR white for PQ and HLG light: BT.2408's reference white.
constexpr double kReferenceWhiteNits = 203;
// Light up to this share of SDR white passes unchanged; above it, it rolls off towards white.
constexpr double kKnee = 0.8;

// Compresses light `x` (1 = SDR white) that reaches `peak` at most into 0 to 1: unchanged up to
// the knee, then a curve with the same slope there that reaches white exactly at the peak.
double RollOff(double x, double peak) {
  if (x <= kKnee) return x;
  const double t = (x - kKnee) / (1 - kKnee);
  const double top = (peak - kKnee) / (1 - kKnee);
  return std::min(1.0, kKnee + (1 - kKnee) * t * (1 + t / (top * top)) / (1 + t));
}

// SMPTE ST 2084: the signal's light in cd/m2.
double PqNits(double signal) {
  constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  const double e = std::pow(signal, 1 / m2);
  return 10000 * std::pow(std::max(e - c1, 0.0) / (c2 - c3 * e), 1 / m1);
}

// ARIB STD-B67: the scene light (0 to 1) of a signal, then a 1000 cd/m2 display's light with the
// system gamma of 1.2 applied to each channel.
double HlgNits(double signal) {
  constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
  const double scene = signal <= 0.5 ? signal * signal / 3 : (std::exp((signal - c) / a) + b) / 12;
  return 1000 * std::pow(scene, 1.2);
}

// PQ and HLG as curves to SDR: light relative to reference white, rolled off to the peak.
Curve HdrCurve(cmsContext context, bool pq) {
  constexpr int kPoints = 4096;
  std::vector<cmsUInt16Number> table(kPoints);
  const double peak = (pq ? 10000 : 1000) / kReferenceWhiteNits;
  for (int i = 0; i < kPoints; ++i) {
    const double signal = static_cast<double>(i) / (kPoints - 1);
    const double nits = pq ? PqNits(signal) : HlgNits(signal);
    table[i] = static_cast<cmsUInt16Number>(
        std::lround(RollOff(nits / kReferenceWhiteNits, peak) * 65535));
  }
  return Curve(cmsBuildTabulatedToneCurve16(context, kPoints, table.data()));
}

Curve TransferCurve(cmsContext context, std::uint8_t transfer) {
  switch (transfer) {
    case 1:
    case 6:
    case 14:
    case 15: {  // BT.709's camera curve, undone
      const double p[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
      return Curve(cmsBuildParametricToneCurve(context, 4, p));
    }
    case 4:
      return Curve(cmsBuildGamma(context, 2.2));
    case 5:
      return Curve(cmsBuildGamma(context, 2.8));
    case 8:
      return Curve(cmsBuildGamma(context, 1.0));
    case 16:
      return HdrCurve(context, true);
    case 18:
      return HdrCurve(context, false);
    default: {  // sRGB
      const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      return Curve(cmsBuildParametricToneCurve(context, 4, p));
    }
  }
}

struct Primaries {
  cmsCIExyY white;
  cmsCIExyYTRIPLE rgb;
};

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kIlluminantC{0.310, 0.316, 1.0};

bool PrimariesOf(std::uint8_t code, Primaries& out) {
  const auto set = [&out](cmsCIExyY white, double rx, double ry, double gx, double gy, double bx,
                          double by) {
    out.white = white;
    out.rgb = {{rx, ry, 1.0}, {gx, gy, 1.0}, {bx, by, 1.0}};
    return true;
  };
  switch (code) {
    case 0:
    case 1:
    case 2:
      return set(kD65, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06);
    case 4:
      return set(kIlluminantC, 0.67, 0.33, 0.21, 0.71, 0.14, 0.08);
    case 5:
      return set(kD65, 0.64, 0.33, 0.29, 0.60, 0.15, 0.06);
    case 6:
    case 7:
      return set(kD65, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070);
    case 8:
      return set(kIlluminantC, 0.681, 0.319, 0.243, 0.692, 0.145, 0.049);
    case 9:
      return set(kD65, 0.708, 0.292, 0.170, 0.797, 0.131, 0.046);
    case 11:
      return set({0.314, 0.351, 1.0}, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060);
    case 12:
      return set(kD65, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060);
    case 22:
      return set(kD65, 0.630, 0.340, 0.295, 0.605, 0.155, 0.077);
    default:
      return false;
  }
}

bool Chromaticity(const double (&xy)[2]) {
  return xy[0] > 0 && xy[0] < 1 && xy[1] > 0 && xy[1] < 1 && xy[0] + xy[1] <= 1;
}

Profile MatrixProfile(cmsContext context, const Primaries& primaries, cmsToneCurve* curve) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  return Profile(cmsCreateRGBProfileTHR(context, &primaries.white, &primaries.rgb, curves));
}

// The profile the file's pixels are in (sRGB's when `srgb`); null with `why` set when there is
// none to use.
Profile SourceProfile(cmsContext context, const ColourInfo& c, bool srgb, std::string& why) {
  if (srgb) return Profile(cmsCreate_sRGBProfileTHR(context));
  if (!c.icc.empty()) {
    return Profile(cmsOpenProfileFromMemTHR(context, c.icc.data(),
                                            static_cast<cmsUInt32Number>(c.icc.size())));
  }
  Primaries primaries{};
  if (c.primaries != 0 || c.transfer != 0) {
    if (!PrimariesOf(c.primaries, primaries)) {
      why = "the colour primaries " + std::to_string(c.primaries) + " are not supported";
      return {};
    }
    const Curve curve = TransferCurve(context, c.transfer);
    return curve ? MatrixProfile(context, primaries, curve.get()) : Profile();
  }
  // PNG's gAMA and cHRM; without cHRM the primaries are BT.709's (sRGB's).
  PrimariesOf(1, primaries);
  if (c.hasChromaticities && Chromaticity(c.white) && Chromaticity(c.red) &&
      Chromaticity(c.green) && Chromaticity(c.blue)) {
    primaries.white = {c.white[0], c.white[1], 1.0};
    primaries.rgb = {
        {c.red[0], c.red[1], 1.0}, {c.green[0], c.green[1], 1.0}, {c.blue[0], c.blue[1], 1.0}};
  }
  const Curve curve(c.gamma >= 0.1 && c.gamma <= 10 ? cmsBuildGamma(context, 1 / c.gamma)
                                                    : TransferCurve(context, 13).release());
  return curve ? MatrixProfile(context, primaries, curve.get()) : Profile();
}

std::uint8_t Unpremultiply(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
}
std::uint8_t Premultiply(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::uint8_t>((c * a + 127) / 255);
}

// Steps of linear light the output curves are tabulated at (lcms2's own 8-bit matrix-shaper
// optimisation uses as many).
constexpr int kLinearSteps = 16384;

// Where the pixels go: sRGB or the display's profile. A matrix-shaper destination also keeps
// the way back from the connection space to its 8-bit values, for the quick conversion.
struct Destination {
  Profile profile;
  bool shaper = false;
  double fromXyz[3][3] = {};
  // 8-bit value per step of linear light, per channel; channels with the same curve share one
  // table, so that the tables stay in the processor's first cache.
  std::vector<std::uint8_t> tables[3];
  const std::uint8_t* curves[3] = {};
};

// One prepared conversion from a source to a destination. Matrix-shaper pairs, nearly every
// photo, go through tables and one matrix; grey profiles through one table; the rest through
// lcms2's transform (made without its one-pixel cache, so threads may share it).
struct Converter {
  enum class Kind { kMatrix, kGrey, kTransform } kind = Kind::kTransform;
  std::shared_ptr<const Destination> destination;
  float linear[3][256] = {};
  float matrix[3][3] = {};
  std::uint8_t grey[256][3] = {};
  Transform transform;
};

// A matrix-shaper profile's colorants (the columns of its matrix to the connection space) and
// curves; false when it lacks either.
bool ReadShaper(cmsHPROFILE profile, double (&matrix)[3][3], const cmsToneCurve* (&curves)[3]) {
  static constexpr cmsTagSignature kColorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                                    cmsSigBlueColorantTag};
  static constexpr cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                                 cmsSigBlueTRCTag};
  for (int i = 0; i < 3; ++i) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, kColorants[i]));
    curves[i] = static_cast<const cmsToneCurve*>(cmsReadTag(profile, kCurves[i]));
    if (xyz == nullptr || curves[i] == nullptr) return false;
    matrix[0][i] = xyz->X;
    matrix[1][i] = xyz->Y;
    matrix[2][i] = xyz->Z;
  }
  return true;
}

bool Invert(const double (&m)[3][3], double (&out)[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::abs(det) > 1e-9)) return false;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  }
  return true;
}

float Level(const cmsToneCurve* curve, float v) {
  return std::clamp(cmsEvalToneCurveFloat(curve, v), 0.0f, 1.0f);
}

// The destination's way back from linear light, when it is a matrix-shaper.
void PrepareShaper(Destination& d) {
  double matrix[3][3];
  const cmsToneCurve* curves[3];
  if (!ReadShaper(d.profile.get(), matrix, curves) || !Invert(matrix, d.fromXyz)) return;
  for (int k = 0; k < 3; ++k) {
    const Curve back(cmsReverseToneCurve(curves[k]));
    if (!back) return;
    std::vector<std::uint8_t>& table = d.tables[k];
    table.resize(kLinearSteps + 1);
    for (int i = 0; i <= kLinearSteps; ++i) {
      const float v = Level(back.get(), static_cast<float>(i) / kLinearSteps);
      table[i] = static_cast<std::uint8_t>(std::lround(v * 255));
    }
    d.curves[k] = table.data();
    for (int same = 0; same < k; ++same) {
      if (d.tables[same] == table) {
        d.curves[k] = d.curves[same];
        table.clear();
        break;
      }
    }
  }
  d.shaper = true;
}

// Through the tables and the matrix; transparent pixels stay as they are.
void ConvertMatrix(const Converter& c, std::uint32_t* pixels, std::size_t count) {
  const std::uint8_t* const c0 = c.destination->curves[0];
  const std::uint8_t* const c1 = c.destination->curves[1];
  const std::uint8_t* const c2 = c.destination->curves[2];
  const float* const l0 = c.linear[0];
  const float* const l1 = c.linear[1];
  const float* const l2 = c.linear[2];
  const float m00 = c.matrix[0][0], m01 = c.matrix[0][1], m02 = c.matrix[0][2];
  const float m10 = c.matrix[1][0], m11 = c.matrix[1][1], m12 = c.matrix[1][2];
  const float m20 = c.matrix[2][0], m21 = c.matrix[2][1], m22 = c.matrix[2][2];
  const auto step = [](float l) {
    return static_cast<int>(std::clamp(l, 0.0f, 1.0f) * kLinearSteps + 0.5f);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t v = pixels[i];
    const std::uint32_t a = v >> 24;
    if (a == 0) continue;
    std::uint32_t r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
    if (a != 255) r = Unpremultiply(r, a), g = Unpremultiply(g, a), b = Unpremultiply(b, a);
    const float lr = l0[r], lg = l1[g], lb = l2[b];
    std::uint32_t outR = c0[step(m00 * lr + m01 * lg + m02 * lb)];
    std::uint32_t outG = c1[step(m10 * lr + m11 * lg + m12 * lb)];
    std::uint32_t outB = c2[step(m20 * lr + m21 * lg + m22 * lb)];
    if (a != 255)
      outR = Premultiply(outR, a), outG = Premultiply(outG, a), outB = Premultiply(outB, a);
    pixels[i] = a << 24 | outR << 16 | outG << 8 | outB;
  }
}

// A grey profile's levels, each channel through its column of the table.
void ConvertGrey(const Converter& c, std::uint32_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t v = pixels[i];
    const std::uint32_t a = v >> 24;
    if (a == 0) continue;
    std::uint32_t out = a << 24;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t stored = v >> (16 - 8 * k) & 0xFF;
      std::uint32_t level = c.grey[a == 255 ? stored : Unpremultiply(stored, a)][k];
      if (a != 255) level = Premultiply(level, a);
      out |= level << (16 - 8 * k);
    }
    pixels[i] = out;
  }
}

// Rows through lcms2's transform: straight colour in, the store's premultiplied words out.
void ConvertRows(cmsHTRANSFORM transform, std::uint32_t* pixels, std::uint32_t width,
                 std::uint32_t height) {
  std::vector<std::uint8_t> in(std::size_t{width} * 4), out(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint8_t*>(pixels + std::size_t{y} * width);
    bool translucent = false;
    std::copy_n(row, in.size(), in.begin());
    for (std::size_t i = 0; i < in.size(); i += 4) {
      const std::uint32_t a = in[i + kAlphaByte];
      if (a == 255) continue;
      translucent = true;
      for (int k = 0; k < 4; ++k) {
        if (k != kAlphaByte && a != 0) in[i + k] = Unpremultiply(in[i + k], a);
      }
    }
    cmsDoTransform(transform, in.data(), out.data(), width);
    if (translucent) {
      for (std::size_t i = 0; i < out.size(); i += 4) {
        const std::uint32_t a = out[i + kAlphaByte];
        if (a == 255) continue;
        for (int k = 0; k < 4; ++k) {
          if (k != kAlphaByte) out[i + k] = Premultiply(out[i + k], a);
        }
      }
    }
    std::copy_n(out.begin(), out.size(), row);
  }
}

// Whether the quick conversion gives what lcms2's exact one gives, within 2 levels, on a grid
// of colours: a profile whose tags say matrix-shaper but whose conversion is something else
// (lookup tables that take precedence, black point compensation) keeps lcms2's transform.
bool Agrees(cmsContext context, cmsHPROFILE source, const Destination& d, const Converter& c) {
  const Transform exact(cmsCreateTransformTHR(context, source, TYPE_RGB_FLT, d.profile.get(),
                                              TYPE_RGB_FLT, INTENT_PERCEPTUAL,
                                              cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
  if (!exact) return false;
  static constexpr std::uint32_t kLevels[] = {0, 8, 32, 96, 160, 224, 255};
  std::vector<float> in, out;
  std::vector<std::uint32_t> quick;
  for (std::uint32_t r : kLevels) {
    for (std::uint32_t g : kLevels) {
      for (std::uint32_t b : kLevels) {
        in.insert(in.end(), {static_cast<float>(r) / 255, static_cast<float>(g) / 255,
                             static_cast<float>(b) / 255});
        quick.push_back(0xFF000000u | r << 16 | g << 8 | b);
      }
    }
  }
  out.resize(in.size());
  cmsDoTransform(exact.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(quick.size()));
  ConvertMatrix(c, quick.data(), quick.size());
  for (std::size_t i = 0; i < quick.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const long want = std::lround(std::clamp(out[i * 3 + k], 0.0f, 1.0f) * 255);
      const long got = quick[i] >> (16 - 8 * k) & 0xFF;
      if (std::abs(want - got) > 2) return false;
    }
  }
  return true;
}

// The quick conversion's tables, when source and destination are both matrix-shapers.
bool PrepareMatrix(cmsContext context, cmsHPROFILE source, const Destination& d, Converter& c) {
  double matrix[3][3];
  const cmsToneCurve* curves[3];
  if (!d.shaper || !ReadShaper(source, matrix, curves)) return false;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 256; ++i) c.linear[k][i] = Level(curves[k], static_cast<float>(i) / 255);
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int n = 0; n < 3; ++n) sum += d.fromXyz[k][n] * matrix[n][j];
      c.matrix[k][j] = static_cast<float>(sum);
    }
  }
  return Agrees(context, source, d, c);
}

enum class Refused { kNothing, kSource, kDestination };

// lcms2's context for every conversion, and the conversions prepared so far, the most recently
// used first. Preparing happens under the lock; converting a store does not.
struct Cache {
  ~Cache() {
    converters.clear();
    destinations.clear();
    if (context != nullptr) cmsDeleteContext(context);
  }
  std::mutex lock;
  cmsContext context = nullptr;
  struct Prepared {
    std::string key;
    std::size_t hash;
    std::shared_ptr<const Converter> converter;
  };
  std::vector<Prepared> converters;
  struct Made {
    std::string key;
    std::shared_ptr<const Destination> destination;
  };
  std::vector<Made> destinations;
};
constexpr std::size_t kKeptConverters = 8;
constexpr std::size_t kKeptDestinations = 2;

Cache& TheCache() {
  static Cache cache;
  return cache;
}

void Append(std::string& key, const void* data, std::size_t size) {
  const std::uint64_t length = size;
  key.append(reinterpret_cast<const char*>(&length), sizeof length);
  key.append(static_cast<const char*>(data), size);
}

// What a conversion depends on, as bytes: the source's profile or description, then the
// destination's profile.
std::string KeyOf(const ColourInfo& c, bool srgb, std::span<const std::uint8_t> display) {
  std::string key;
  if (srgb) {
    key = "s";
  } else if (!c.icc.empty()) {
    key = "i";
    Append(key, c.icc.data(), c.icc.size());
  } else if (c.primaries != 0 || c.transfer != 0) {
    key = {'d', static_cast<char>(c.primaries), static_cast<char>(c.transfer)};
  } else {
    key = "g";
    const double values[10] = {c.gamma,    c.white[0], c.white[1], c.red[0],  c.red[1],
                               c.green[0], c.green[1], c.blue[0],  c.blue[1], 0.0};
    Append(key, values, sizeof values);
    key += c.hasChromaticities ? '1' : '0';
  }
  Append(key, display.data(), display.size());
  return key;
}

std::shared_ptr<const Destination> DestinationFor(Cache& cache,
                                                  std::span<const std::uint8_t> display,
                                                  std::string& why) {
  const std::string key(reinterpret_cast<const char*>(display.data()), display.size());
  for (const auto& made : cache.destinations) {
    if (made.key == key) return made.destination;
  }
  auto d = std::make_shared<Destination>();
  if (display.empty()) {
    d->profile.reset(cmsCreate_sRGBProfileTHR(cache.context));
  } else if (std::string bad = CheckIccProfile(display); !bad.empty()) {
    why = "the display's " + bad.substr(4);  // "the colour profile ..." as the display's
    return nullptr;
  } else {
    d->profile.reset(cmsOpenProfileFromMemTHR(cache.context, display.data(),
                                              static_cast<cmsUInt32Number>(display.size())));
  }
  if (!d->profile || cmsGetColorSpace(d->profile.get()) != cmsSigRgbData ||
      !cmsIsIntentSupported(d->profile.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT)) {
    why = "the colour library refused the display's colour profile";
    return nullptr;
  }
  PrepareShaper(*d);
  if (cache.destinations.size() >= kKeptDestinations) cache.destinations.pop_back();
  cache.destinations.insert(cache.destinations.begin(), {key, d});
  return d;
}

std::shared_ptr<const Converter> Prepare(const ColourInfo& colour, bool srgb,
                                         std::span<const std::uint8_t> display, Refused& refused,
                                         std::string& why) {
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> guard(cache.lock);
  if (cache.context == nullptr) {
    cache.context = cmsCreateContext(nullptr, nullptr);
    if (cache.context == nullptr) {
      why = "the colour library could not start";
      return nullptr;
    }
    cmsSetLogErrorHandlerTHR(cache.context, OnError);
  }
  std::string key = KeyOf(colour, srgb, display);
  const std::size_t hash = std::hash<std::string>{}(key);
  for (auto it = cache.converters.begin(); it != cache.converters.end(); ++it) {
    if (it->hash != hash || it->key != key) continue;
    std::rotate(cache.converters.begin(), it, it + 1);
    return cache.converters.front().converter;
  }

  tFirstError.clear();
  const auto fail = [&](Refused who, const char* what) -> std::shared_ptr<const Converter> {
    refused = who;
    if (why.empty()) why = what;
    if (!tFirstError.empty()) why += " (" + tFirstError + ")";
    return nullptr;
  };
  const std::shared_ptr<const Destination> destination = DestinationFor(cache, display, why);
  if (!destination) return fail(Refused::kDestination, "");
  const Profile source = SourceProfile(cache.context, colour, srgb, why);
  if (!source) return fail(Refused::kSource, "the colour library refused the colour profile");

  auto converter = std::make_shared<Converter>();
  converter->destination = destination;
  const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
  if (space == cmsSigGrayData) {
    const Transform grey(cmsCreateTransformTHR(cache.context, source.get(), TYPE_GRAY_8,
                                               destination->profile.get(), TYPE_RGB_8,
                                               INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
    if (!grey) return fail(Refused::kSource, "the colour library refused the colour profile");
    std::uint8_t levels[256];
    for (int i = 0; i < 256; ++i) levels[i] = static_cast<std::uint8_t>(i);
    cmsDoTransform(grey.get(), levels, converter->grey, 256);
    converter->kind = Converter::Kind::kGrey;
  } else if (space != cmsSigRgbData) {
    return fail(Refused::kSource, "the colour profile is not one for RGB pictures");
  } else if (PrepareMatrix(cache.context, source.get(), *destination, *converter)) {
    converter->kind = Converter::Kind::kMatrix;
  } else {
    converter->transform.reset(cmsCreateTransformTHR(
        cache.context, source.get(), kStoreFormat, destination->profile.get(), kStoreFormat,
        INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE));
    if (!converter->transform)
      return fail(Refused::kSource, "the colour library refused the colour profile");
    converter->kind = Converter::Kind::kTransform;
  }
  if (cache.converters.size() >= kKeptConverters) cache.converters.pop_back();
  cache.converters.insert(cache.converters.begin(), {std::move(key), hash, converter});
  return converter;
}

bool Convert(const ColourInfo& colour, std::span<const std::uint8_t> display, std::uint32_t* pixels,
             std::uint32_t width, std::uint32_t height, std::string& why) {
  std::string problem;
  if (!colour.cmyk && !colour.icc.empty()) problem = CheckIccProfile(colour.icc);
  // CMYK was turned to RGB by its decoder; stated sRGB and unusable colour show as sRGB.
  bool srgb = colour.cmyk || !problem.empty() || !NeedsConversion(colour);
  std::shared_ptr<const Converter> converter;
  while (!(srgb && display.empty())) {
    Refused refused = Refused::kNothing;
    std::string failure;
    converter = Prepare(colour, srgb, display, refused, failure);
    if (converter) break;
    if (problem.empty()) problem = failure;
    // Without the file's colour the picture is still shown on the display as sRGB; without the
    // display's, in sRGB.
    if (refused == Refused::kSource && !srgb) {
      srgb = true;
    } else if (refused == Refused::kDestination) {
      display = {};
    } else {
      break;
    }
  }
  if (converter) {
    const std::size_t count = std::size_t{width} * height;
    switch (converter->kind) {
      case Converter::Kind::kMatrix:
        ConvertMatrix(*converter, pixels, count);
        break;
      case Converter::Kind::kGrey:
        ConvertGrey(*converter, pixels, count);
        break;
      case Converter::Kind::kTransform:
        ConvertRows(converter->transform.get(), pixels, width, height);
        break;
    }
  }
  why = problem;
  return problem.empty();
}

bool GuardedConvert(const ColourInfo& colour, std::span<const std::uint8_t> display,
                    std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                    std::string& why) {
  try {
    return Convert(colour, display, pixels, width, height, why);
  } catch (const std::bad_alloc&) {
    why = "there is not enough memory to convert the colours";
    return false;
  } catch (...) {
    why = "the colours could not be converted";
    return false;
  }
}

}  // namespace

}  // namespace quenmoor::imaging

extern "C" __attribute__((visibility("default"))) const quenmoor::imaging::ColourTable*
quenmoor_colour_module() {
  static const quenmoor::imaging::ColourTable table{QUENMOOR_MODULE_INTERFACE,
                                                    quenmoor::imaging::GuardedConvert};
  return &table;
}
