// BMP reader (Windows and OS/2 bitmaps), and the device-independent bitmap pieces that the icon
// reader shares with it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/imaging/decoder.h"
#include "platform/imaging/decoders/small_reader.h"

namespace quenmoor::imaging {

Decoder BmpDecoder();  // sniffs "BM" and a known header size

namespace dib {

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitfields = 6,
};

struct Header {
  std::uint32_t headerSize = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // rows of the bitmap (an icon's colour rows and mask together)
  bool topDown = false;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool core = false;                      // OS/2 1.x header: three-byte palette entries
  std::uint32_t colorsUsed = 0;
  std::uint64_t paletteOffset = 0;  // absolute position of the first palette entry
};

inline bool IsPaletted(std::uint16_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

// Reads the header that starts at the reader's position. Fails on sizes, depths or compressions
// the reader cannot decode.
DecodeResult ReadHeader(small::Reader& in, Header& h);

// Palette entries the header asks for, limited to what the depth can index and to `maxEntries`.
std::uint32_t PaletteEntries(const Header& h, std::uint64_t maxEntries);

// Reads `count` palette entries at h.paletteOffset; fails when the file ends first.
DecodeResult ReadPalette(small::Reader& in, const Header& h, std::uint32_t count,
                         std::vector<small::Rgba>& palette);

// Decodes the pixels at `pixelOffset` for `rows` rows (an icon passes half its height) and
// delivers them to the sink, which it begins once the sizes are checked against the file. `mask`,
// when given, reads an icon's AND mask (1 = transparent) at `maskOffset`, one 4-byte aligned bit
// row per pixel row. `alpha32` makes the fourth byte of uncompressed 32-bit pixels their alpha.
struct Pixels {
  std::uint64_t pixelOffset = 0;
  std::uint32_t rows = 0;
  bool alpha32 = false;
  // An icon's 32-bit pixels: alpha32 unless every fourth byte is zero, when the mask alone makes
  // them transparent. Looked at after Begin, since it reads the pixels.
  bool iconAlpha = false;
  small::Reader* mask = nullptr;
  std::uint64_t maskOffset = 0;
};
DecodeResult DecodePixels(small::Reader& in, const Header& h,
                          const std::vector<small::Rgba>& palette, const Pixels& p, RowSink& sink);

}  // namespace dib
}  // namespace quenmoor::imaging
