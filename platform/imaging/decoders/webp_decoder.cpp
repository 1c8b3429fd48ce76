#include "platform/imaging/decoders/webp_decoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoders/signatures.h"
#include "platform/imaging/exif.h"
#include "platform/owners/owner.h"

namespace quenmoor::imaging {

namespace {

// Most memory libwebp may need for the picture it decodes (its output, or a lossless picture's
// full ARGB plane); the header's size is checked against it before decoding starts.
constexpr std::uint64_t kMaxDecodeBytes = 192ull << 20;

using Demuxer = Owner<WebPDemuxer, WebPDemuxDelete>;

// Frees what libwebp allocated for the output, however the decode ends.
struct OutputBuffer {
  WebPDecoderConfig config;
  bool ready = false;
  ~OutputBuffer() {
    if (ready) WebPFreeDecBuffer(&config.output);
  }
};

const char* StatusReason(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the WebP data ends early";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "the WebP file uses a feature that is not supported";
    default:
      return "the WebP data is damaged";
  }
}

// The size to decode a frame of w x h at: the long side brought down to minLongSide when that
// makes it smaller (libwebp averages the pixels it drops).
void ScaledSize(std::uint32_t w, std::uint32_t h, std::uint32_t minLongSide, std::uint32_t& sw,
                std::uint32_t& sh) {
  sw = w;
  sh = h;
  const std::uint32_t longSide = std::max(w, h);
  if (minLongSide == 0 || longSide <= minLongSide) return;
  const double scale = static_cast<double>(minLongSide) / longSide;
  sw = std::max(1u, static_cast<std::uint32_t>(w * scale + 0.5));
  sh = std::max(1u, static_cast<std::uint32_t>(h * scale + 0.5));
}

DecodeResult Run(ByteSource& source, RowSink& sink, const DecodeOptions& options,
                 std::vector<std::uint8_t>& copy, std::vector<std::uint8_t>& canvasRow) {
  const WholeContent whole = ReadWhole(source, kMaxFileBytes, copy);
  if (whole.tooLarge) return DecodeFail("the file is too large for a WebP picture");
  if (!SniffWebp(whole.bytes)) return DecodeFail("not a WebP file");

  const WebPData data{whole.bytes.data(), whole.bytes.size()};
  const Demuxer demux(WebPDemux(&data));
  if (!demux) return DecodeFail("the WebP data is damaged or ends early");
  const std::uint32_t canvasWidth = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t canvasHeight = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  if (std::string refused = RefusedSize("WebP", canvasWidth, canvasHeight); !refused.empty()) {
    return DecodeFail(std::move(refused));
  }

  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
    return DecodeFail("the WebP file holds no picture");
  const WebPData bits = frame.fragment;
  const int frameX = frame.x_offset;
  const int frameY = frame.y_offset;
  const std::uint32_t frameWidth = static_cast<std::uint32_t>(std::max(frame.width, 0));
  const std::uint32_t frameHeight = static_cast<std::uint32_t>(std::max(frame.height, 0));
  const bool complete = frame.complete != 0;
  WebPDemuxReleaseIterator(&frame);
  if (!complete) return DecodeFail("the WebP data ends early");
  if (frameWidth == 0 || frameHeight == 0 || frameX < 0 || frameY < 0 ||
      frameX + std::uint64_t{frameWidth} > canvasWidth ||
      frameY + std::uint64_t{frameHeight} > canvasHeight) {
    return DecodeFail("the WebP frame lies outside its picture");
  }

  OutputBuffer out;
  if (!WebPInitDecoderConfig(&out.config)) return DecodeFail("libwebp could not start");
  WebPDecoderConfig& config = out.config;
  VP8StatusCode status = WebPGetFeatures(bits.bytes, bits.size, &config.input);
  if (status != VP8_STATUS_OK) return DecodeFail(StatusReason(status));
  if (static_cast<std::uint32_t>(config.input.width) != frameWidth ||
      static_cast<std::uint32_t>(config.input.height) != frameHeight) {
    return DecodeFail("the WebP frame does not match its header");
  }

  // A frame that covers the whole picture is decoded at the reduced size; a smaller first frame
  // of an animation is placed on a transparent canvas at full size.
  const bool wholeCanvas = frameWidth == canvasWidth && frameHeight == canvasHeight;
  std::uint32_t outWidth = frameWidth;
  std::uint32_t outHeight = frameHeight;
  if (wholeCanvas) ScaledSize(frameWidth, frameHeight, options.minLongSide, outWidth, outHeight);
  std::uint64_t need = std::uint64_t{outWidth} * outHeight * 4;
  if (config.input.format == 2) need += std::uint64_t{frameWidth} * frameHeight * 4;  // lossless
  // A first frame smaller than its canvas is shown on the canvas at full size: the canvas counts
  // as a still picture of its size would.
  if (!wholeCanvas) need = std::max(need, std::uint64_t{canvasWidth} * canvasHeight * 4);
  if (need > kMaxDecodeBytes) {
    return DecodeFail("the WebP picture is too large to decode (" + std::to_string(canvasWidth) +
                      " x " + std::to_string(canvasHeight) + " pixels)");
  }

  const std::uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
  WebPChunkIterator chunk;
  if ((flags & EXIF_FLAG) && WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
    sink.SetOrientation(ExifOrientation({chunk.chunk.bytes, chunk.chunk.size}));
    TellExifResolution({chunk.chunk.bytes, chunk.chunk.size}, sink);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  ColourInfo colour;
  if ((flags & ICCP_FLAG) && WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    colour.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  sink.SetColour(colour, 8);
  // The sizes are known: a sink that wants only them stops here, before any pixel.
  const bool begun = wholeCanvas ? sink.Begin(canvasWidth, canvasHeight, outWidth, outHeight)
                                 : sink.Begin(canvasWidth, canvasHeight, canvasWidth, canvasHeight);
  if (!begun) return DecodeFail("picture refused by the sink");

  config.output.colorspace = MODE_RGBA;
  config.options.use_threads = 1;
  if (outWidth != frameWidth || outHeight != frameHeight) {
    // Shown at half size or less, the deblocking filter's work is averaged away: skipping it
    // saves a good part of a lossy picture's decoding (lossless pictures have none).
    if (std::uint64_t{outWidth} * 2 <= frameWidth) config.options.bypass_filtering = 1;
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(outWidth);
    config.options.scaled_height = static_cast<int>(outHeight);
  }
  out.ready = true;
  status = WebPDecode(bits.bytes, bits.size, &config);
  if (status != VP8_STATUS_OK) return DecodeFail(StatusReason(status));
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  if (config.output.width != static_cast<int>(outWidth) ||
      config.output.height != static_cast<int>(outHeight) || rgba.rgba == nullptr) {
    return DecodeFail("libwebp delivered an unexpected picture");
  }

  if (wholeCanvas) {
    for (std::uint32_t y = 0; y < outHeight; ++y) {
      sink.Row(y, rgba.rgba + std::size_t{y} * static_cast<std::size_t>(rgba.stride));
    }
    return DecodeOk();
  }
  canvasRow.assign(std::size_t{canvasWidth} * 4, 0);
  const std::vector<std::uint8_t> empty(canvasRow);
  for (std::uint32_t y = 0; y < canvasHeight; ++y) {
    const auto top = static_cast<std::uint32_t>(frameY);
    if (y < top || y >= top + frameHeight) {
      sink.Row(y, empty.data());
      continue;
    }
    std::memcpy(canvasRow.data() + std::size_t{static_cast<std::uint32_t>(frameX)} * 4,
                rgba.rgba + std::size_t{y - top} * static_cast<std::size_t>(rgba.stride),
                std::size_t{frameWidth} * 4);
    sink.Row(y, canvasRow.data());
  }
  return DecodeOk();
}

DecodeResult DecodeWebp(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  return GuardAllocation([&] {
    std::vector<std::uint8_t> copy;
    std::vector<std::uint8_t> canvasRow;
    return Run(source, sink, options, copy, canvasRow);
  });
}

}  // namespace

Decoder WebpDecoder() {
  return kWebpModule.With(DecodeWebp);
}

}  // namespace quenmoor::imaging
