#include "platform/imaging/decoders/bmp.h"

#include <bit>

namespace quenmoor::imaging {
namespace dib {
namespace {

using small::Reader;
using small::Rgba;

// One channel of a bit-field pixel: where it sits and its largest value.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  std::uint8_t Get(std::uint32_t v, std::uint8_t absent) const {
    return mask ? small::Scale8((v & mask) >> shift, max) : absent;
  }
};

// Turns one stored row of an uncompressed bitmap into RGBA.
class RowConverter {
 public:
  RowConverter(const Header& h, const std::vector<Rgba>& palette, bool alpha32)
      : h_(h),
        palette_(palette),
        r_(Mask(0, alpha32)),
        g_(Mask(1, alpha32)),
        b_(Mask(2, alpha32)),
        a_(Mask(3, alpha32)) {}

  void Convert(const std::uint8_t* src, std::uint8_t* out) const {
    const std::uint32_t w = h_.width;
    switch (h_.bitCount) {
      case 16:
        for (std::uint32_t x = 0; x < w; ++x, src += 2, out += 4)
          Bitfield(static_cast<std::uint32_t>(src[0] | (src[1] << 8)), out);
        break;
      case 24:
        for (std::uint32_t x = 0; x < w; ++x, src += 3, out += 4)
          small::Put(out, src[2], src[1], src[0]);
        break;
      case 32:
        for (std::uint32_t x = 0; x < w; ++x, src += 4, out += 4)
          Bitfield(
              src[0] | (src[1] << 8) | (src[2] << 16) | (static_cast<std::uint32_t>(src[3]) << 24),
              out);
        break;
      default:
        for (std::uint32_t x = 0; x < w; ++x, out += 4)
          small::Put(out, Color(small::PackedIndex(src, x, h_.bitCount)));
        break;
    }
  }

  Rgba Color(std::uint32_t index) const {
    // An index past the palette shows black rather than failing the whole picture.
    return index < palette_.size() ? palette_[index] : Rgba{};
  }

 private:
  std::uint32_t Mask(int i, bool alpha32) const {
    if (h_.compression == kBitfields || h_.compression == kAlphaBitfields) return h_.masks[i];
    if (h_.bitCount == 16) {
      static constexpr std::uint32_t k555[4] = {0x7C00, 0x03E0, 0x001F, 0};
      return k555[i];
    }
    // Without bit fields the fourth byte is reserved (often garbage), except in icons.
    static constexpr std::uint32_t k888[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0};
    if (i == 3) return alpha32 ? 0xFF000000u : 0;
    return k888[i];
  }
  void Bitfield(std::uint32_t v, std::uint8_t* out) const {
    small::Put(out, r_.Get(v, 0), g_.Get(v, 0), b_.Get(v, 0), a_.Get(v, 255));
  }

  const Header& h_;
  const std::vector<Rgba>& palette_;
  Channel r_, g_, b_, a_;
};

DecodeResult DecodeUncompressed(Reader& in, const Header& h, const std::vector<Rgba>& palette,
                                const Pixels& p, RowSink& sink) {
  const std::uint64_t stride = small::RowBytes(h.width, h.bitCount, 4);
  const std::uint64_t used = small::RowBytes(h.width, h.bitCount, 1);
  // The last row may lack its padding; some writers leave it out.
  if (!small::RowsFit(in.Size(), p.pixelOffset, stride, p.rows, used))
    return DecodeFail("the BMP data ends early");
  if (!sink.Begin(h.width, p.rows, h.width, p.rows))
    return DecodeFail("the picture could not be stored");
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(stride));
  bool alpha32 = p.alpha32;
  small::Reader* mask = p.mask;
  if (p.iconAlpha) {
    if (!in.Seek(p.pixelOffset)) return DecodeFail("the icon's picture ends early");
    for (std::uint32_t y = 0; y < p.rows && !alpha32; ++y) {
      if (!in.Bytes(raw.data(), raw.size())) return DecodeFail("the icon's picture ends early");
      for (std::size_t i = 3; i < raw.size(); i += 4)
        if (raw[i]) alpha32 = true;
    }
    if (alpha32) mask = nullptr;
  }
  const std::uint64_t maskStride = small::RowBytes(h.width, 1, 4);
  std::vector<std::uint8_t> maskRow;
  if (mask) maskRow.resize(static_cast<std::size_t>(maskStride));

