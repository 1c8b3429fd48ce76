// The imaging kit's loads as the window makes them (shrunk to the preview's long side) and at
// full size, and the print analysis of one picture. Pictures are made in memory once.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/quenmoor_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>

#include "analysis/print_analysis.h"
#include "platform/imaging/colour.h"
#include "platform/imaging/ximage.h"
#include "res/resources.h"
#include "tests/imaging/encode.h"

namespace quenmoor::imaging {
namespace {

using testing::Bytes;

enum class Format { kJpeg, kProgressiveJpeg, kPng, kTiff };

// A photo-sized picture in one format, made on first use.
const Bytes& Encoded(Format format, std::uint32_t width, std::uint32_t height) {
  static std::map<std::pair<Format, std::uint64_t>, Bytes> made;
  const auto key = std::make_pair(format, (std::uint64_t{width} << 32) | height);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  const testing::Picture picture = testing::Gradient(width, height);
  Bytes bytes;
  switch (format) {
    case Format::kJpeg:
      bytes = testing::EncodeJpeg(picture, {.quality = 90});
      break;
    case Format::kProgressiveJpeg:
      bytes = testing::EncodeJpeg(picture, {.progressive = true, .quality = 90});
      break;
    case Format::kPng:
      bytes = testing::EncodePng(picture, {.colourType = 2});
      break;
    case Format::kTiff:
      bytes = testing::EncodeTiff(picture, {.deflate = true, .rowsPerStrip = 16, .samples = 3});
      break;
  }
  return made.emplace(key, std::move(bytes)).first->second;
}

std::uint32_t TypeOf(Format format) {
  switch (format) {
    case Format::kJpeg:
    case Format::kProgressiveJpeg:
      return kTypeJpeg;
    case Format::kPng:
      return kTypePng;
    case Format::kTiff:
      return kTypeTiff;
  }
  return kTypeUnknown;
}

// range(0): the picture's width (height is two thirds of it); range(1): the long side kept,
// 0 for every pixel.
void Load(benchmark::State& state, Format format) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const std::uint32_t height = width * 2 / 3;
  const auto keep = static_cast<std::uint32_t>(state.range(1));
  const Bytes& bytes = Encoded(format, width, height);
  for (auto _ : state) {
    CxImage image;
    const bool loaded = image.LoadFromMemory(bytes, TypeOf(format), keep);
    if (!loaded) {
      state.SkipWithError(image.LastError());
      break;
    }
    benchmark::DoNotOptimize(image.Store());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["megapixels"] = static_cast<double>(width) * height / 1e6;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t width : {1200, 4800}) {
    b->Args({width, kPreviewLongSide});
    b->Args({width, 0});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Load, jpeg, Format::kJpeg)->Apply(Sizes);
BENCHMARK_CAPTURE(Load, progressive_jpeg, Format::kProgressiveJpeg)->Apply(Sizes);
BENCHMARK_CAPTURE(Load, png, Format::kPng)->Apply(Sizes);
BENCHMARK_CAPTURE(Load, tiff, Format::kTiff)->Apply(Sizes);

// The window's artwork as the start-up loads it: the four pictures at the screen's scale (only
// that scale's render is decoded).
void Artwork(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (const int id :
         {res::kBackgroundId, res::kAnalyzeStripId, res::kWebStripId, res::kLogoStripId}) {
      std::span<const std::uint8_t> normal, dense;
      for (const res::EmbeddedResource& r : res::EmbeddedResources()) {
        if (std::wstring_view(r.type) != L"PNG" || r.id != id) continue;
        (r.variant == 2 ? dense : normal) = std::span<const std::uint8_t>(r.data, r.size);
      }
      CxImage image;
      if (!image.LoadArtwork(normal, dense, kTypePng, scale)) state.SkipWithError("no artwork");
      benchmark::DoNotOptimize(image.Store());
    }
  }
}
BENCHMARK(Artwork)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// What a picture with stated colours adds to its load: the preview's store (700 x 467, a 3:2
// photo) converted to sRGB. The colour module is loaded before timing.
//
// range(0): the store's width (two thirds as high); at 1 only the preparation of the conversion
// counts. range(1): 1 states colours not seen before in every iteration (a profile's description
// changed, a gamma a little different), so nothing prepared can be reused; 0 states the same.
enum class Stated { kProfile, kDisplayP3, kPq, kGamma };

ColourInfo StatedColour(Stated stated) {
  ColourInfo colour;
  if (stated == Stated::kProfile) colour.icc = AdobeRgbProfile();
  if (stated == Stated::kDisplayP3) colour.primaries = 12, colour.transfer = 13;
  if (stated == Stated::kPq) colour.primaries = 9, colour.transfer = 16;
  if (stated == Stated::kGamma) {
    colour.gamma = 1 / 2.2;
    colour.hasChromaticities = true;
    const double xy[4][2] = {{0.3127, 0.3290}, {0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}};
    std::copy_n(xy[0], 2, colour.white), std::copy_n(xy[1], 2, colour.red);
    std::copy_n(xy[2], 2, colour.green), std::copy_n(xy[3], 2, colour.blue);
  }
  return colour;
}

PixelStore GradientStore(std::uint32_t width, std::uint32_t height) {
  const testing::Picture picture = testing::Gradient(width, height);
  PixelStore store = PixelStore::Make(picture.width, picture.height);
  for (std::uint32_t i = 0; i < picture.width * picture.height; ++i) {
    const std::uint8_t* p = &picture.rgba[std::size_t{i} * 4];
    store.Data()[i] = 0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  return store;
}

// Makes `colour` differ from the last iteration's: the profile's description ("Adobe RGB (1998)"
// turns into "(1990)" to "(1999)") or the gamma's last digits.
void Refresh(ColourInfo& colour, std::int64_t iteration) {
  const auto digit = static_cast<char>('0' + iteration % 10);
  if (!colour.icc.empty()) {
    static constexpr char kYear[] = "(199";
    const auto at =
        std::search(colour.icc.begin(), colour.icc.end(), kYear, kYear + sizeof kYear - 1);
    if (at != colour.icc.end()) at[4] = static_cast<std::uint8_t>(digit);
  } else {
    colour.gamma = 1 / 2.2 + static_cast<double>(iteration % 1000) * 1e-7;
  }
}

void ColourConversion(benchmark::State& state, Stated stated) {
  ColourInfo colour = StatedColour(stated);
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const bool fresh = state.range(1) != 0;
  PixelStore store = GradientStore(width, std::max(1u, width * 2 / 3));
  std::string why;
  if (!ConvertToSrgb(colour, store, &why)) state.SkipWithError(why.c_str());
  std::int64_t iteration = 0;
  for (auto _ : state) {
    if (fresh) Refresh(colour, ++iteration);
    ConvertToSrgb(colour, store);
    benchmark::DoNotOptimize(store.Data());
  }
}
void Stores(benchmark::internal::Benchmark* b) {
  b->Args({700, 0})->Args({1, 0})->Unit(benchmark::kMicrosecond);
}
void FreshStores(benchmark::internal::Benchmark* b) {
  b->Args({700, 0})->Args({1, 0})->Args({700, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);
}
BENCHMARK_CAPTURE(ColourConversion, icc_profile, Stated::kProfile)->Apply(FreshStores);
BENCHMARK_CAPTURE(ColourConversion, gamma_chromaticities, Stated::kGamma)->Apply(FreshStores);
BENCHMARK_CAPTURE(ColourConversion, display_p3, Stated::kDisplayP3)->Apply(Stores);
BENCHMARK_CAPTURE(ColourConversion, bt2100_pq, Stated::kPq)->Apply(Stores);

void Analysis(benchmark::State& state) {
  PrintAnalysisState record;
  AnalysisTexts texts{};
  std::uint32_t width = 640;
  for (auto _ : state) {
    AnalyzePicture(record, width, 480, texts);
    benchmark::DoNotOptimize(texts);
    width = width == 640 ? 6000 : 640;
  }
}
BENCHMARK(Analysis);

}  // namespace
}  // namespace quenmoor::imaging

BENCHMARK_MAIN();
