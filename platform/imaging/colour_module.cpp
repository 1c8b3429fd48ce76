// The colour module (quenmoor-colour.so): converts a finished store to sRGB with lcms2. It lives
// apart from the kit so that only a process that shows a picture with stated colours maps lcms2.
#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/imaging/colour.h"

namespace quenmoor::imaging {

namespace {

// lcms2's messages for one conversion: its context hands them here, never to stderr.
struct Errors {
  std::string first;
};

void OnError(cmsContext context, cmsUInt32Number, const char* text) {
  auto* errors = static_cast<Errors*>(cmsGetContextUserData(context));
  if (errors != nullptr && errors->first.empty()) errors->first = text != nullptr ? text : "";
}

struct ContextFree {
  void operator()(void* c) const { cmsDeleteContext(static_cast<cmsContext>(c)); }
};
struct ProfileClose {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformFree {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
struct CurveFree {
  void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Context = std::unique_ptr<void, ContextFree>;
using Profile = std::unique_ptr<void, ProfileClose>;
using Transform = std::unique_ptr<void, TransformFree>;
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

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

// The profile the file's pixels are in; null with `why` set when there is none to use.
Profile SourceProfile(cmsContext context, const ColourInfo& c, std::string& why) {
  if (!c.icc.empty()) {
    if (std::string bad = CheckIccProfile(c.icc); !bad.empty()) {
      why = bad;
      return nullptr;
    }
    return Profile(cmsOpenProfileFromMemTHR(context, c.icc.data(),
                                            static_cast<cmsUInt32Number>(c.icc.size())));
  }
  Primaries primaries{};
  if (c.primaries != 0 || c.transfer != 0) {
    if (!PrimariesOf(c.primaries, primaries)) {
      why = "the colour primaries " + std::to_string(c.primaries) + " are not supported";
      return nullptr;
    }
    const Curve curve = TransferCurve(context, c.transfer);
    return curve ? MatrixProfile(context, primaries, curve.get()) : nullptr;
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
  return curve ? MatrixProfile(context, primaries, curve.get()) : nullptr;
}

std::uint8_t Unpremultiply(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
}
std::uint8_t Premultiply(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::uint8_t>((c * a + 127) / 255);
}

// Rows through the transform: straight colour in, the store's premultiplied words out.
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

// A grey profile: its curve, through lcms2 once per level, applied to each channel.
bool ConvertGrey(cmsContext context, cmsHPROFILE grey, cmsHPROFILE srgb, std::uint32_t* pixels,
                 std::uint32_t width, std::uint32_t height) {
  const Transform transform(
      cmsCreateTransformTHR(context, grey, TYPE_GRAY_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
  if (!transform) return false;
  std::uint8_t levels[256], rgb[256 * 3];
  for (int i = 0; i < 256; ++i) levels[i] = static_cast<std::uint8_t>(i);
  cmsDoTransform(transform.get(), levels, rgb, 256);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    auto* p = reinterpret_cast<std::uint8_t*>(pixels + i);
    const std::uint32_t a = p[kAlphaByte];
    if (a == 0) continue;
    for (int k = 0; k < 4; ++k) {
      if (k == kAlphaByte) continue;
      const std::uint8_t level = a == 255 ? p[k] : Unpremultiply(p[k], a);
      // The middle channel of the three, whichever byte order: the grey's own value.
      const std::uint8_t mapped = rgb[level * 3 + 1];
      p[k] = a == 255 ? mapped : Premultiply(mapped, a);
    }
  }
  return true;
}

bool ToSrgb(const ColourInfo& colour, std::uint32_t* pixels, std::uint32_t width,
            std::uint32_t height, std::string& why) {
  Errors errors;
  const Context owner(cmsCreateContext(nullptr, &errors));
  if (!owner) {
    why = "the colour library could not start";
    return false;
  }
  const auto context = static_cast<cmsContext>(owner.get());
  cmsSetLogErrorHandlerTHR(context, OnError);
  const auto refused = [&](const char* what) {
    why = what;
    if (!errors.first.empty()) why += " (" + errors.first + ")";
    return false;
  };

  std::string bad;
  const Profile source = SourceProfile(context, colour, bad);
  if (!bad.empty()) {
    why = bad;
    return false;
  }
  if (!source) return refused("the colour library refused the colour profile");
  const Profile srgb(cmsCreate_sRGBProfileTHR(context));
  if (!srgb) return refused("the colour library could not start");
  const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
  if (space == cmsSigGrayData) {
    if (!ConvertGrey(context, source.get(), srgb.get(), pixels, width, height))
      return refused("the colour library refused the colour profile");
    return true;
  }
  if (space != cmsSigRgbData) {
    why = "the colour profile is not one for RGB pictures";
    return false;
  }
  const Transform transform(cmsCreateTransformTHR(context, source.get(), kStoreFormat, srgb.get(),
                                                  kStoreFormat, INTENT_PERCEPTUAL,
                                                  cmsFLAGS_COPY_ALPHA));
  if (!transform) return refused("the colour library refused the colour profile");
  ConvertRows(transform.get(), pixels, width, height);
  return true;
}

bool GuardedToSrgb(const ColourInfo& colour, std::uint32_t* pixels, std::uint32_t width,
                   std::uint32_t height, std::string& why) {
  try {
    return ToSrgb(colour, pixels, width, height, why);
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
                                                    quenmoor::imaging::GuardedToSrgb};
  return &table;
}
