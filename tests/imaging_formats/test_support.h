// A memory source and a collecting sink for driving decoders through their interface.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging::testing {

using Bytes = std::vector<std::uint8_t>;

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    std::size_t n = position_ < bytes_.size() ? std::min(count, bytes_.size() - position_) : 0;
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  bool Seek(std::uint64_t offset) override {
    if (offset > bytes_.size()) return false;
    position_ = static_cast<std::size_t>(offset);
    return true;
  }
  std::uint64_t Tell() const override { return position_; }
  std::uint64_t Size() const override { return bytes_.size(); }
  std::span<const std::uint8_t> Memory() const override { return bytes_; }

 private:
  Bytes bytes_;
  std::size_t position_ = 0;
};

// The bytes of a memory source offering neither its memory nor a path: a decoder cannot open
// it a second time for another thread, so it reads in one pass.
class StreamOnly final : public ByteSource {
 public:
  explicit StreamOnly(const Bytes& bytes) : inner_(bytes) {}
  std::size_t Read(void* buffer, std::size_t count) override { return inner_.Read(buffer, count); }
  bool Seek(std::uint64_t offset) override { return inner_.Seek(offset); }
  std::uint64_t Tell() const override { return inner_.Tell(); }
  std::uint64_t Size() const override { return inner_.Size(); }

 private:
  MemorySource inner_;
};

// A file source that does not offer its bytes in memory (as the kit's file source).
class FileSource : public ByteSource {
 public:
  explicit FileSource(std::string path) : path_(std::move(path)), file_(path_, std::ios::binary) {
    file_.seekg(0, std::ios::end);
    size_ = file_ ? static_cast<std::uint64_t>(file_.tellg()) : 0;
    file_.seekg(0);
  }
  bool IsOpen() const { return static_cast<bool>(file_); }
  std::size_t Read(void* buffer, std::size_t count) override {
    file_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    std::size_t n = static_cast<std::size_t>(file_.gcount());
    file_.clear();
    return n;
  }
  bool Seek(std::uint64_t offset) override {
    if (offset > size_) return false;
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(file_);
  }
  std::uint64_t Tell() const override {
    return static_cast<std::uint64_t>(const_cast<std::ifstream&>(file_).tellg());
  }
  std::uint64_t Size() const override { return size_; }
  const char* Path() const override { return path_.c_str(); }

 private:
  std::string path_;
  std::ifstream file_;
  std::uint64_t size_ = 0;
};

// Keeps what a decoder delivers, and checks the order of calls.
class CollectSink : public RowSink {
 public:
  void SetOrientation(std::uint8_t exif) override { exifOrientation = exif; }
  bool Begin(std::uint32_t fullW, std::uint32_t fullH, std::uint32_t rowW,
             std::uint32_t rowH) override {
    ++begins;
    fullWidth = fullW;
    fullHeight = fullH;
    width = rowW;
    height = rowH;
    pixels.assign(std::size_t{rowW} * rowH * 4, 0);
    seen.assign(rowH, false);
    return true;
  }
  void Row(std::uint32_t y, const std::uint8_t* rgba) override {
    if (begins != 1 || y >= height) {
      badRows = true;
      return;
    }
    std::memcpy(&pixels[std::size_t{y} * width * 4], rgba, std::size_t{width} * 4);
    seen[y] = true;
  }
  bool AllRowsSeen() const {
    for (bool s : seen)
      if (!s) return false;
    return !badRows;
  }
  std::array<std::uint8_t, 4> At(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  std::uint8_t exifOrientation = 0;  // the turn the sink is asked to apply; 0 when none is told
  int begins = 0;
  bool badRows = false;
  std::uint32_t fullWidth = 0, fullHeight = 0, width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<bool> seen;
};

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string DataPath(const std::string& relative) {
  return std::string(QUENMOOR_TEST_DATA) + "/" + relative;
}

using Rgba = std::array<std::uint8_t, 4>;

}  // namespace quenmoor::imaging::testing
