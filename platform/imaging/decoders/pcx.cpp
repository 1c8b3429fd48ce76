#include "platform/imaging/decoders/pcx.h"

#include <vector>

#include "platform/imaging/decoders/small_reader.h"

namespace quenmoor::imaging {
namespace {

using small::Reader;
using small::Rgba;

constexpr std::size_t kHeaderSize = 128;

struct Header {
  std::uint8_t version = 0;
  std::uint8_t encoding = 0;
  std::uint8_t bits = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t planes = 0;
  std::uint16_t bytesPerLine = 0;
  std::uint16_t paletteType = 0;             // 1 colour, 2 grey
  const std::uint8_t* egaPalette = nullptr;  // 16 RGB entries
};

std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Reads the header fields and says why they cannot be decoded, or null when they can.
const char* Parse(const std::uint8_t* b, Header& h) {
  if (b[0] != 0x0A) return "it is not a PCX file";
  h.version = b[1];
  h.encoding = b[2];
  h.bits = b[3];
  const std::uint16_t xmin = Le16(b + 4), ymin = Le16(b + 6), xmax = Le16(b + 8),
                      ymax = Le16(b + 10);
  h.planes = b[65];
  h.bytesPerLine = Le16(b + 66);
  h.paletteType = Le16(b + 68);
  h.egaPalette = b + 16;
  if (h.version > 5 || h.version == 1) return "this PCX version is not known";
  if (h.encoding > 1) return "this PCX encoding is not known";
  if (xmax < xmin || ymax < ymin) return "the PCX header claims an empty picture";
  h.width = xmax - xmin + 1u;
  h.height = ymax - ymin + 1u;
  const bool planar = h.bits == 1 && h.planes >= 1 && h.planes <= 4;
  const bool packed = (h.bits == 2 || h.bits == 4 || h.bits == 8) && h.planes == 1;
  const bool rgb = h.bits == 8 && (h.planes == 3 || h.planes == 4);
  if (!planar && !packed && !rgb) return "this kind of PCX is not supported";
  if (std::uint64_t{h.bytesPerLine} * 8 < std::uint64_t{h.width} * h.bits)
    return "the PCX header is damaged (a line shorter than the picture)";
  return nullptr;
}

// The sniff sees at most 64 bytes: the plane count and line length lie beyond them.
bool SniffPcx(std::span<const std::uint8_t> head) {
  if (head.size() < 12 || head[0] != 0x0A || head[1] > 5 || head[1] == 1 || head[2] > 1)
    return false;
  if (head[3] != 1 && head[3] != 2 && head[3] != 4 && head[3] != 8) return false;
  return Le16(&head[8]) >= Le16(&head[4]) && Le16(&head[10]) >= Le16(&head[6]);
}

// The 256-colour palette at the end of the file: a 0x0C byte, then 768 bytes.
bool ReadVgaPalette(Reader& in, std::vector<Rgba>& palette) {
  if (in.Size() < kHeaderSize + 769 || !in.Seek(in.Size() - 769)) return false;
  std::uint8_t marker;
  std::uint8_t rgb[768];
  if (!in.U8(marker) || marker != 0x0C || !in.Bytes(rgb, sizeof rgb)) return false;
  palette.resize(256);
  for (std::size_t i = 0; i < 256; ++i)
    palette[i] = Rgba{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
  return true;
}

DecodeResult DecodePcx(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  Reader in(source);
  std::uint8_t raw[kHeaderSize];
  if (!in.Bytes(raw, sizeof raw)) return DecodeFail("the PCX header ends early");
  Header h;
  if (const char* problem = Parse(raw, h)) return DecodeFail(problem);
  if (!SizeAcceptable(h.width, h.height)) return DecodeFail("the PCX picture is too large");

  const std::uint64_t lineBytes = std::uint64_t{h.bytesPerLine} * h.planes;
  // Stored lines must all be there; an RLE line takes at least one byte per 63 of its bytes.
  if (h.encoding == 0 && !small::RowsFit(in.Size(), kHeaderSize, lineBytes, h.height, lineBytes))
    return DecodeFail("the PCX data ends early");
  // Two bytes of RLE make at most 63 bytes of lines.
  std::uint64_t total = 0;
  if (h.encoding == 1 &&
      (!small::CheckedMul(lineBytes, h.height, total) || total / 63 * 2 > in.Size() - kHeaderSize))
    return DecodeFail("the PCX data ends early");

  std::vector<Rgba> palette;
  const bool vga = h.bits == 8 && h.planes == 1;
  if (vga) {
    // Version 5 keeps the palette at the end of the file; grey pictures (palette type 2) and
    // older versions may have none.
    const bool grey = h.version < 5 || h.paletteType == 2;
    if (!ReadVgaPalette(in, palette)) {
      if (!grey) return DecodeFail("the PCX palette is missing or ends early");
      palette.resize(256);
      for (std::size_t i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        palette[i] = Rgba{v, v, v, 255};
      }
    }
  } else if (h.planes * h.bits <= 4) {
    palette.resize(16);
    for (std::size_t i = 0; i < 16; ++i)
      palette[i] = Rgba{h.egaPalette[3 * i], h.egaPalette[3 * i + 1], h.egaPalette[3 * i + 2], 255};
    // Monochrome pictures often leave the header palette empty; they are black on white.
    if (h.planes * h.bits == 1 && palette[0].r == palette[1].r && palette[0].g == palette[1].g &&
        palette[0].b == palette[1].b) {
      palette[0] = Rgba{0, 0, 0, 255};
      palette[1] = Rgba{255, 255, 255, 255};
    }
  }
  if (!in.Seek(kHeaderSize)) return DecodeFail("the PCX header ends early");
  if (!sink.Begin(h.width, h.height, h.width, h.height))
    return DecodeFail("the picture could not be stored");

  std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
  std::vector<std::uint8_t> rgba(std::size_t{h.width} * 4);
  std::uint32_t runLeft = 0;  // some writers let a run reach into the next line
  std::uint8_t runValue = 0;
  for (std::uint32_t y = 0; y < h.height; ++y) {
    if (h.encoding == 0) {
      if (!in.Bytes(line.data(), line.size())) return DecodeFail("the PCX data ends early");
    } else {
      std::size_t i = 0;
      while (i < line.size()) {
        if (runLeft == 0) {
          std::uint8_t c;
          if (!in.U8(c)) return DecodeFail("the PCX data ends early");
          if ((c & 0xC0) == 0xC0) {
            runLeft = c & 0x3Fu;  // may be zero: an empty run
            if (!in.U8(runValue)) return DecodeFail("the PCX data ends early");
            continue;
          }
          runLeft = 1;
          runValue = c;
        }
        line[i++] = runValue;
        --runLeft;
      }
    }
    const std::uint8_t* plane = line.data();
    for (std::uint32_t x = 0; x < h.width; ++x) {
      std::uint8_t* out = &rgba[std::size_t{x} * 4];
      if (h.bits == 8 && h.planes >= 3) {
        small::Put(out, plane[x], plane[x + h.bytesPerLine], plane[x + 2u * h.bytesPerLine],
                   h.planes == 4 ? plane[x + 3u * h.bytesPerLine] : std::uint8_t{255});
      } else if (h.bits == 1) {
        std::uint32_t index = 0;
        for (std::uint32_t p = 0; p < h.planes; ++p)
          index |= small::PackedIndex(plane + std::size_t{p} * h.bytesPerLine, x, 1) << p;
        small::Put(out, palette[index]);
      } else {
        small::Put(out, palette[small::PackedIndex(plane, x, h.bits)]);
      }
    }
    sink.Row(y, rgba.data());
  }
  return DecodeOk();
}

}  // namespace

Decoder PcxDecoder() {
  return {kTypePcx, "PCX", SniffPcx, DecodePcx};
}

}  // namespace quenmoor::imaging
