// Writes HEIF grid files as phones do (libheif 1.15's encoder cannot): the picture cut into
// square tiles, each coded with libheif's HEVC encoder, joined under a grid item with its own
// ispe, an optional irot and ICC profile, and the tiles hidden behind an iref dimg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenmoor::imaging::testing {

struct GridPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, rows top to bottom
};

struct GridOptions {
  std::uint32_t tile = 512;
  int quality = 85;
  int irot = 0;                   // anticlockwise quarter turns; 0 writes no irot
  std::vector<std::uint8_t> icc;  // written as colr prof when not empty
  // Grids nested around the grid of tiles, each taking the one inside as its only input (the
  // shape of a hostile file; real files have none).
  int extraNesting = 0;
};

// The file's bytes; empty with `error` set when libheif could not code a tile.
std::vector<std::uint8_t> WriteHeifGrid(const GridPicture& picture, const GridOptions& options,
                                        std::string& error);

}  // namespace quenmoor::imaging::testing
