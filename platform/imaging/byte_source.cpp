/*
 * Gives the imaging code its byte sources and read helpers. FileByteSource reads with pread at its
 * own position_, so the descriptor's file offset is neither used nor moved. It keeps one window of
 * the file in buffer_ and refills that window at the current position; the first fill is small.
 * MemoryByteSource only moves an index over a span. ReadWhole hands a library the whole content,
 * from memory, a read-only mapping or a copy.
 */
#include "platform/imaging/byte_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quenmoor::imaging {

FileByteSource::~FileByteSource() {
  Close();
}

void FileByteSource::Close() {
  // Only an owned descriptor is closed. buffer_ is kept, so that a later Adopt can reuse it.
  if (fd_ >= 0 && owned_) close(fd_);
  fd_ = -1;
  path_.clear();
}

bool FileByteSource::Open(const std::string& path) {
  Close();
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 || !Adopt(fd)) return false;
  path_ = path;
  return true;
}

bool FileByteSource::Adopt(int fd, bool own) {
  Close();
  struct stat info {};
  // A directory or a device has no size to trust; only regular files are pictures.
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    if (fd >= 0 && own) close(fd);
    return false;
  }
  fd_ = fd;
  owned_ = own;
  size_ = static_cast<std::uint64_t>(info.st_size);
  // The buffer window is emptied, because it described the previous file.
  position_ = 0;
  bufferStart_ = 0;
  bufferLength_ = 0;
  // The next Fill is then the small kFirstFill one again.
  filled_ = false;
  if (!buffer_) buffer_.reset(new std::uint8_t[kBufferSize]);
  return true;
}

bool FileByteSource::Fill() {
  // The window starts at position_. A read that returns 0 (end of file) or fails leaves it empty
  // and returns false.
  bufferStart_ = position_;
  bufferLength_ = 0;
  const std::size_t want = filled_ ? kBufferSize : kFirstFill;
  filled_ = true;
  for (;;) {
    const ssize_t n = pread(fd_, buffer_.get(), want, static_cast<off_t>(position_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bufferLength_ = static_cast<std::size_t>(n);
    return true;
  }
}

// For example, with the window at [0, 4096), position 4000 and a 200-byte read, 96 bytes come from
// the buffer. The remaining 104 are under kBufferSize, so Fill loads 64 KiB from 4096 and supplies
// them.
std::size_t FileByteSource::Read(void* buffer, std::size_t count) {
  if (fd_ < 0 || Stopped()) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const bool inBuffer = position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_;
    if (!inBuffer) {
      // Large reads skip the buffer: copying them twice would only cost time.
      if (count - done >= kBufferSize) {
        const ssize_t n = pread(fd_, out + done, count - done, static_cast<off_t>(position_));
        if (n < 0 && errno == EINTR) continue;
        // End of file, an error or a short pread ends the loop; the bytes read so far are
        // returned.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        position_ += static_cast<std::uint64_t>(n);
        continue;
      }
      if (!Fill()) break;
    }
    const auto offset = static_cast<std::size_t>(position_ - bufferStart_);
    // position_ lies inside the window here, so n is at least 1.
    const std::size_t n = std::min(count - done, bufferLength_ - offset);
    std::memcpy(out + done, buffer_.get() + offset, n);
    done += n;
    position_ += n;
  }
  return done;
}

bool FileByteSource::Seek(std::uint64_t offset) {
  if (fd_ < 0 || offset > size_ || Stopped()) return false;
  // Only the position moves and the buffer is kept, so a seek back into the window costs no read.
  // Seeking to exactly the end is allowed.
  position_ = offset;
  return true;
}

std::size_t MemoryByteSource::Read(void* buffer, std::size_t count) {
  if (position_ >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - position_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

bool MemoryByteSource::Seek(std::uint64_t offset) {
  if (offset > bytes_.size()) return false;
  position_ = offset;
  return true;
}

// One Read call is enough: both sources' Read fills as much as it can, so a short count means end
// of data, an error or a stop.
bool ReadExact(ByteSource& source, void* buffer, std::size_t count) {
  return source.Read(buffer, count) == count;
}

bool ReadAt(ByteSource& source, std::uint64_t offset, void* buffer, std::size_t count) {
  return source.Seek(offset) && ReadExact(source, buffer, count);
}

}  // namespace quenmoor::imaging

namespace quenmoor::imaging {

// The limit is checked against the memory span's size, else against Size(), before any mapping or
// copying.
WholeContent ReadWhole(ByteSource& source, std::uint64_t limit, std::vector<std::uint8_t>& copy) {
  WholeContent whole;
  const std::span<const std::uint8_t> memory = source.Memory();
  const std::uint64_t size = memory.empty() ? source.Size() : memory.size();
  if (size > limit) {
    whole.tooLarge = true;
    return whole;
  }
  if (!memory.empty()) {
    whole.bytes = memory;
    return whole;
  }
  // Mapped, a header read (--fast) touches only the pages it looks at, and the pixels cost no
  // copy; the mapping is read-only, so it takes nothing from the decoder's memory budget.
  const int fd = source.Descriptor();
  // mmap cannot map zero bytes, so an empty file goes on to the copy path.
  if (fd >= 0 && size > 0) {
    void* mapped = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      const auto length = static_cast<std::size_t>(size);
      whole.mapping = std::shared_ptr<const void>(
          mapped, [length](const void* p) { munmap(const_cast<void*>(p), length); });
      whole.bytes = {static_cast<const std::uint8_t*>(mapped), length};
      return whole;
    }
  }
  copy.resize(static_cast<std::size_t>(size));
  // When the seek fails, the result has empty bytes and tooLarge stays false.
  if (!source.Seek(0)) return whole;
  // Shrinks the copy to what Read delivered, which can be less than the size (for example once the
  // source was stopped).
  copy.resize(source.Read(copy.data(), copy.size()));
  whole.bytes = copy;
  return whole;
}

}  // namespace quenmoor::imaging
