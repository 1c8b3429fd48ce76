#include "platform/imaging/decoders/ico.h"

#include <cstring>

#include "platform/imaging/decoders/bmp.h"

namespace quenmoor::imaging {
namespace {

using small::Reader;

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Entry {
  std::uint32_t area = 0;
  std::uint32_t bits = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

bool SniffIco(std::span<const std::uint8_t> head) {
  if (head.size() < 6 || head[0] != 0 || head[1] != 0 || (head[2] != 1 && head[2] != 2) ||
      head[3] != 0)
    return false;
  const std::uint32_t count = head[4] | (head[5] << 8);
  if (count == 0) return false;
  if (head.size() < 22) return true;
  const std::uint32_t size =
      head[14] | (head[15] << 8) | (head[16] << 16) | (static_cast<std::uint32_t>(head[17]) << 24);
  const std::uint32_t offset =
      head[18] | (head[19] << 8) | (head[20] << 16) | (static_cast<std::uint32_t>(head[21]) << 24);
  return size > 0 && offset >= 6 + 16 * count;
}

// A device-independent bitmap entry: colour rows, then the AND mask, both bottom-up.
DecodeResult DecodeDibEntry(ByteSource& entry, RowSink& sink) {
  Reader in(entry);
  dib::Header h;
  if (auto r = dib::ReadHeader(in, h); !r.ok) return r;
  if (h.compression != dib::kRgb && h.compression != dib::kBitfields)
    return DecodeFail("the icon's compression is not supported");
  // The header's height covers the colour rows and the mask together.
  const std::uint32_t rows = h.height / 2;
  if (rows == 0) return DecodeFail("the icon's picture has no rows");
  const std::uint32_t count = dib::PaletteEntries(h, 256);
  std::vector<small::Rgba> palette;
  if (auto r = dib::ReadPalette(in, h, count, palette); !r.ok) return r;

  dib::Pixels p;
  p.rows = rows;
  p.pixelOffset = h.paletteOffset + std::uint64_t{count} * (h.core ? 3 : 4);
  const std::uint64_t stride = small::RowBytes(h.width, h.bitCount, 4);
  if (!small::RowsFit(entry.Size(), p.pixelOffset, stride, rows, stride))
    return DecodeFail("the icon's picture ends early");
  p.maskOffset = p.pixelOffset + stride * rows;

  // 32-bit pictures carry their own alpha, unless every alpha byte is zero (pictures made for
  // systems without alpha), which leaves the transparency to the mask.
  p.iconAlpha = h.bitCount == 32 && h.compression == dib::kRgb;
  // Some writers leave the mask out; the picture is then opaque.
  Reader mask(entry);
  const std::uint64_t maskStride = small::RowBytes(h.width, 1, 4);
  if (h.masks[3] == 0 && small::RowsFit(entry.Size(), p.maskOffset, maskStride, rows, maskStride))
    p.mask = &mask;
  return dib::DecodePixels(in, h, palette, p, sink);
}

DecodeResult DecodeIco(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  Reader in(source);
  std::uint16_t reserved, type, count;
  if (!in.U16LE(reserved) || !in.U16LE(type) || !in.U16LE(count))
    return DecodeFail("the icon's header ends early");
  if (reserved != 0 || (type != 1 && type != 2)) return DecodeFail("it is not an icon or cursor");
  if (count == 0) return DecodeFail("the icon holds no pictures");

  // The directory's sizes pick the picture (0 stands for 256); a cursor's directory holds the hot
  // spot where an icon's holds the depth.
  Entry best;
  bool found = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t wh[4];
    std::uint16_t planes, bits;
    Entry e;
    if (!in.Bytes(wh, 4) || !in.U16LE(planes) || !in.U16LE(bits) || !in.U32LE(e.size) ||
        !in.U32LE(e.offset))
      return DecodeFail("the icon's list of pictures ends early");
    e.area = (wh[0] ? wh[0] : 256u) * (wh[1] ? wh[1] : 256u);
    e.bits = type == 1 ? bits : 0;
    if (e.size == 0 || e.offset > in.Size() || e.size > in.Size() - e.offset) continue;
    if (!found || e.area > best.area || (e.area == best.area && e.bits > best.bits)) best = e;
    found = true;
  }
  if (!found) return DecodeFail("the icon's pictures would lie past the end of the file");

  small::SubSource entry(source, best.offset, best.size);
  std::uint8_t signature[8] = {};
  if (best.size >= 8 && (!entry.Seek(0) || entry.Read(signature, 8) != 8))
    return DecodeFail("the icon's picture cannot be read");
  if (std::memcmp(signature, kPngSignature, 8) == 0) {
    // Large icons store a whole PNG file; the kit's PNG decoder reads it, bounded by the entry.
    for (const Decoder& d : AllDecoders())
      if (d.type == kTypePng) {
        if (!entry.Seek(0)) return DecodeFail("the icon's picture cannot be read");
        return d.Decode(entry, sink, options);
      }
    return DecodeFail("the icon's PNG picture cannot be read");
  }
  return DecodeDibEntry(entry, sink);
}

}  // namespace

Decoder IcoDecoder() {
  return {kTypeIco, "ICO", SniffIco, DecodeIco};
}

}  // namespace quenmoor::imaging
