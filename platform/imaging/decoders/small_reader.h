// Shared pieces of the small-format readers (BMP, ICO, TGA, PCX, WBMP, PNM, PGX, Sun raster):
// a buffered, bounds-checked byte reader, overflow-safe size checks and pixel helpers.
//
// Truncated files fail: a reader delivers a whole picture or none, since half a photograph
// would pass for a good one. Stored pixels are checked against the file's size before the sink
// is begun; compressed data fails where it runs out. The only leniencies are parts that writers
// are known to leave out and whose absence loses no pixel: the padding of a bitmap's last row
// and an icon's whole AND mask.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging::small {

// Reads a ByteSource through its own buffer. Every read either delivers all the bytes asked for
// or reports failure; nothing is read past the end of the source. The reader seeks the source
// before each refill, so two readers may share one source (an icon's colour rows and its mask).
class Reader {
 public:
  // `bufferSize`: what a refill reads at most, for readers that walk many parts of one file at
  // once.
  explicit Reader(ByteSource& source, std::size_t bufferSize = kBufferSize)
      : source_(source), size_(source.Size()), memory_(source.Memory()), bufferSize_(bufferSize) {
    if (memory_.size() != size_) memory_ = {};
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::uint64_t Size() const { return size_; }
  std::uint64_t Tell() const { return pos_; }
  std::uint64_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

  bool Seek(std::uint64_t offset) {
    if (offset > size_) return false;
    pos_ = offset;
    return true;
  }
  bool Skip(std::uint64_t count) { return count <= Remaining() && Seek(pos_ + count); }

  bool Bytes(std::uint8_t* out, std::size_t count) {
    if (count > Remaining()) return false;
    if (!memory_.empty()) {
      if (count) std::memcpy(out, memory_.data() + pos_, count);
      pos_ += count;
      return true;
    }
    while (count > 0) {
      if (!InBuffer() && !Fill()) return false;
      const std::size_t at = static_cast<std::size_t>(pos_ - bufferStart_);
      const std::size_t n = std::min(count, buffer_.size() - at);
      std::memcpy(out, buffer_.data() + at, n);
      out += n;
      count -= n;
      pos_ += n;
    }
    return true;
  }

  bool U8(std::uint8_t& v) {
    if (pos_ >= size_) return false;
    if (!memory_.empty()) {
      v = memory_[static_cast<std::size_t>(pos_++)];
      return true;
    }
    if (!InBuffer() && !Fill()) return false;
    v = buffer_[static_cast<std::size_t>(pos_++ - bufferStart_)];
    return true;
  }
  bool U16LE(std::uint16_t& v) {
    std::uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool U16BE(std::uint16_t& v) {
    std::uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    return true;
  }
  bool U32LE(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }
  bool U32BE(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = (static_cast<std::uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    return true;
  }
  bool I32LE(std::int32_t& v) {
    std::uint32_t u;
    if (!U32LE(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  bool InBuffer() const { return pos_ >= bufferStart_ && pos_ < bufferStart_ + buffer_.size(); }
  bool Fill() {
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize_, Remaining())));
    bufferStart_ = pos_;
    if (buffer_.empty() || !source_.Seek(pos_) ||
        source_.Read(buffer_.data(), buffer_.size()) != buffer_.size()) {
      buffer_.clear();
      return false;
    }
    return true;
  }

  ByteSource& source_;
  std::uint64_t size_;
  std::span<const std::uint8_t> memory_;
  std::size_t bufferSize_;
  std::uint64_t pos_ = 0;  // decoders always read the whole source from its start
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;
};

// A window [offset, offset + length) of another source, for pictures stored inside a container
// (a PNG inside an icon).
class SubSource final : public ByteSource {
 public:
  SubSource(ByteSource& parent, std::uint64_t offset, std::uint64_t length)
      : parent_(parent), offset_(offset), length_(length) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    if (pos_ >= length_ || !parent_.Seek(offset_ + pos_)) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, length_ - pos_));
    const std::size_t got = parent_.Read(buffer, n);
    pos_ += got;
    return got;
  }
  bool Seek(std::uint64_t offset) override {
    if (offset > length_) return false;
    pos_ = offset;
    return true;
  }
  std::uint64_t Tell() const override { return pos_; }
  std::uint64_t Size() const override { return length_; }
  std::span<const std::uint8_t> Memory() const override {
    const auto all = parent_.Memory();
    if (all.empty() || offset_ + length_ > all.size()) return {};
    return all.subspan(static_cast<std::size_t>(offset_), static_cast<std::size_t>(length_));
  }

 private:
  ByteSource& parent_;
  std::uint64_t offset_;
  std::uint64_t length_;
  std::uint64_t pos_ = 0;
};

// Product of two counts, or nothing when it does not fit in 64 bits.
inline bool CheckedMul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}
inline bool CheckedAdd(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  return !__builtin_add_overflow(a, b, &out);
}

// Bytes of a row of `width` pixels at `bits` bits each, padded to a multiple of `align` bytes.
// Only called with a width already checked against kMaxSide, so nothing overflows.
inline std::uint64_t RowBytes(std::uint64_t width, std::uint64_t bits, std::uint64_t align) {
  const std::uint64_t bytes = (width * bits + 7) / 8;
  return (bytes + align - 1) / align * align;
}

// Whether `rows` rows of `rowBytes` (the last one needing only `lastRowBytes`) fit between
// `offset` and the end of a source of `size` bytes.
inline bool RowsFit(std::uint64_t size, std::uint64_t offset, std::uint64_t rowBytes,
                    std::uint64_t rows, std::uint64_t lastRowBytes) {
  std::uint64_t need;
  if (rows == 0) return offset <= size;
  if (!CheckedMul(rowBytes, rows - 1, need) || !CheckedAdd(need, lastRowBytes, need) ||
      !CheckedAdd(need, offset, need))
    return false;
  return need <= size;
}

// A sample of 0..maxValue scaled to 0..255, rounded to the nearest.
inline std::uint8_t Scale8(std::uint32_t value, std::uint32_t maxValue) {
  if (maxValue == 0) return 0;
  if (value >= maxValue) return 255;
  return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + maxValue / 2) / maxValue);
}

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

inline void Put(std::uint8_t* px, const Rgba& c) {
  px[0] = c.r;
  px[1] = c.g;
  px[2] = c.b;
  px[3] = c.a;
}
inline void Put(std::uint8_t* px, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                std::uint8_t a = 255) {
  px[0] = r;
  px[1] = g;
  px[2] = b;
  px[3] = a;
}

// Index `i` of a row of packed `bits`-wide indices, most significant bits first.
inline std::uint32_t PackedIndex(const std::uint8_t* row, std::uint32_t i, std::uint32_t bits) {
  switch (bits) {
    case 1:
      return (row[i >> 3] >> (7 - (i & 7))) & 1u;
    case 2:
      return (row[i >> 2] >> (6 - 2 * (i & 3))) & 3u;
    case 4:
      return (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15u;
    default:
      return row[i];
  }
}

}  // namespace quenmoor::imaging::small
