/*
 * Decodes TGA pictures. Parse reads the fixed 18-byte little-endian header, and Problem turns away
 * headers that are unsupported or inconsistent. SniffTga adds stricter checks because the format
 * has no signature. DecodeTga skips the ID field, turns any colour map into RGBA entries and
 * checks that enough data remains before Begin. It then reads pixels raw or as RLE packets,
 * converts each through toRgba and hands each finished row to the sink.
 */
#include "platform/imaging/decoders/tga.h"

#include <vector>

#include "platform/imaging/decoders/small_reader.h"

namespace quenmoor::imaging {
namespace {

using small::Reader;
using small::Rgba;

// Fields in file order; bytes 8 to 11 of the header are read by nothing.
struct Header {
  std::uint8_t idLength = 0;
  std::uint8_t mapType = 0;
  std::uint8_t imageType = 0;
  std::uint16_t mapFirst = 0;
  std::uint16_t mapLength = 0;
  std::uint8_t mapBits = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bits = 0;
  std::uint8_t descriptor = 0;

  // Bit 3 of the type marks RLE, so types 9, 10 and 11 are the RLE forms of 1, 2 and 3.
  std::uint8_t kind() const { return imageType & 7; }  // 1 mapped, 2 true colour, 3 grey
  bool rle() const { return imageType & 8; }
  std::uint8_t alphaBits() const { return descriptor & 15; }
};

// `b` must hold at least 18 bytes; e.g. b[12] = 0x20, b[13] = 0x01 gives width 0x0120 = 288.
Header Parse(const std::uint8_t* b) {
  Header h;
  h.idLength = b[0];
  h.mapType = b[1];
  h.imageType = b[2];
  h.mapFirst = static_cast<std::uint16_t>(b[3] | (b[4] << 8));
  h.mapLength = static_cast<std::uint16_t>(b[5] | (b[6] << 8));
  h.mapBits = b[7];
  h.width = static_cast<std::uint16_t>(b[12] | (b[13] << 8));
  h.height = static_cast<std::uint16_t>(b[14] | (b[15] << 8));
  h.bits = b[16];
  h.descriptor = b[17];
  return h;
}

bool IsColorBits(std::uint8_t bits) {
  return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Why a header cannot be decoded, or null when it can.
const char* Problem(const Header& h) {
  if (h.imageType != 1 && h.imageType != 2 && h.imageType != 3 && h.imageType != 9 &&
      h.imageType != 10 && h.imageType != 11)
    return "this kind of TGA is not supported";
  if (h.mapType > 1) return "the TGA colour map is damaged";
  // A present map must name a colour depth for its entries and hold at least one entry.
  if (h.mapType == 1 && (!IsColorBits(h.mapBits) || h.mapLength == 0))
    return "the TGA colour map is damaged";
  if (h.mapType == 0 && h.mapLength != 0) return "the TGA colour map is damaged";
  // Bits 6 and 7 of the descriptor give the interleaving.
  if (h.descriptor & 0xC0) return "interleaved TGA pictures are not supported";
  if (h.alphaBits() > 8) return "the TGA's alpha depth is damaged";
  switch (h.kind()) {
    case 1:
      if (h.mapType != 1 || (h.bits != 8 && h.bits != 16))
        return "the TGA's colour-mapped depth is not supported";
      break;
    case 2:
      if (!IsColorBits(h.bits)) return "the TGA's colour depth is not supported";
      break;
    default:
      if (h.bits != 8 && h.bits != 16) return "the TGA's grey depth is not supported";
      break;
  }
  if (h.width == 0 || h.height == 0) return "the TGA header claims an empty picture";
  return nullptr;
}

bool SniffTga(std::span<const std::uint8_t> head) {
  if (head.size() < 18) return false;
  const Header h = Parse(head.data());
  if (Problem(h)) return false;
  // An unmapped picture names no map entry size either, and alpha fits in its pixels.
  if (h.mapType == 0 && (h.mapFirst != 0 || h.mapBits != 0)) return false;
  // A 32-bit pixel has room for 8 alpha bits and a 16-bit one for 1; 15- and 24-bit pixels have
  // none.
  if (h.kind() == 2 && h.alphaBits() > (h.bits == 32 ? 8 : h.bits == 16 ? 1 : 0)) return false;
  return true;
}

// A 15/16-bit value (x RRRRR GGGGG BBBBB).
Rgba Color16(std::uint32_t v, bool alpha) {
  // Each 5-bit channel is scaled to 0..255; the top bit is alpha only when the caller asks for it,
  // else the pixel is opaque.
  return Rgba{small::Scale8((v >> 10) & 31, 31), small::Scale8((v >> 5) & 31, 31),
              small::Scale8(v & 31, 31),
              static_cast<std::uint8_t>(alpha ? ((v & 0x8000) ? 255 : 0) : 255)};
}

Rgba Color(const std::uint8_t* p, std::uint8_t bits, bool alpha) {
  switch (bits) {
    case 15:
    case 16:
      // Only a 16-bit value takes alpha from its top bit; a 15-bit one is always opaque.
      return Color16(static_cast<std::uint32_t>(p[0] | (p[1] << 8)), alpha && bits == 16);
    case 24:
      // Stored in B, G, R order.
      return Rgba{p[2], p[1], p[0], 255};
    default:
      return Rgba{p[2], p[1], p[0], alpha ? p[3] : std::uint8_t{255}};
  }
}

DecodeResult DecodeTga(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  Reader in(source);
  std::uint8_t raw[18];
  if (!in.Bytes(raw, sizeof raw)) return DecodeFail("the TGA header ends early");
  const Header h = Parse(raw);
  if (const char* problem = Problem(h)) return DecodeFail(problem);
  if (!in.Skip(h.idLength)) return DecodeFail("the TGA header ends early");
  const bool alpha = h.alphaBits() > 0;

  std::vector<Rgba> map;
  if (h.mapType == 1) {
    // Entry size rounded up to whole bytes: 15 or 16 bits take 2, 24 take 3, 32 take 4, so `e` is
    // always large enough.
    const std::uint32_t entryBytes = (h.mapBits + 7u) / 8;
    map.resize(h.mapLength);
    std::uint8_t e[4];
    for (auto& c : map) {
      if (!in.Bytes(e, entryBytes)) return DecodeFail("the TGA colour map ends early");
      c = Color(e, h.mapBits, alpha);
    }
  }

  const std::uint32_t pixelBytes = (h.bits + 7u) / 8;
  const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
  // Uncompressed data must hold every row before the sink allocates.
  if (!h.rle() && !small::RowsFit(in.Size(), in.Tell(), std::uint64_t{h.width} * pixelBytes,
                                  h.height, std::uint64_t{h.width} * pixelBytes))
    return DecodeFail("the TGA data ends early");
  // An RLE packet holds at most 128 pixels and takes a byte and a pixel at least.
  if (h.rle() && (pixels + 127) / 128 * (1 + pixelBytes) > in.Remaining())
    return DecodeFail("the TGA data ends early");
  // Begin comes only after the size checks, so a header that claims a huge picture with no data
  // behind it costs nothing.
  if (!sink.Begin(h.width, h.height, h.width, h.height))
    return DecodeFail("the picture could not be stored");

  auto toRgba = [&](const std::uint8_t* p, std::uint8_t* out) {
    switch (h.kind()) {
      case 1: {
        const std::uint32_t index =
            h.bits == 8 ? p[0] : static_cast<std::uint32_t>(p[0] | (p[1] << 8));
        // Indices outside the map show black rather than failing the picture.
        const bool inMap = index >= h.mapFirst && index - h.mapFirst < map.size();
        // E.g. mapFirst 16 and index 20 pick map entry 4.
        small::Put(out, inMap ? map[index - h.mapFirst] : Rgba{});
        break;
      }
      case 2:
        small::Put(out, Color(p, h.bits, alpha));
        break;
      default:
        // Grey pictures repeat the first byte in R, G and B; a 16-bit grey pixel takes its second
        // byte as alpha only when the descriptor claims alpha.
        small::Put(out, p[0], p[0], p[0], h.bits == 16 && alpha ? p[1] : std::uint8_t{255});
        break;
    }
  };

  const bool rightToLeft = h.descriptor & 0x10;
  const bool topDown = h.descriptor & 0x20;
  std::vector<std::uint8_t> rgba(std::size_t{h.width} * 4);
  // For a repeat packet this holds the pixel that every step of the run reuses, even after the run
  // crosses into the next row.
  std::uint8_t pixel[4] = {};
  std::uint32_t runLeft = 0;  // RLE packets may run on into the next row
  bool repeat = false;
  for (std::uint32_t r = 0; r < h.height; ++r) {
    for (std::uint32_t i = 0; i < h.width; ++i) {
      if (h.rle()) {
        if (runLeft == 0) {
          std::uint8_t packet;
          if (!in.U8(packet)) return DecodeFail("the TGA data ends early");
          // High bit marks a repeat packet, and the low seven bits hold the count less one: 0x83
          // repeats one pixel 4 times, while 0x05 is followed by 6 literal pixels.
          repeat = packet & 0x80;
          runLeft = (packet & 0x7Fu) + 1;
          if (repeat && !in.Bytes(pixel, pixelBytes)) return DecodeFail("the TGA data ends early");
        }
        if (!repeat && !in.Bytes(pixel, pixelBytes)) return DecodeFail("the TGA data ends early");
        --runLeft;
      } else if (!in.Bytes(pixel, pixelBytes)) {
        return DecodeFail("the TGA data ends early");
      }
      // Bit 4 of the descriptor stores rows right to left, so the pixel is mirrored into place.
      const std::uint32_t x = rightToLeft ? h.width - 1 - i : i;
      toRgba(pixel, &rgba[std::size_t{x} * 4]);
    }
    // Rows are stored bottom-up unless bit 5 is set: with height 100, stored row 0 becomes row 99.
    sink.Row(topDown ? r : h.height - 1 - r, rgba.data());
  }
  return DecodeOk();
}

}  // namespace

Decoder TgaDecoder() {
  // Pairs the sniff with the decoder under the TGA type.
  return {kTypeTga, "TGA", SniffTga, DecodeTga};
}

}  // namespace quenmoor::imaging
