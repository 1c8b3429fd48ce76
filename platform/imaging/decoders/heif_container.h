// What a HEIF or AVIF container says about its primary picture, read from its boxes before any
// library decodes it: the transforms that show it (irot, imir, clap), how its derived pictures
// nest, and features the libraries cannot read. The decoders deliver the picture as coded (the
// libraries' own transforms are turned off) and tell the sink the turn as an EXIF orientation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

struct HeifContainer {
  std::uint32_t primaryId = 0;
  char primaryType[5] = {};  // the primary item's type, such as "hvc1", "av01" or "grid"
  // The coded size (the primary item's ispe) and the part of it that is shown, after the clean
  // aperture, in coded coordinates.
  std::uint32_t codedWidth = 0;
  std::uint32_t codedHeight = 0;
  // A grid's ispe, which libheif takes for its size (when `gridIspe`).
  bool gridIspe = false;
  std::uint32_t ispeWidth = 0;
  std::uint32_t ispeHeight = 0;
  std::uint32_t cropX = 0;
  std::uint32_t cropY = 0;
  std::uint32_t cropWidth = 0;
  std::uint32_t cropHeight = 0;
  // irot and imir as one EXIF orientation (1 to 8).
  std::uint8_t orientation = 1;
  // The primary picture's derived inputs (a grid's tiles) and how deep derivations nest (0 for a
  // coded picture, 1 for a grid of coded tiles).
  std::uint32_t inputCount = 0;
  std::uint32_t derivationDepth = 0;
  // The primary picture's tiles when it is a grid as phones write it (HEVC tiles of one size and
  // decoder configuration, each stored in one piece in the file); no tiles for any other picture.
  struct Tile {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  struct Grid {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    std::vector<std::uint8_t> hvcc;  // the tiles' decoder configuration (the hvcC box's body)
    std::vector<Tile> tiles;         // row by row
  } grid;
  // A feature of the file that libheif cannot read, named for the user; empty when none.
  std::string unsupported;
  // The file holds only a track of pictures (no meta box): libavif reads those, libheif not.
  bool sequenceOnly = false;
  // What the header step tells before any pixel, read as libheif reads it: the primary picture's
  // colr (a grid without one takes its first tile's), the bits per luma sample of its coding
  // configuration (a grid's first tile's), whether an alpha picture belongs to it, and its EXIF
  // block (the TIFF header onwards; empty when none or when it lies in several pieces).
  ColourInfo colour;
  std::uint8_t bitDepth = 8;
  bool hasAlpha = false;
  std::vector<std::uint8_t> exif;
};

// Reads the container's boxes from `source` into `out`. On failure, `reason` says why. The
// source's position is left anywhere.
bool ReadHeifContainer(ByteSource& source, const char* format, HeifContainer& out,
                       std::string& reason);

// The part of a picture of width x height that a clean aperture box (its eight numbers: width,
// height, horizontal and vertical offset, each as numerator and denominator) shows, read as
// libheif reads it: the left and top edges rounded down, so that a half-pixel offset is taken
// too. False when the numbers are not fractions or the part lies outside the picture.
bool CleanAperture(const std::uint32_t values[8], std::int64_t width, std::int64_t height,
                   std::int64_t& left, std::int64_t& top, std::int64_t& cw, std::int64_t& ch);

// The EXIF orientation that first applies `first` and then `then` (both EXIF orientations).
std::uint8_t ComposeOrientations(std::uint8_t first, std::uint8_t then);

}  // namespace quenmoor::imaging
