// Writes small pictures with the codec libraries, so that tests know every pixel of what they
// decode. Pixels are straight RGBA, row by row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct tiff;  // libtiff's TIFF

namespace quenmoor::imaging::testing {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4

  const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const {
    return rgba.data() + (std::size_t{y} * width + x) * 4;
  }
};

// A picture whose every pixel differs from its neighbours: R = x * 255 / (w - 1),
// G = y * 255 / (h - 1), B = (x + y) % 256, A = `alpha`.
Picture Gradient(std::uint32_t width, std::uint32_t height, std::uint8_t alpha = 255);
// A picture of one colour.
Picture Solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
              std::uint8_t b, std::uint8_t a = 255);

// A little-endian TIFF-structured EXIF block whose one tag is the orientation (1 to 8), with
// JPEG's "Exif\0\0" header when `jpegHeader`.
Bytes ExifBlock(std::uint16_t orientation, bool jpegHeader = false);

// What a picture states about its colour, as the test encoders write it.
struct ColourChunks {
  Bytes icc;                         // PNG iCCP, JPEG APP2, TIFF's profile tag
  Bytes cicp;                        // PNG cICP: primaries, transfer, matrix, full range
  bool srgb = false;                 // PNG sRGB
  double gamma = 0;                  // PNG gAMA, when not 0
  std::vector<double> chromaticity;  // PNG cHRM: white, red, green, blue as x, y
};

struct PngOptions {
  int colourType = 6;  // PNG_COLOR_TYPE_RGBA; 0 gray, 2 RGB, 3 palette, 4 gray + alpha
  int bitDepth = 8;
  bool interlaced = false;
  std::uint32_t pixelsPerMetre = 0;  // a pHYs chunk in metres when not 0
};
// Palette pictures use the picture's first 256 distinct colours (alpha goes into tRNS).
// `exif`, when not empty, goes into an eXIf chunk before the pixels.
// `colour` states the picture's colour in the chunks before the pixels.
Bytes EncodePng(const Picture& picture, const PngOptions& options = {}, const Bytes& exif = {},
                const ColourChunks& colour = {});

struct JpegOptions {
  bool grayscale = false;
  bool cmyk = false;  // Adobe-style inverted CMYK
  bool progressive = false;
  int quality = 95;
  // The JFIF density: unit 0 (an aspect ratio), 1 (dots per inch) or 2 (per centimetre).
  std::uint8_t densityUnit = 0;
  std::uint16_t xDensity = 1;
  std::uint16_t yDensity = 1;
};
// `exif`, when not empty, is written as an APP1 segment (give it its "Exif\0\0" header).
// `icc`, when not empty, is written as APP2 ICC_PROFILE segments, split when larger than one.
Bytes EncodeJpeg(const Picture& picture, const JpegOptions& options = {}, const Bytes& exif = {},
                 const Bytes& icc = {});

struct TiffOptions {
  bool tiled = false;
  bool bottomUp = false;  // ORIENTATION_BOTLEFT
  bool sixteenBit = false;
  bool deflate = false;
  std::uint32_t rowsPerStrip = 4;
  int samples = 4;          // 1 gray (from red), 2 gray + alpha, 3 RGB, 4 RGBA
  bool associated = false;  // alpha stored premultiplied
  // The resolution tags, written when xResolution is not 0 (unit 1 none, 2 inch, 3 cm).
  float xResolution = 0.0f;
  float yResolution = 0.0f;
  std::uint16_t resolutionUnit = 2;
};
// `orientation`, when not 0, is written as the orientation tag with the pixels stored as given.
Bytes EncodeTiff(const Picture& picture, const TiffOptions& options = {},
                 std::uint16_t orientation = 0, const Bytes& icc = {});
// A TIFF that `write` makes through libtiff (its fields, then its strips or tiles), as bytes.
Bytes WriteTiff(const std::function<void(tiff*)>& write);

struct GifOptions {
  bool interlaced = false;
  int transparentIndex = -1;  // a palette index to make transparent
};
// Colours are taken from the picture (at most 256 distinct).
Bytes EncodeGif(const Picture& picture, const GifOptions& options = {});

// Broken variants of each format of this kit: truncated, wrong magic, empty, sizes the header
// claims that the data cannot hold, zero sizes, cut palettes. No decoder may accept any of them.
struct Malformed {
  std::string family;  // jpeg, png, tiff, gif: the extension the fixture file gets
  std::string what;    // a short name, usable in a file name
  Bytes bytes;
};
std::vector<Malformed> MalformedSet();

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace quenmoor::imaging::testing