  std::vector<std::uint8_t> rgba(std::size_t{h.width} * 4);
  const RowConverter convert(h, palette, alpha32);
  if (!in.Seek(p.pixelOffset))
    return DecodeFail("the BMP's pixels would lie past the end of the file");
  for (std::uint32_t r = 0; r < p.rows; ++r) {
    const std::uint64_t take = r + 1 == p.rows ? used : stride;
    if (!in.Bytes(raw.data(), static_cast<std::size_t>(take)))
      return DecodeFail("the BMP data ends early");
    convert.Convert(raw.data(), rgba.data());
    if (mask) {
      if (!mask->Seek(p.maskOffset + r * maskStride) ||
          !mask->Bytes(maskRow.data(), maskRow.size()))
        return DecodeFail("the icon's mask ends early");
      for (std::uint32_t x = 0; x < h.width; ++x)
        if (small::PackedIndex(maskRow.data(), x, 1)) rgba[std::size_t{x} * 4 + 3] = 0;
    }
    sink.Row(h.topDown ? r : p.rows - 1 - r, rgba.data());
  }
  return DecodeOk();
}

// RLE8 and RLE4. Pixels that the codes skip (deltas, early ends of line) stay transparent. Runs
// that reach past the row's end are cut at the end. A file whose codes stop before the last row,
// by running out or by an end of bitmap, has lost its pixels and fails.
DecodeResult DecodeRle(Reader& in, const Header& h, const std::vector<Rgba>& palette,
                       const Pixels& p, RowSink& sink) {
  // Ends of line, deltas and the end-of-bitmap code let a few bytes cover any number of pixels;
  // a plain run covers at most 255 pixels per two bytes. Refuse pictures far larger than their
  // data could honestly describe, so that a tiny file cannot keep us busy delivering empty rows.
  constexpr std::uint64_t kFreePixels = 1ull << 24;
  constexpr std::uint64_t kMaxPixelsPerByte = 1024;
  const std::uint64_t pixels = std::uint64_t{h.width} * p.rows;
  const std::uint64_t data = in.Size() > p.pixelOffset ? in.Size() - p.pixelOffset : 0;
  if (pixels > kFreePixels && pixels / kMaxPixelsPerByte > data)
    return DecodeFail("the BMP data is far too short for its picture");
  if (!in.Seek(p.pixelOffset))
    return DecodeFail("the BMP's pixels would lie past the end of the file");
  if (!sink.Begin(h.width, p.rows, h.width, p.rows))
    return DecodeFail("the picture could not be stored");

  const RowConverter convert(h, palette, false);
  const bool four = h.compression == kRle4;
  std::vector<std::uint8_t> rgba(std::size_t{h.width} * 4, 0);
  std::uint32_t row = 0;
  std::uint32_t x = 0;
  auto put = [&](std::uint32_t index) {
    if (x < h.width) small::Put(&rgba[std::size_t{x} * 4], convert.Color(index));
    ++x;
  };
  // Delivers the current row and moves to the next; true when every row is done.
  auto nextRow = [&]() {
    sink.Row(h.topDown ? row : p.rows - 1 - row, rgba.data());
    std::fill(rgba.begin(), rgba.end(), std::uint8_t{0});
    return ++row == p.rows;
  };

  while (row < p.rows) {
    std::uint8_t count, value;
    if (!in.U8(count) || !in.U8(value)) return DecodeFail("the BMP data ends early");
    if (count > 0) {
      const std::uint32_t start = x;
      for (std::uint32_t i = 0; i < count && x < h.width; ++i)
        put(four ? ((i & 1) ? value & 15u : value >> 4) : value);
      x = std::min<std::uint32_t>(start + count, h.width);
      continue;
    }
    if (value == 0) {  // end of line
      if (nextRow()) break;
      x = 0;
    } else if (value == 1) {  // end of bitmap
      if (row + 1 < p.rows) return DecodeFail("BMP RLE data ends before its last row");
      nextRow();
      break;
    } else if (value == 2) {  // delta
      std::uint8_t dx, dy;
      if (!in.U8(dx) || !in.U8(dy)) return DecodeFail("the BMP data ends early");
      x = std::min<std::uint32_t>(x + dx, h.width);
      bool done = false;
      for (std::uint32_t i = 0; i < dy && !done; ++i) done = nextRow();
      if (done) break;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      const std::uint32_t bytes = four ? (value + 1u) / 2 : value;
      std::uint8_t run[256];
      if (!in.Bytes(run, (bytes + 1u) & ~1u)) return DecodeFail("the BMP data ends early");
      for (std::uint32_t i = 0; i < value && x < h.width; ++i)
        put(four ? ((i & 1) ? run[i / 2] & 15u : run[i / 2] >> 4) : run[i]);
      x = std::min<std::uint32_t>(x, h.width);
    }
  }
  return DecodeOk();
}

}  // namespace

