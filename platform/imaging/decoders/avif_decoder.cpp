#include "platform/imaging/decoders/avif_decoder.h"

#include <avif/avif.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoders/heif_container.h"
#include "platform/imaging/decoders/signatures.h"
#include "platform/owners/owner.h"

namespace quenmoor::imaging {

namespace {

// Most memory the decoded planes may take (dav1d holds the whole picture); checked against the
// header's size before decoding, and given to libavif as its own limit for the AV1 frame.
constexpr std::uint64_t kMaxPlaneBytes = 256ull << 20;
// Rows converted to RGBA at once; even, so a band never splits a 4:2:0 chroma row.
constexpr std::uint32_t kBandRows = 64;
// dav1d's worker threads. More threads barely help a still picture on few cores and each keeps
// its own buffers.
constexpr int kThreads = 2;
// Phone and camera grids have tens of tiles.
constexpr std::uint32_t kMaxGridTiles = 1024;
// Colour profiles are a few KB; one claiming more is not handed on.
constexpr std::size_t kMaxProfileBytes = 4u << 20;

// libavif reads the file through the source, a range at a time: only the boxes and the coded
// picture are held, never a copy of the whole file. `io.data` points back to the reader.
struct Reader {
  avifIO io{};
  ByteSource* source = nullptr;
  std::vector<std::uint8_t> buffer;
};

avifResult ReadRange(avifIO* io, std::uint32_t flags, std::uint64_t offset, std::size_t size,
                     avifROData* out) {
  auto* reader = static_cast<Reader*>(io->data);
  ByteSource& source = *reader->source;
  const std::uint64_t total = source.Size();
  if (flags != 0 || offset > total) return AVIF_RESULT_IO_ERROR;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - offset));
  const std::span<const std::uint8_t> memory = source.Memory();
  if (!memory.empty()) {
    out->data = memory.data() + offset;
    out->size = size;
    return AVIF_RESULT_OK;
  }
  try {
    reader->buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return AVIF_RESULT_OUT_OF_MEMORY;  // nothing may be thrown through libavif
  }
  if (!ReadAt(source, offset, reader->buffer.data(), size)) return AVIF_RESULT_IO_ERROR;
  out->data = reader->buffer.data();
  out->size = size;
  return AVIF_RESULT_OK;
}

using AvifDecoderOwner = Owner<avifDecoder, avifDecoderDestroy>;
using AvifImageOwner = Owner<avifImage, avifImageDestroy>;

std::string Reason(avifResult result) {
  switch (result) {
    case AVIF_RESULT_INVALID_FTYP:
      return "not an AVIF file";
    case AVIF_RESULT_OUT_OF_MEMORY:
      return "there is not enough memory";
    case AVIF_RESULT_TRUNCATED_DATA:
    case AVIF_RESULT_IO_ERROR:
      return "the AVIF data ends early";
    case AVIF_RESULT_NO_CONTENT:
    case AVIF_RESULT_NO_AV1_ITEMS_FOUND:
      return "the AVIF file holds no picture";
    case AVIF_RESULT_NOT_IMPLEMENTED:
    case AVIF_RESULT_UNSUPPORTED_DEPTH:
    case AVIF_RESULT_NO_CODEC_AVAILABLE:
      return "the AVIF file uses a feature that is not supported";
    default:
      return std::string("the AVIF data is damaged (") + avifResultToString(result) + ")";
  }
}

// The reason, with libavif's own words on the file where it has any.
std::string Reason(avifResult result, const avifDiagnostics& diag) {
  const std::string text(diag.error, strnlen(diag.error, sizeof diag.error));
  return text.empty() ? Reason(result) : Reason(result) + ": " + text;
}

// The EXIF orientation that shows the picture as its irot and then imir ask (the order the
// format fixes). As (turns, mirrored): mirror left to right when mirrored, then turn clockwise.
std::uint8_t OrientationOf(const avifImage& image) {
  unsigned turns = 0;
  bool mirrored = false;
  if (image.transformFlags & AVIF_TRANSFORM_IROT) turns = (4 - (image.irot.angle & 3u)) % 4;
  if (image.transformFlags & AVIF_TRANSFORM_IMIR) {
    // Mode 1 exchanges left and right; mode 0 top and bottom, a left-right mirror turned twice.
    // A mirror after a turn is the same as the mirror first and the turn the other way round.
    const unsigned mirrorTurns = image.imir.mode == 0 ? 2 : 0;
    turns = (mirrorTurns + 4 - turns) % 4;
    mirrored = true;
  }
  static constexpr std::uint8_t kExif[2][4] = {{1, 6, 3, 8}, {2, 7, 4, 5}};
  return kExif[mirrored ? 1 : 0][turns];
}

