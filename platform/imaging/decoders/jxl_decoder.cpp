#include "platform/imaging/decoders/jxl_decoder.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoders/signatures.h"

namespace quenmoor::imaging {

namespace {

constexpr std::uint64_t kMaxFileBytes = 128ull << 20;
// libjxl's own working memory grows with the picture (its low-resolution planes alone take
// about a fifth of a byte per pixel); larger pictures are refused before it starts on them.
constexpr std::uint64_t kMaxLibraryPixels = 1ull << 28;
// Most memory the pixels handed over may take here: the full RGBA picture, or the sums of the
// averaged one.
constexpr std::uint64_t kMaxOutputBytes = 256ull << 20;

struct DecoderFree {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerFree {
  void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) {
  return a / b + (a % b != 0);
}

// Where libjxl's pixels go: the full picture, or sums over factor x factor blocks. libjxl calls
// from several threads at once, on different pixels; the sums share blocks, hence the lock.
struct Output {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t factor = 1;
  std::uint32_t gridWidth = 0;
  std::uint32_t gridHeight = 0;
  std::vector<std::uint8_t> pixels;  // factor 1: RGBA
  std::vector<std::uint64_t> sums;   // factor > 1: premultiplied R, G, B and A per block
  std::mutex lock;
};

void OnPixels(void* opaque, std::size_t x, std::size_t y, std::size_t count, const void* data) {
  auto* out = static_cast<Output*>(opaque);
  if (y >= out->height || x >= out->width || count > out->width - x) return;
  const auto* in = static_cast<const std::uint8_t*>(data);
  if (out->factor == 1) {
    std::memcpy(out->pixels.data() + (y * out->width + x) * 4, in, count * 4);
    return;
  }
  const std::size_t f = out->factor;
  std::uint64_t* row = out->sums.data() + (y / f) * out->gridWidth * 4;
  const std::lock_guard<std::mutex> guard(out->lock);
  for (std::size_t i = 0; i < count; ++i, in += 4) {
    std::uint64_t* s = row + ((x + i) / f) * 4;
    const std::uint32_t a = in[3];
    s[0] += in[0] * a;
    s[1] += in[1] * a;
    s[2] += in[2] * a;
    s[3] += a;
  }
}

// Turns one row of block sums into straight RGBA.
void AverageRow(const Output& out, std::uint32_t gy, std::uint8_t* rgba) {
  const std::uint32_t f = out.factor;
  const std::uint32_t rows = std::min(f, out.height - gy * f);
  const std::uint64_t* s = out.sums.data() + std::size_t{gy} * out.gridWidth * 4;
  for (std::uint32_t gx = 0; gx < out.gridWidth; ++gx, s += 4, rgba += 4) {
    const std::uint32_t n = std::min(f, out.width - gx * f) * rows;
    const std::uint64_t alphaSum = s[3];
    rgba[3] = static_cast<std::uint8_t>((alphaSum + n / 2) / n);
    for (int c = 0; c < 3; ++c) {
      rgba[c] = alphaSum == 0 ? 0
                              : static_cast<std::uint8_t>(
                                    std::min<std::uint64_t>(255, (s[c] + alphaSum / 2) / alphaSum));
    }
  }
}

DecodeResult Run(ByteSource& source, RowSink& sink, const DecodeOptions& options,
                 std::vector<std::uint8_t>& copy, Output& out) {
  const WholeContent whole = ReadWhole(source, kMaxFileBytes, copy);
  if (whole.tooLarge) return DecodeFail("the file is too large for a JPEG XL picture");
  if (!SniffJxl(whole.bytes)) return DecodeFail("not a JPEG XL file");

  const std::unique_ptr<JxlDecoder, DecoderFree> decoder(JxlDecoderCreate(nullptr));
  if (!decoder) return DecodeFail("libjxl could not start");
  JxlDecoder* dec = decoder.get();
  const std::size_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  const std::unique_ptr<void, RunnerFree> runner(JxlThreadParallelRunnerCreate(nullptr, threads));
  if (!runner ||
      JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
      JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetKeepOrientation(dec, JXL_FALSE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, whole.bytes.data(), whole.bytes.size()) != JXL_DEC_SUCCESS) {
    return DecodeFail("libjxl could not start");
  }
  JxlDecoderCloseInput(dec);

  const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  bool begun = false;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    switch (status) {
      case JXL_DEC_BASIC_INFO: {
        JxlBasicInfo info;
        if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) {
          return DecodeFail("the JPEG XL data is damaged");
        }
        // Sizes as shown: libjxl has already turned them for the orientation.
        const std::uint32_t w = info.xsize;
        const std::uint32_t h = info.ysize;
        const std::string claim = std::to_string(w) + " x " + std::to_string(h) + " pixels";
        if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || std::uint64_t{w} * h > kMaxPixels) {
          return DecodeFail("the JPEG XL header claims " + claim);
        }
        if (std::uint64_t{w} * h > kMaxLibraryPixels) {
          return DecodeFail("the JPEG XL picture is too large to decode (" + claim + ")");
        }
        out.width = w;
        out.height = h;
        const std::uint32_t longSide = std::max(w, h);
        out.factor = options.minLongSide == 0 ? 1 : std::max(1u, longSide / options.minLongSide);
        out.gridWidth = CeilDiv(w, out.factor);
        out.gridHeight = CeilDiv(h, out.factor);
        const std::uint64_t need = out.factor == 1
                                       ? std::uint64_t{w} * h * 4
                                       : std::uint64_t{out.gridWidth} * out.gridHeight * 32;
        if (need > kMaxOutputBytes) {
          return DecodeFail("the JPEG XL picture is too large to decode (" + claim + ")");
        }
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        if (out.width == 0 || begun) return DecodeFail("the JPEG XL data is damaged");
        if (out.factor == 1) {
          out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
        } else {
          out.sums.assign(std::size_t{out.gridWidth} * out.gridHeight * 4, 0);
        }
        if (JxlDecoderSetImageOutCallback(dec, &format, OnPixels, &out) != JXL_DEC_SUCCESS) {
          return DecodeFail("the JPEG XL picture cannot be delivered");
        }
        begun = true;
        break;
      case JXL_DEC_FULL_IMAGE: {
        // The first frame (an animation's first picture) is enough.
        if (!begun) return DecodeFail("the JPEG XL data is damaged");
        if (!sink.Begin(out.width, out.height, out.gridWidth, out.gridHeight)) {
          return DecodeFail("picture refused by the sink");
        }
        if (out.factor == 1) {
          for (std::uint32_t y = 0; y < out.height; ++y) {
            sink.Row(y, out.pixels.data() + std::size_t{y} * out.width * 4);
          }
          return DecodeOk();
        }
        std::vector<std::uint8_t> row(std::size_t{out.gridWidth} * 4);
        for (std::uint32_t gy = 0; gy < out.gridHeight; ++gy) {
          AverageRow(out, gy, row.data());
          sink.Row(gy, row.data());
        }
        return DecodeOk();
      }
      case JXL_DEC_NEED_MORE_INPUT:
        return DecodeFail("the JPEG XL data ends early");
      case JXL_DEC_SUCCESS:
        return DecodeFail("the JPEG XL file holds no picture");
      case JXL_DEC_ERROR:
      default:
        return DecodeFail("the JPEG XL data is damaged");
    }
  }
}

DecodeResult DecodeJxl(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  return GuardAllocation([&] {
    std::vector<std::uint8_t> copy;
    Output out;
    return Run(source, sink, options, copy, out);
  });
}

}  // namespace

Decoder JpegXlDecoder() {
  return {kTypeJxl, "jxl", SniffJxl, DecodeJxl};
}

}  // namespace quenmoor::imaging
