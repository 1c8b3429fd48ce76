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
#include "platform/owners/owner.h"

namespace quenmoor::imaging {

namespace {

// libjxl's own working memory grows with the picture (its low-resolution planes alone take
// about a fifth of a byte per pixel); larger pictures are refused before it starts on them.
constexpr std::uint64_t kMaxLibraryPixels = 1ull << 28;
// Most memory the pixels handed over may take here: the full RGBA picture, or the sums of the
// averaged one.
constexpr std::uint64_t kMaxOutputBytes = 256ull << 20;
// What libjxl is given first: enough for the headers and colour profile of any usual file.
constexpr std::size_t kHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxProfileBytes = 4u << 20;

using DecoderOwner = Owner<JxlDecoder, JxlDecoderDestroy>;
using RunnerOwner = Owner<void, JxlThreadParallelRunnerDestroy>;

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

// libjxl 0.7 hands over 8-bit samples through a picture-sized buffer of its own (a 24-megapixel
// picture took 358 MiB that way, 82 MiB as floats), so the samples come as floats and are rounded
// here.
std::uint8_t Sample8(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

void OnPixels(void* opaque, std::size_t x, std::size_t y, std::size_t count, const void* data) {
  auto* out = static_cast<Output*>(opaque);
  if (y >= out->height || x >= out->width || count > out->width - x) return;
  const auto* in = static_cast<const float*>(data);
  if (out->factor == 1) {
    std::uint8_t* to = out->pixels.data() + (y * out->width + x) * 4;
    for (std::size_t i = 0; i < count * 4; ++i) to[i] = Sample8(in[i]);
    return;
  }
  const std::size_t f = out->factor;
  std::uint64_t* row = out->sums.data() + (y / f) * out->gridWidth * 4;
  const std::lock_guard<std::mutex> guard(out->lock);
  for (std::size_t i = 0; i < count; ++i, in += 4) {
    std::uint64_t* s = row + ((x + i) / f) * 4;
    const std::uint32_t a = Sample8(in[3]);
    s[0] += std::uint64_t{Sample8(in[0])} * a;
    s[1] += std::uint64_t{Sample8(in[1])} * a;
    s[2] += std::uint64_t{Sample8(in[2])} * a;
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

// The colour of the pixels libjxl delivers. A lossy (XYB) picture is asked for in sRGB, which
// libjxl converts to itself (else it hands back linear light for a file with a profile); other
// pictures come in their own colour, described by code points where it is one of the common
// ones, by an ICC profile (the file's, or one libjxl writes for it) otherwise.
bool DescribeColour(JxlDecoder* dec, const JxlBasicInfo& info, ColourInfo& colour) {
  const bool grey = info.num_color_channels == 1;
  if (!info.uses_original_profile) {
    JxlColorEncoding srgb{};
    srgb.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    if (JxlDecoderSetPreferredColorProfile(dec, &srgb) != JXL_DEC_SUCCESS) return false;
  }
  JxlColorEncoding data{};
  if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &data) ==
      JXL_DEC_SUCCESS) {
    // libjxl's enumerations take the code points of ITU-T H.273 where they can.
    std::uint8_t primaries = 0;
    if (data.primaries == JXL_PRIMARIES_SRGB || data.primaries == JXL_PRIMARIES_2100) {
      primaries =
          data.white_point == JXL_WHITE_POINT_D65 ? static_cast<std::uint8_t>(data.primaries) : 0;
    } else if (data.primaries == JXL_PRIMARIES_P3) {
      primaries = data.white_point == JXL_WHITE_POINT_D65   ? 12  // Display P3
                  : data.white_point == JXL_WHITE_POINT_DCI ? 11  // DCI-P3
                                                            : 0;
    }
    const JxlTransferFunction t = data.transfer_function;
    const bool knownTransfer = t == JXL_TRANSFER_FUNCTION_709 ||
                               t == JXL_TRANSFER_FUNCTION_LINEAR ||
                               t == JXL_TRANSFER_FUNCTION_SRGB || t == JXL_TRANSFER_FUNCTION_PQ ||
                               t == JXL_TRANSFER_FUNCTION_DCI || t == JXL_TRANSFER_FUNCTION_HLG;
    if ((grey || primaries != 0) && knownTransfer) {
      colour.primaries = grey ? 1 : primaries;
      colour.transfer = static_cast<std::uint8_t>(t);
      colour.matrix = 0;  // the samples are R, G and B
      colour.fullRange = true;
      return true;
    }
  }
  std::size_t size = 0;
  if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) ==
          JXL_DEC_SUCCESS &&
      size > 0 && size <= kMaxProfileBytes) {
    colour.icc.resize(size);
    if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       colour.icc.data(), size) != JXL_DEC_SUCCESS) {
      colour.icc.clear();
    }
  }
  return true;
}

// The file's bytes, handed to libjxl first as far as its headers go, so that a sink that wants
// only those never waits for the rest to be read.
struct Input {
  ByteSource* source = nullptr;
  std::span<const std::uint8_t> memory;  // the source's own bytes when it has them
  std::vector<std::uint8_t> copy;
  std::size_t given = 0;
  bool complete = false;

