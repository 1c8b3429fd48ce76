// The imaging kit's loads as the window makes them (shrunk to the preview's long side) and at
// full size, and the print analysis of one picture. Pictures are made in memory once.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/quenmoor_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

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
// photo) converted to sRGB, transform made included. The colour module is loaded before timing.
enum class Stated { kProfile, kDisplayP3, kPq };

void ColourConversion(benchmark::State& state, Stated stated) {
  ColourInfo colour;
  if (stated == Stated::kProfile) colour.icc = AdobeRgbProfile();
  if (stated == Stated::kDisplayP3) colour.primaries = 12, colour.transfer = 13;
  if (stated == Stated::kPq) colour.primaries = 9, colour.transfer = 16;
  const testing::Picture picture = testing::Gradient(700, 467);
  PixelStore store = PixelStore::Make(picture.width, picture.height);
  for (std::uint32_t i = 0; i < picture.width * picture.height; ++i) {
    const std::uint8_t* p = &picture.rgba[std::size_t{i} * 4];
    store.Data()[i] = 0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
  std::string why;
  if (!ConvertToSrgb(colour, store, &why)) state.SkipWithError(why.c_str());
  for (auto _ : state) {
    ConvertToSrgb(colour, store);
    benchmark::DoNotOptimize(store.Data());
  }
}
BENCHMARK_CAPTURE(ColourConversion, icc_profile, Stated::kProfile)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ColourConversion, display_p3, Stated::kDisplayP3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ColourConversion, bt2100_pq, Stated::kPq)->Unit(benchmark::kMicrosecond);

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
