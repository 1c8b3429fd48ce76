// A memory ByteSource and a sink that keeps the whole picture, for testing decoders directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging::test {

// Serves a byte vector as a ByteSource with one read position that Read advances and Seek sets;
// when exposeMemory is false, Memory hands out an empty span, so the same bytes can test both the
// direct-memory path and the Read/Seek path.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes, bool exposeMemory = true)
      : bytes_(std::move(bytes)), expose_(exposeMemory) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    // When pos_ is at or past the end, n is 0 instead of a wrapped subtraction. Example: 10 bytes,
    // pos_ 8, count 5 gives n = 2, and pos_ becomes 10.
    const std::size_t n = pos_ < bytes_.size() ? std::min(count, bytes_.size() - pos_) : 0;
    if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool Seek(std::uint64_t offset) override {
    // Seeking to exactly Size() is accepted and leaves the next Read returning 0; any larger
    // offset is refused and the position is unchanged.
    if (offset > bytes_.size()) return false;
    pos_ = static_cast<std::size_t>(offset);
    return true;
  }
  std::uint64_t Tell() const override { return pos_; }
  std::uint64_t Size() const override { return bytes_.size(); }
  std::span<const std::uint8_t> Memory() const override {
    return expose_ ? std::span<const std::uint8_t>(bytes_) : std::span<const std::uint8_t>();
  }

 private:
  std::vector<std::uint8_t> bytes_;
  bool expose_;
  std::size_t pos_ = 0;
};

// Keeps every delivered row and checks the decoder keeps to the sink's contract.
class PictureSink final : public RowSink {
 public:
  bool Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t rowWidth,
             std::uint32_t rowCount) override {
    ++begins;
    width = fullWidth;
    height = fullHeight;
    rowWidth_ = rowWidth;
    // Tests only ever decode small pictures; refuse anything else like a real sink would.
    if (std::uint64_t{rowWidth} * rowCount > (1u << 22)) return false;
    // Four bytes per RGBA pixel, filled with 0xCD so rows that never arrive stay recognisable;
    // each Begin also clears every delivered flag.
    pixels.assign(std::size_t{rowWidth} * rowCount * 4, 0xCD);
    delivered.assign(rowCount, false);
    return true;
  }
  // Rows outside the count from Begin are only counted in badRows; a repeated row overwrites
  // silently. rgba must hold rowWidth_ * 4 bytes.
  void Row(std::uint32_t y, const std::uint8_t* rgba) override {
    if (y >= delivered.size()) {
      ++badRows;
      return;
    }
    delivered[y] = true;
    std::memcpy(&pixels[std::size_t{y} * rowWidth_ * 4], rgba, std::size_t{rowWidth_} * 4);
  }
  // False before Begin or after a Begin with zero rows, even though no row is then missing.
  bool AllRows() const {
    for (bool d : delivered)
      if (!d) return false;
    return !delivered.empty();
  }
  // Does no bounds check: x must be below rowWidth_ and y below the row count.
  const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const {
    return &pixels[(std::size_t{y} * rowWidth_ + x) * 4];
  }

  int begins = 0;
  int badRows = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<bool> delivered;

 private:
  std::uint32_t rowWidth_ = 0;
};

// A file that cannot be opened gives an empty vector, because the iterator over the failed stream
// starts at end.
inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Joins the QUENMOOR_TEST_DATA directory and the relative path with a forward slash.
inline std::string DataPath(const std::string& relative) {
  return std::string(QUENMOOR_TEST_DATA) + "/" + relative;
}

}  // namespace quenmoor::imaging::test