  bool Start(JxlDecoder* dec) {
    memory = source->Memory();
    if (!memory.empty()) {
      complete = true;
      given = memory.size();
      if (JxlDecoderSetInput(dec, memory.data(), memory.size()) != JXL_DEC_SUCCESS) return false;
      JxlDecoderCloseInput(dec);
      return true;
    }
    const std::uint64_t size = source->Size();
    given = static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderBytes));
    copy.resize(given);
    if (!source->Seek(0) || !ReadExact(*source, copy.data(), given)) return false;
    complete = given == size;
    if (JxlDecoderSetInput(dec, copy.data(), given) != JXL_DEC_SUCCESS) return false;
    if (complete) JxlDecoderCloseInput(dec);
    return true;
  }
  // The rest of the file, after what libjxl has not taken yet; false when there is no more.
  bool More(JxlDecoder* dec) {
    if (complete) return false;
    const std::size_t unread = JxlDecoderReleaseInput(dec);
    const std::size_t size = static_cast<std::size_t>(source->Size());
    copy.resize(size);
    if (!ReadExact(*source, copy.data() + given, size - given)) return false;
    complete = true;
    const std::size_t from = given - unread;
    given = size;
    if (JxlDecoderSetInput(dec, copy.data() + from, size - from) != JXL_DEC_SUCCESS) return false;
    JxlDecoderCloseInput(dec);
    return true;
  }
};

DecodeResult Run(ByteSource& source, RowSink& sink, const DecodeOptions& options, Input& input,
                 Output& out) {
  if (source.Size() > kMaxFileBytes)
    return DecodeFail("the file is too large for a JPEG XL picture");
  std::uint8_t head[16] = {};
  const std::size_t headLength = source.Seek(0) ? source.Read(head, sizeof head) : 0;
  if (!SniffJxl({head, headLength})) return DecodeFail("not a JPEG XL file");

  const DecoderOwner decoder(JxlDecoderCreate(nullptr));
  if (!decoder) return DecodeFail("libjxl could not start");
  JxlDecoder* dec = decoder.get();
  const std::size_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  const RunnerOwner runner(JxlThreadParallelRunnerCreate(nullptr, threads));
  const int events = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;
  input.source = &source;
  // The picture as stored: the sink turns it, and libjxl need not hold it whole to turn it.
  if (!runner ||
      JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
      JxlDecoderSubscribeEvents(dec, events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetKeepOrientation(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS) {
    return DecodeFail("libjxl could not start");
  }
  if (!input.Start(dec)) return DecodeFail("the JPEG XL data ends early");

  const JxlPixelFormat format{4, JXL_TYPE_FLOAT, JXL_NATIVE_ENDIAN, 0};
  JxlBasicInfo info{};
  bool begun = false;
  bool delivering = false;
  const auto deliver = [&] {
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
  };
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    switch (status) {
      case JXL_DEC_BASIC_INFO: {
        if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) {
          return DecodeFail("the JPEG XL data is damaged");
        }
        // Sizes as stored (the orientation is kept).
        const std::uint32_t w = info.xsize;
        const std::uint32_t h = info.ysize;
        const std::string claim = SizeText(w, h);
        if (const std::string refused = RefusedSize("JPEG XL", w, h); !refused.empty())
          return DecodeFail(refused);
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
      case JXL_DEC_COLOR_ENCODING: {
        if (out.width == 0 || begun) return DecodeFail("the JPEG XL data is damaged");
        ColourInfo colour;
        if (!DescribeColour(dec, info, colour)) return DecodeFail("the JPEG XL data is damaged");
        sink.SetOrientation(static_cast<std::uint8_t>(info.orientation));
        sink.SetColour(colour,
                       static_cast<std::uint8_t>(std::clamp(info.bits_per_sample, 1u, 32u)));
        if (!sink.Begin(out.width, out.height, out.gridWidth, out.gridHeight)) {
          return DecodeFail("picture refused by the sink");
        }
        begun = true;
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        if (!begun || delivering) return DecodeFail("the JPEG XL data is damaged");
        if (out.factor == 1) {
          out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
        } else {
          out.sums.assign(std::size_t{out.gridWidth} * out.gridHeight * 4, 0);
        }
        if (JxlDecoderSetImageOutCallback(dec, &format, OnPixels, &out) != JXL_DEC_SUCCESS) {
          return DecodeFail("the JPEG XL picture cannot be delivered");
        }
        delivering = true;
        break;
      case JXL_DEC_FULL_IMAGE:
        // The first frame (an animation's first picture) is enough.
        if (!delivering) return DecodeFail("the JPEG XL data is damaged");
        return deliver();
      case JXL_DEC_NEED_MORE_INPUT:
        if (!input.More(dec)) return DecodeFail("the JPEG XL data ends early");
        break;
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
    Input input;
    Output out;
    return Run(source, sink, options, input, out);
  });
}

}  // namespace

Decoder JpegXlDecoder() {
  return kJxlModule.With(DecodeJxl);
}

}  // namespace quenmoor::imaging
