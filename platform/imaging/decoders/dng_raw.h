// The raw image of a DNG file, read row by row from its strips or tiles: uncompressed (8 or 16
// bits, or packed at any other depth up to 16) or lossless JPEG. LibRaw reads the whole raw
// image into memory before anything can be made of it (over 100 MiB for a 50 MP camera); this
// holds one row of tiles' read buffers at most.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

class LosslessJpeg;

// What LibRaw found in the file, which the raw image must match.
struct DngExpect {
  std::uint32_t width = 0, height = 0;  // the whole raw image, margins included
  unsigned compression = 0;             // 1 (uncompressed) or 7 (lossless JPEG)
  const std::uint16_t* curve =
      nullptr;  // linearisation: every sample goes through it (0x10000 entries)
};

class DngRaw {
 public:
  enum class Status { kOk, kUnsupported, kBroken };

  DngRaw();
  ~DngRaw();
  DngRaw(const DngRaw&) = delete;
  DngRaw& operator=(const DngRaw&) = delete;

  // Finds the raw image among the file's IFDs and checks its layout. kUnsupported: not a layout
  // this reads (the caller reads the file another way); kBroken: the file is damaged (Reason()
  // says how) and cannot be read by anyone.
  Status Open(ByteSource& source, const DngExpect& expect);
  // The next row of the raw image, `width` samples. False on damaged data (Reason() says why).
  bool Next(std::uint16_t* out);
  const char* Reason() const { return reason_; }

 private:
  struct Tile;
  bool StartTileRow();
  bool Fail(const char* reason) {
    reason_ = reason;
    return false;
  }

  ByteSource* source_ = nullptr;
  DngExpect expect_;
  unsigned bits_ = 0;
  bool bigEndian_ = false;
  std::uint32_t tileWidth_ = 0, tileHeight_ = 0, across_ = 0;
  std::vector<std::uint64_t> offsets_, lengths_;
  std::uint32_t row_ = 0;                     // next row of the picture
  std::uint32_t rowInTiles_ = 0;              // of the current row of tiles
  std::vector<std::unique_ptr<Tile>> tiles_;  // the current row of tiles
  std::vector<std::uint16_t> scratch_;
  const char* reason_ = "";
};

}  // namespace quenmoor::imaging
