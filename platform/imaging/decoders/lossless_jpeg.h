// Lossless JPEG (ITU T.81 process 14: Huffman coded, predictors 1 to 7, 2 to 16 bits, 1 to 4
// components), as DNG files store their raw data. Debian's libjpeg-turbo has no lossless mode.
// Rows are decoded one at a time from a byte range of the file, so a picture costs two rows
// and a read buffer. Nothing in the stream is trusted: every marker length, table and size is
// checked, and data that ends early or does not decode fails instead of being read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/decoders/small_reader.h"

namespace quenmoor::imaging {

class LosslessJpeg {
 public:
  // `in` holds the JPEG stream and nothing else (a SubSource of the file).
  explicit LosslessJpeg(small::Reader& in) : in_(in) {}

  // Reads the markers up to the scan. Null when the stream is one this decodes, else why not.
  const char* Start();
  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  unsigned Components() const { return components_; }

  // The next row: Width() x Components() samples, interleaved. Null once every row was read or
  // on an error (then Error() says why).
  const std::uint16_t* NextRow();
  const char* Error() const { return error_; }

 private:
  struct Table {
    bool defined = false;
    // By the next kFastBits bits: (difference << 8) | bits taken, for a code and its extra bits
    // that fit; (value << 8) | kNeedsExtra | code length for a code whose extra bits do not;
    // 0 for longer codes.
    std::int32_t fast[1 << 10] = {};
    std::int32_t maxCode[18] = {};  // largest code of each length, -1 when there is none
    std::int32_t offset[17] = {};  // index in `values` of each length's first code, minus that code
    std::uint8_t values[256] = {};
  };
  static constexpr unsigned kFastBits = 10;
  static constexpr std::int32_t kNeedsExtra = 0x40;

  const char* ReadTable(std::uint32_t length);
  const char* ReadFrame(std::uint32_t length);
  const char* ReadScan(std::uint32_t length);
  // The next byte, or -1 at the end of the stream or when the file cannot be read.
  int Get() {
    std::uint8_t b = 0;
    if (in_.U8(b)) return b;
    if (in_.Remaining() > 0) failed_ = true;
    return -1;
  }
  // All `count` bytes, or false.
  bool Read(std::uint8_t* out, std::size_t count) {
    const bool there = count <= in_.Remaining();
    if (in_.Bytes(out, count)) return true;
    if (there) failed_ = true;
    return false;
  }
  int Get16();
  bool Restart();
  // The bit buffer lives in locals while a row decodes, so that it stays in registers.
  void Fill(std::uint64_t& bits, int& count);
  int DecodeDiff(const Table& table, std::uint64_t& bits, int& count);
  const std::uint16_t* Fail(const char* reason) {
    if (error_ == nullptr) error_ = reason;
    return nullptr;
  }

  small::Reader& in_;
  bool failed_ = false;  // the file could not be read (not: the stream ended)
  Table tables_[4];
  std::uint32_t width_ = 0, height_ = 0;
  unsigned precision_ = 0, components_ = 0, predictor_ = 0, pointTransform_ = 0;
  unsigned componentIds_[4] = {};
  const Table* componentTables_[4] = {};
  std::uint32_t restartInterval_ = 0;  // in rows; 0 when there are no restarts

  std::vector<std::uint16_t> rows_[2];  // the current row and the one above it
  std::vector<std::uint16_t> output_;   // the current row shifted by the point transform
  std::uint32_t row_ = 0;
  bool firstLine_ = true;  // the first line of the picture or after a restart

  // Bits, left-aligned; `count_` of them are valid. Past the end of the data, or once a marker
  // is met, zero bytes are fed and counted in `padding_`: reading any of them is an error.
  std::uint64_t bits_ = 0;
  int count_ = 0;
  int marker_ = 0;
  unsigned padding_ = 0;
  const char* error_ = nullptr;
};

}  // namespace quenmoor::imaging
