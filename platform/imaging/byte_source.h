// The two ByteSource kinds of the kit: a file read through a small buffer, and bytes in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// Reads a file through a fixed 64 KiB buffer, so that a picture of any size costs the same memory.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource() = default;
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  // Opens `path` (the file name's bytes) read-only; false when it cannot be opened or is not a
  // regular file.
  bool Open(const std::string& path);
  // Reads the open file `fd`, which the source then owns (closed even when it is refused);
  // false when it is not a regular file. Without `own`, the descriptor stays the caller's.
  bool Adopt(int fd, bool own = true);
  bool IsOpen() const { return fd_ >= 0; }
  // Once `*stop` is set, reads deliver nothing and seeks fail, so that a decoder ends soon.
  void StopWhen(const std::atomic<bool>* stop) { stop_ = stop; }

  std::size_t Read(void* buffer, std::size_t count) override;
  bool Seek(std::uint64_t offset) override;
  std::uint64_t Tell() const override { return position_; }
  std::uint64_t Size() const override { return size_; }
  const char* Path() const override { return path_.empty() ? nullptr : path_.c_str(); }
  int Descriptor() const override { return fd_; }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  // The first read of a file is most often its header, or the whole of a tiny file.
  static constexpr std::size_t kFirstFill = 4096;
  bool Fill();

  bool Stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

  void Close();

  int fd_ = -1;
  bool owned_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  std::string path_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  // buffer_ (kBufferSize bytes, left uninitialised: every page touched costs time) holds the
  // file's bytes [bufferStart_, bufferStart_ + bufferLength_).
  std::unique_ptr<std::uint8_t[]> buffer_;
  bool filled_ = false;
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
};

// Reads bytes that the caller keeps alive for the source's lifetime.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  bool Seek(std::uint64_t offset) override;
  std::uint64_t Tell() const override { return position_; }
  std::uint64_t Size() const override { return bytes_.size(); }
  std::span<const std::uint8_t> Memory() const override { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// The bytes of a source that was an open file, named a file or held them in memory, read anew
// by a second thread; Get() is null when that is not possible or the size is no longer `size`. A
// reopened file reads nothing more once `*stop` is set (the load's stop, as on the first source).
class ReopenedSource {
 public:
  ReopenedSource(int descriptor, const char* path, std::span<const std::uint8_t> memory,
                 std::uint64_t size, const std::atomic<bool>* stop = nullptr)
      : memory_(memory) {
    if (!memory.empty()) {
      source_ = &memory_;
    } else if ((descriptor >= 0 && file_.Adopt(descriptor, false)) ||
               (path != nullptr && file_.Open(path))) {
      file_.StopWhen(stop);
      source_ = &file_;
    }
    if (source_ != nullptr && source_->Size() != size) source_ = nullptr;
  }
  ByteSource* Get() const { return source_; }

 private:
  FileByteSource file_;
  MemoryByteSource memory_;
  ByteSource* source_ = nullptr;
};

// Reads exactly `count` bytes; false on a short read.
bool ReadExact(ByteSource& source, void* buffer, std::size_t count);
// Reads exactly `count` bytes from `offset`; false when they are not all there.
bool ReadAt(ByteSource& source, std::uint64_t offset, void* buffer, std::size_t count);

}  // namespace quenmoor::imaging

namespace quenmoor::imaging {

// A source's whole content, for libraries that parse a file from memory: the source's own bytes
// when it is in memory, else the file mapped read-only (kept while `mapping` lives), else a copy
// read from position 0 into `copy`.
// Empty with `tooLarge` set when the content is larger than `limit` bytes.
struct WholeContent {
  std::span<const std::uint8_t> bytes;
  bool tooLarge = false;
  std::shared_ptr<const void> mapping;
};
WholeContent ReadWhole(ByteSource& source, std::uint64_t limit, std::vector<std::uint8_t>& copy);

// Runs a decoder's body, which returns a DecodeResult, so that an allocation failure in it (or
// in a library callback that lets std::bad_alloc through) ends in a failed decode.
template <typename Body>
DecodeResult GuardAllocation(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return DecodeFail("there is not enough memory");
  }
}

}  // namespace quenmoor::imaging