DecodeResult ReadHeader(Reader& in, Header& h) {
  const std::uint64_t start = in.Tell();
  std::uint32_t size;
  if (!in.U32LE(size)) return DecodeFail("the BMP header ends early");
  h = Header{};
  h.headerSize = size;
  std::int64_t height;
  if (size == 12) {  // OS/2 1.x core header
    std::uint16_t w, hh, planes;
    if (!in.U16LE(w) || !in.U16LE(hh) || !in.U16LE(planes) || !in.U16LE(h.bitCount))
      return DecodeFail("the BMP header ends early");
    h.core = true;
    h.width = w;
    height = hh;
  } else if (size >= 16 && size <= 4096) {
    std::int32_t w, hh;
    std::uint16_t planes;
    if (!in.I32LE(w) || !in.I32LE(hh) || !in.U16LE(planes) || !in.U16LE(h.bitCount))
      return DecodeFail("the BMP header ends early");
    if (w <= 0) return DecodeFail("the BMP header claims an empty picture");
    h.width = static_cast<std::uint32_t>(w);
    height = hh;
    // Fields after the bit count; short OS/2 2.x headers leave them out and mean zero.
    std::uint32_t fields[6] = {0, 0, 0, 0, 0, 0};  // compression .. colours important
    const std::uint32_t present = std::min<std::uint32_t>((size - 16) / 4, 6);
    for (std::uint32_t i = 0; i < present; ++i)
      if (!in.U32LE(fields[i])) return DecodeFail("the BMP header ends early");
    h.compression = fields[0];
    h.colorsUsed = fields[4];
    // OS/2 2.x headers (64 bytes or cut short) number their own compressions differently.
    const bool os2 = size != 40 && size != 52 && size != 56 && size < 108;
    if (os2 && (h.compression == 3 || h.compression == 4))
      return DecodeFail("OS/2 Huffman and RLE24 bitmaps are not supported");
    if (!os2 && size >= 52) {
      const std::uint32_t maskCount = size >= 56 ? 4 : 3;
      for (std::uint32_t i = 0; i < maskCount; ++i)
        if (!in.U32LE(h.masks[i])) return DecodeFail("the BMP header ends early");
    }
  } else {
    return DecodeFail("this kind of BMP header is not known");
  }
  if (height < 0) {
    h.topDown = true;
    height = -height;
  }
  if (!SizeAcceptable(h.width, static_cast<std::uint64_t>(height)))
    return DecodeFail("the BMP header claims an empty or too large picture");
  h.height = static_cast<std::uint32_t>(height);

  // Bit-field masks of a 40-byte header follow it.
  std::uint64_t after = start + size;
  if (size == 40 && (h.compression == kBitfields || h.compression == kAlphaBitfields)) {
    const std::uint32_t maskCount = h.compression == kAlphaBitfields ? 4 : 3;
    if (!in.Seek(after)) return DecodeFail("the BMP header ends early");
    for (std::uint32_t i = 0; i < maskCount; ++i)
      if (!in.U32LE(h.masks[i])) return DecodeFail("the BMP's colour masks end early");
    after += 4 * maskCount;
  }
  if (after > in.Size()) return DecodeFail("the BMP header ends early");
  h.paletteOffset = after;

  switch (h.compression) {
    case kRgb:
      if (!IsPaletted(h.bitCount) && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32)
        return DecodeFail("this BMP bit depth is not supported");
      break;
    case kRle8:
      if (h.bitCount != 8)
        return DecodeFail("the BMP header is damaged (RLE8 needs 8 bits a pixel)");
      break;
    case kRle4:
      if (h.bitCount != 4)
        return DecodeFail("the BMP header is damaged (RLE4 needs 4 bits a pixel)");
      break;
    case kBitfields:
    case kAlphaBitfields:
      if (h.bitCount != 16 && h.bitCount != 32)
        return DecodeFail("the BMP header is damaged (colour masks need 16 or 32 bits a pixel)");
      break;
    case kJpeg:
    case kPng:
      return DecodeFail("BMPs holding JPEG or PNG data are not supported");
    default:
      return DecodeFail("this BMP compression is not supported");
  }
  if (h.core && h.compression != kRgb) return DecodeFail("the BMP header is damaged");
  return DecodeOk();
}

