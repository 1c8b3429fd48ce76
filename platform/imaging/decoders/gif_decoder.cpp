/*
 * Decodes the first frame of a GIF with giflib, which reads from a ByteSource through a callback,
 * and delivers it as RGBA rows on a canvas the size of the logical screen. Decode skips the
 * extensions before the first image descriptor, keeping the transparent index of the last graphic
 * control extension among them, then begins the sink, sends every all-transparent row above and
 * below the frame, and then the frame's rows in stored order, which for an interlaced frame runs
 * over four passes. Colour comes from the frame's local table, else the global one. DecodeGif runs
 * Decode inside GuardAllocation.
 */
#include "platform/imaging/decoders/gif_decoder.h"

#include "platform/imaging/byte_source.h"

#include <gif_lib.h>

#include "platform/imaging/decoders/signatures.h"
#include "platform/owners/owner.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace quenmoor::imaging {

namespace {

// Passed to giflib as its user data, so that OnRead can reach the source.
struct GifJob {
  ByteSource* source;
};

// Returns what the source actually read, which may be fewer bytes than giflib asked for; a request
// of zero or less reads nothing.
int OnRead(GifFileType* gif, GifByteType* buffer, int count) {
  if (count <= 0) return 0;
  auto* job = static_cast<GifJob*>(gif->UserData);
  return static_cast<int>(job->source->Read(buffer, static_cast<std::size_t>(count)));
}

// Closes the giflib handle when the Owner goes out of scope; the error code from closing is
// ignored.
void CloseGif(GifFileType* gif) {
  int error = 0;
  DGifCloseFile(gif, &error);
}
using GifFile = Owner<GifFileType, CloseGif>;

// Skips an extension's remaining blocks; false on a read error.
bool SkipExtension(GifFileType* gif, GifByteType* block) {
  // Each call reads the next sub-block; giflib sets `block` to null after the last one.
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

DecodeResult Decode(ByteSource& source, RowSink& sink) {
  GifJob job{&source};
  int error = 0;
  // Opening reads the screen descriptor and the global colour table; its error code picks the
  // message below.
  const GifFile gif(DGifOpen(&job, OnRead, &error));
  if (!gif) {
    return DecodeFail(error == D_GIF_ERR_NOT_GIF_FILE  ? "it is not a GIF file"
                      : error == D_GIF_ERR_READ_FAILED ? "the GIF data ends early"
                                                       : "the GIF header is damaged");
  }

  // -1 means no colour index is transparent, as when no graphic control extension precedes the
  // frame.
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
      return DecodeFail("the GIF data ends early");
    // A terminator before any image descriptor means the file has no frame at all.
    if (record == TERMINATE_RECORD_TYPE) return DecodeFail("the GIF holds no picture");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) {
        return DecodeFail("the GIF data ends early");
      }
      // Graphic control: flags, delay (2 bytes), transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        transparent = (block[1] & 1) ? block[4] : -1;
      }
      if (!SkipExtension(gif.get(), block)) return DecodeFail("the GIF data ends early");
      continue;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) break;
    // Any other record type before the first image is taken as damage.
    return DecodeFail("the GIF data is damaged");
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
    return DecodeFail("the GIF's picture header is damaged");

  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0) {
    return DecodeFail("the GIF header claims a picture of " + std::to_string(frame.Width) + " x " +
                      std::to_string(frame.Height) + " pixels at " + std::to_string(frame.Left) +
                      ", " + std::to_string(frame.Top));
  }
  // A frame's local colour table takes precedence over the global one.
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (colours == nullptr || colours->Colors == nullptr || colours->ColorCount <= 0) {
    return DecodeFail("the GIF has no colour table");
  }
  // The picture is the logical screen, grown to hold the first frame where it reaches past it.
  const auto canvasWidth =
      static_cast<std::uint32_t>(std::max(gif->SWidth, frame.Left + frame.Width));
  const auto canvasHeight =
      static_cast<std::uint32_t>(std::max(gif->SHeight, frame.Top + frame.Height));
  if (!sink.Begin(canvasWidth, canvasHeight, canvasWidth, canvasHeight)) {
    return DecodeFail("the picture could not be stored");
  }

  // Rows above and below the frame are transparent; every row is delivered, since the kit fails
  // a picture whose rows stop early.
  const auto frameWidth = static_cast<std::uint32_t>(frame.Width);
  const auto frameHeight = static_cast<std::uint32_t>(frame.Height);
  const auto left = static_cast<std::uint32_t>(frame.Left);
  std::vector<GifPixelType> indices(frameWidth);
  // One canvas row, all zero (transparent); only the frame's columns are ever overwritten, so the
  // columns beside the frame stay transparent in every row.
  std::vector<std::uint8_t> rgba(std::size_t{canvasWidth} * 4, 0);
  std::uint8_t* out = rgba.data() + std::size_t{left} * 4;
  const auto top = static_cast<std::uint32_t>(frame.Top);
  for (std::uint32_t y = 0; y < canvasHeight; ++y) {
    // Rows outside the frame are sent first from the still-zero buffer, so rows reach the sink out
    // of top-to-bottom order.
    if (y < top || y >= top + frameHeight) sink.Row(y, rgba.data());
  }

  // Interlaced frames store rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
  static constexpr std::uint32_t kStart[] = {0, 4, 2, 1};
  static constexpr std::uint32_t kStep[] = {8, 8, 4, 2};
  // A 10-row interlaced frame is read as rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and
  // 9.
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const std::uint32_t start = frame.Interlace ? kStart[pass] : 0;
    const std::uint32_t step = frame.Interlace ? kStep[pass] : 1;
    for (std::uint32_t y = start; y < frameHeight; y += step) {
      if (DGifGetLine(gif.get(), indices.data(), frame.Width) == GIF_ERROR) {
        return DecodeFail("the GIF data ends early");
      }
      for (std::uint32_t x = 0; x < frameWidth; ++x) {
        const int index = indices[x];
        std::uint8_t* px = out + std::size_t{x} * 4;
        // The transparent index, and any index past the end of the colour table, becomes a fully
        // transparent pixel.
        if (index == transparent || index >= colours->ColorCount) {
          std::memset(px, 0, 4);
        } else {
          const GifColorType& c = colours->Colors[index];
          px[0] = c.Red, px[1] = c.Green, px[2] = c.Blue, px[3] = 255;
        }
      }
      // Frame row y lies on canvas row Top + y.
      sink.Row(static_cast<std::uint32_t>(frame.Top) + y, rgba.data());
    }
  }
  return DecodeOk();
}

// The decode options are not used; decoding runs inside GuardAllocation.
DecodeResult DecodeGif(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  return GuardAllocation([&] { return Decode(source, sink); });
}

}  // namespace

// Couples the GIF module's entry with DecodeGif.
Decoder GifDecoder() {
  return kGifModule.With(DecodeGif);
}

}  // namespace quenmoor::imaging