// The colour the file states and its bits per sample.
void TellColour(const avifImage& image, RowSink& sink) {
  ColourInfo colour;
  if (image.icc.size > 0 && image.icc.size <= kMaxProfileBytes)
    colour.icc.assign(image.icc.data, image.icc.data + image.icc.size);
  // libavif reports 2 (unspecified) for what the file leaves out.
  colour.primaries = static_cast<std::uint8_t>(
      image.colorPrimaries == AVIF_COLOR_PRIMARIES_UNSPECIFIED ? 0 : image.colorPrimaries);
  colour.transfer = static_cast<std::uint8_t>(image.transferCharacteristics ==
                                                      AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED
                                                  ? 0
                                                  : image.transferCharacteristics);
  colour.matrix = static_cast<std::uint8_t>(
      image.matrixCoefficients == AVIF_MATRIX_COEFFICIENTS_UNSPECIFIED ? 0
                                                                       : image.matrixCoefficients);
  colour.fullRange = image.yuvRange == AVIF_RANGE_FULL;
  sink.SetColour(colour, static_cast<std::uint8_t>(std::clamp(image.depth, 1u, 16u)));
}

DecodeResult Run(ByteSource& source, RowSink& sink, Reader& reader,
                 std::vector<std::uint8_t>& band) {
  if (source.Size() > kMaxFileBytes) return DecodeFail("the file is too large for an AVIF picture");
  if (source.Size() < 16) return DecodeFail("not an AVIF file");

  // libavif decodes each tile of a grid with a decoder of its own; a grid of thousands of tiles
  // is refused before they are made. A file the reader does not follow is left to libavif.
  HeifContainer container;
  std::string ignored;
  if (ReadHeifContainer(source, "AVIF", container, ignored) &&
      container.inputCount > kMaxGridTiles) {
    return DecodeFail("the AVIF picture is split into too many tiles (" +
                      std::to_string(container.inputCount) + ")");
  }

  const AvifDecoderOwner decoder(avifDecoderCreate());
  if (!decoder) return DecodeFail("libavif could not start");
  avifDecoder* dec = decoder.get();
  dec->maxThreads = kThreads;
  dec->ignoreXMP = AVIF_TRUE;
  dec->ignoreExif = AVIF_TRUE;  // the container's irot and imir say how it is shown
  // As other readers take them: a clean aperture off by half a pixel, a missing pixi.
  dec->strictFlags = AVIF_STRICT_DISABLED;
  dec->imageDimensionLimit =
      kMaxSide < AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT ? kMaxSide : AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT;
  // Colour planes of up to 2 bytes a sample, and alpha.
  dec->imageSizeLimit = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(kMaxPlaneBytes / 8, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  // Only the first picture of a sequence is shown; a file claiming millions is refused.
  dec->imageCountLimit = 1u << 16;

  reader.source = &source;
  reader.io.read = ReadRange;
  reader.io.data = &reader;
  reader.io.sizeHint = source.Size();
  reader.io.persistent = source.Memory().empty() ? AVIF_FALSE : AVIF_TRUE;
  avifDecoderSetIO(dec, &reader.io);  // no destroy function: the decoder leaves it alone

  avifResult result = avifDecoderParse(dec);
  if (result != AVIF_RESULT_OK) return DecodeFail(Reason(result, dec->diag));

  // The size, transforms and colour before decoding, from the container.
  const avifImage& header = *dec->image;
  const std::uint32_t claimedWidth = header.width;
  const std::uint32_t claimedHeight = header.height;
  if (std::string refused = RefusedSize("AVIF", claimedWidth, claimedHeight); !refused.empty()) {
    return DecodeFail(std::move(refused));
  }
  const std::uint64_t bytesPerSample = header.depth > 8 ? 2 : 1;
  const std::uint64_t planes = dec->alphaPresent ? 4 : 3;
  if (std::uint64_t{claimedWidth} * claimedHeight * bytesPerSample * planes > kMaxPlaneBytes) {
    return DecodeFail("the AVIF picture is too large to decode (" +
                      SizeText(claimedWidth, claimedHeight) + ")");
  }
  // The clean aperture: the part of the coded picture that is shown.
  std::int64_t cropX = 0, cropY = 0, cropWidth = claimedWidth, cropHeight = claimedHeight;
  if (header.transformFlags & AVIF_TRANSFORM_CLAP) {
    const avifCleanApertureBox& c = header.clap;
    const std::uint32_t values[8] = {c.widthN,    c.widthD,    c.heightN,  c.heightD,
                                     c.horizOffN, c.horizOffD, c.vertOffN, c.vertOffD};
    if (!CleanAperture(values, claimedWidth, claimedHeight, cropX, cropY, cropWidth, cropHeight)) {
      return DecodeFail("the AVIF file's crop lies outside its picture");
    }
  }
  const auto width = static_cast<std::uint32_t>(cropWidth);
  const auto height = static_cast<std::uint32_t>(cropHeight);
  sink.SetOrientation(OrientationOf(header));
  TellColour(header, sink);
  if (!sink.Begin(width, height, width, height)) return DecodeFail("picture refused by the sink");

  result = avifDecoderNextImage(dec);
  if (result != AVIF_RESULT_OK) return DecodeFail(Reason(result, dec->diag));
  const avifImage& image = *dec->image;
  if (image.width != claimedWidth || image.height != claimedHeight || image.yuvPlanes[0] == nullptr)
    return DecodeFail("the AVIF picture does not match its header");

  // Subsampled chroma needs views that start on even positions: an odd crop edge (a half-pixel
  // offset) is converted from one pixel earlier and that pixel left out.
  avifPixelFormatInfo info;
  avifGetPixelFormatInfo(image.yuvFormat, &info);
  const std::uint32_t extraX = info.chromaShiftX ? static_cast<std::uint32_t>(cropX) & 1 : 0;
  const std::uint32_t extraY = info.chromaShiftY ? static_cast<std::uint32_t>(cropY) & 1 : 0;
  const auto left = static_cast<std::uint32_t>(cropX) - extraX;
  const auto top = static_cast<std::uint32_t>(cropY) - extraY;
  const std::uint32_t viewWidth = width + extraX;
  const std::uint32_t viewHeight = height + extraY;

  const AvifImageOwner view(avifImageCreateEmpty());
  if (!view) return DecodeFail("there is not enough memory");
  band.resize(std::size_t{viewWidth} * 4 * kBandRows);
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, &image);
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  // The nearest chroma sample: the same at every band's edge, and libyuv's fast path.
  rgb.chromaUpsampling = AVIF_CHROMA_UPSAMPLING_FASTEST;
  rgb.alphaPremultiplied = AVIF_FALSE;
  rgb.width = viewWidth;
  rgb.rowBytes = viewWidth * 4;
  rgb.pixels = band.data();

  for (std::uint32_t y = 0; y < viewHeight; y += kBandRows) {
    const std::uint32_t rows = std::min(kBandRows, viewHeight - y);
    const avifCropRect part{left, top + y, viewWidth, rows};
    if (avifImageSetViewRect(view.get(), &image, &part) != AVIF_RESULT_OK) {
      return DecodeFail("the AVIF file's crop does not fit its colour layout");
    }
    rgb.height = rows;
    result = avifImageYUVToRGB(view.get(), &rgb);
    if (result != AVIF_RESULT_OK) return DecodeFail(Reason(result));
    for (std::uint32_t i = 0; i < rows; ++i) {
      if (y + i < extraY) continue;
      sink.Row(y + i - extraY, band.data() + std::size_t{i} * rgb.rowBytes + extraX * 4);
    }
  }
  return DecodeOk();
}

DecodeResult DecodeAvif(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  return GuardAllocation([&] {
    Reader reader;
    std::vector<std::uint8_t> band;
    return Run(source, sink, reader, band);
  });
}

}  // namespace

Decoder AvifDecoder() {
  return kAvifModule.With(DecodeAvif);
}

}  // namespace quenmoor::imaging