std::uint32_t PaletteEntries(const Header& h, std::uint64_t maxEntries) {
  if (!IsPaletted(h.bitCount)) return 0;
  const std::uint32_t full = 1u << h.bitCount;
  std::uint64_t n = (h.colorsUsed == 0 || h.colorsUsed > full) ? full : h.colorsUsed;
  return static_cast<std::uint32_t>(std::min(n, maxEntries));
}

DecodeResult ReadPalette(Reader& in, const Header& h, std::uint32_t count,
                         std::vector<Rgba>& palette) {
  const std::uint32_t entry = h.core ? 3 : 4;
  if (!in.Seek(h.paletteOffset))
    return DecodeFail("the BMP palette would lie past the end of the file");
  palette.assign(count, Rgba{});
  for (auto& c : palette) {
    std::uint8_t bgr[4];
    if (!in.Bytes(bgr, entry)) return DecodeFail("the BMP palette ends early");
    c = Rgba{bgr[2], bgr[1], bgr[0], 255};
  }
  return DecodeOk();
}

DecodeResult DecodePixels(Reader& in, const Header& h, const std::vector<Rgba>& palette,
                          const Pixels& p, RowSink& sink) {
  if (h.compression == kRle8 || h.compression == kRle4) {
    if (p.mask) return DecodeFail("the icon's compression is not supported");
    return DecodeRle(in, h, palette, p, sink);
  }
  return DecodeUncompressed(in, h, palette, p, sink);
}

}  // namespace dib

namespace {

bool SniffBmp(std::span<const std::uint8_t> head) {
  if (head.size() < 2 || head[0] != 'B' || head[1] != 'M') return false;
  if (head.size() < 18) return true;
  const std::uint32_t size =
      head[14] | (head[15] << 8) | (head[16] << 16) | (static_cast<std::uint32_t>(head[17]) << 24);
  return size == 12 || (size >= 16 && size <= 4096);
}

DecodeResult DecodeBmp(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  small::Reader in(source);
  std::uint8_t magic[2];
  std::uint32_t fileSize, reserved, offBits;
  if (!in.Bytes(magic, 2) || !in.U32LE(fileSize) || !in.U32LE(reserved) || !in.U32LE(offBits))
    return DecodeFail("the BMP header ends early");
  if (magic[0] != 'B' || magic[1] != 'M') return DecodeFail("it is not a BMP file");

  dib::Header h;
  if (auto r = dib::ReadHeader(in, h); !r.ok) return r;

  // The pixel offset may cut the palette short (writers store only the colours used); an offset
  // of zero or inside the header means "right after the palette".
  const std::uint32_t entry = h.core ? 3 : 4;
  std::uint64_t maxEntries = 256;
  if (offBits > h.paletteOffset) maxEntries = (offBits - h.paletteOffset) / entry;
  const std::uint32_t count = dib::PaletteEntries(h, maxEntries);
  if (dib::IsPaletted(h.bitCount) && count == 0) return DecodeFail("the BMP palette is empty");
  std::vector<small::Rgba> palette;
  if (auto r = dib::ReadPalette(in, h, count, palette); !r.ok) return r;

  dib::Pixels p;
  p.rows = h.height;
  p.pixelOffset =
      offBits >= h.paletteOffset ? offBits : h.paletteOffset + std::uint64_t{count} * entry;
  return dib::DecodePixels(in, h, palette, p, sink);
}

}  // namespace

Decoder BmpDecoder() {
  return {kTypeBmp, "BMP", SniffBmp, DecodeBmp};
}

}  // namespace quenmoor::imaging
