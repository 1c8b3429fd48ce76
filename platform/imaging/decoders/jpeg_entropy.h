// The entropy-coded data of a JPEG, shared by the kit's JPEG readers: a buffered input, the bit
// and Huffman reader over it, and one walk through the data (to its next marker, its end, or past
// its restart markers) for the places where the bits need not be decoded.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

class HelperStop;

namespace jpeg {

inline bool SniffJpeg(std::span<const std::uint8_t> head) {
  return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// The signed value of `size` bits read after a Huffman code (F.2.2.1).
inline std::int32_t Extend(std::uint32_t bits, int size) {
  const auto r = static_cast<std::int32_t>(bits);
  return r < (1 << (size - 1)) ? r - (1 << size) + 1 : r;
}

inline bool IsRestart(std::uint8_t code) {
  return code >= 0xD0 && code <= 0xD7;
}

constexpr std::size_t kBufferSize = 64 * 1024;

// A place in entropy-coded data: its offset, the stuffed bytes before it since the data's start,
// and whether the byte before it was a 0xFF.
struct DataPoint {
  std::uint64_t at = 0;
  std::uint64_t stuffed = 0;
  bool afterFf = false;
};

// The one walk through entropy-coded data: `data` begins at `point.at`. Stuffed bytes and fill
// bytes are data; for every marker, onMarker(code, offset of the code byte) says whether to walk
// on. Returns how many bytes were walked (up to and with the code of the marker it stopped at);
// `point` is then the place after them.
template <class OnMarker>
std::size_t WalkBuffer(std::span<const std::uint8_t> data, DataPoint& point, OnMarker&& onMarker) {
  const std::size_t n = data.size();
  std::size_t i = 0;
  while (i < n) {
    if (!point.afterFf) {
      const void* ff = std::memchr(data.data() + i, 0xFF, n - i);
      if (ff == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - data.data()) + 1;
      point.afterFf = true;
      continue;
    }
    const std::uint8_t code = data[i++];
    if (code == 0xFF) continue;  // fill bytes before a marker
    point.afterFf = false;
    if (code == 0) {
      ++point.stuffed;
      continue;
    }
    if (!onMarker(code, point.at + i - 1)) {
      point.at += i;
      return i;
    }
  }
  point.at += n;
  return n;
}

// Walks the data of `file` from `from` to `to` (moved past the stuffed byte of a pair it would
// split), or to the data's first marker or the end of the file if sooner: a camera file often
// carries more pictures after the main one. Returns where it stopped (a marker's last 0xFF);
// with `marks`, also the place at the start of each buffer it read. Ends early, where it is, when
// `stop` asks.
DataPoint WalkData(ByteSource& file, DataPoint from, std::uint64_t to,
                   std::vector<DataPoint>* marks, const HelperStop& stop);

// Where the data after the `markers`-th restart marker begins, the data starting at `scanAt`;
// 0 when a marker is missing or out of sequence, or when `stop` asks.
std::uint64_t AfterRestartMarkers(ByteSource& file, std::uint64_t scanAt, std::uint32_t markers,
                                  const HelperStop& stop);

// Reads the source through a buffer; counts nothing past the end.
class Input {
 public:
  explicit Input(ByteSource& source) : source_(source), buffer_(kBufferSize) {}

  bool Byte(std::uint8_t& out) {
    if (at_ == end_ && !Fill()) return false;
    out = buffer_[at_++];
    return true;
  }
  bool Read(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      if (at_ == end_ && !Fill()) return false;
      const std::size_t n = std::min(count, end_ - at_);
      std::memcpy(out, &buffer_[at_], n);
      at_ += n, out += n, count -= n;
    }
    return true;
  }
  // Where the next byte comes from in the source.
  std::uint64_t Offset() const { return source_.Tell() - (end_ - at_); }
  // The buffered bytes not read yet, for the bit reader to take in place.
  std::size_t Available() const { return end_ - at_; }
  const std::uint8_t* Here() const { return buffer_.data() + at_; }
  void Advance(std::size_t count) { at_ += count; }

  // The next marker between segments; stray bytes before it are skipped, as libjpeg does.
  bool NextMarker(std::uint8_t& code);
  // Skips entropy-coded data up to the next marker other than a restart marker; returns its code
  // (false at the end of the file).
  bool SkipToMarker(std::uint8_t& code);

 private:
  bool Fill() {
    at_ = 0;
    end_ = source_.Read(buffer_.data(), buffer_.size());
    return end_ > 0;
  }

  ByteSource& source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// The bits of one entropy-coded segment, most significant first at the top of a 64-bit word.
// Past a marker or the end of the file it supplies zeros and remembers that it did, as libjpeg
// does.
class Bits {
 public:
  explicit Bits(Input& input) : input_(input) {}

  // At least n (up to 57) bits in the word, for readers that take several codes at once.
  void Need(int n) {
    if (count_ < n) Refill();
  }
  std::uint64_t Word() const { return acc_; }

  // A reader's own copy of the word, kept in registers through a hot loop: Lend copies it out,
  // Need(acc, count, n) fills the copy, Return hands it back.
  void Lend(std::uint64_t& acc, int& count) const { acc = acc_, count = count_; }
  void Return(std::uint64_t acc, int count) { acc_ = acc, count_ = count; }
  [[gnu::always_inline]] void Need(std::uint64_t& acc, int& count, int n) {
    if (count >= n) return;
    if (marker_ == 0 && !ended_ && TakeEight(acc, count)) return;
    acc_ = acc, count_ = count;
    Refill();
    acc = acc_, count = count_;
  }
  // The data bits taken so far (stuffed bytes and padding not counted); meaningful until
  // Overrun().
  std::uint64_t Taken() const { return loaded_ - static_cast<std::uint64_t>(count_ - padding_); }
  // Up to 32 bits.
  std::uint32_t Get(int n) {
    if (n == 0) return 0;
    if (count_ < n) Refill();
    const auto value = static_cast<std::uint32_t>(acc_ >> (64 - n));
    acc_ <<= n;
    count_ -= n;
    return value;
  }
  // After Need(n).
  void Drop(int n) {
    acc_ <<= n;
    count_ -= n;
  }
  void Skip(int n) {
    for (; n > 32; n -= 32) Get(32);
    if (count_ < n) Refill();
    acc_ <<= n;
    count_ -= n;
  }

  // Bits were taken from the padding: the data ended early.
  bool Overrun() const { return overrun_ || count_ < padding_; }
  bool Ended() const { return ended_; }
  bool HitMarker() const { return marker_ != 0; }
  std::uint8_t Marker() const { return marker_; }

  // Forgets the bits left of the current byte and reads the restart marker that must follow
  // (number `expected`, 0 to 7); fails as libjpeg's readers in this kit do.
  DecodeResult Restart(int expected);

 private:
  // Most of the time eight bytes without a 0xFF are buffered: takes what fits of them at once
  // (count then at least 57), or nothing.
  [[gnu::always_inline]] bool TakeEight(std::uint64_t& acc, int& count) {
    if (input_.Available() < 8) return false;
    std::uint64_t word = 0;
    std::memcpy(&word, input_.Here(), 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    const std::uint64_t flipped = ~word;  // a 0xFF byte becomes zero
    if (((flipped - 0x0101010101010101ull) & ~flipped & 0x8080808080808080ull) != 0) return false;
    const int take = (64 - count) >> 3;
    const int unused = 64 - 8 * take;
    const std::uint64_t taken = unused == 0 ? word : word >> unused << unused;
    acc |= taken >> count;
    count += 8 * take;
    loaded_ += static_cast<std::uint64_t>(8 * take);
    input_.Advance(static_cast<std::size_t>(take));
    return true;
  }

  // Fills the word to at least 57 bits.
  [[gnu::noinline]] void Refill();

  Input& input_;
  std::uint64_t acc_ = 0;
  std::uint64_t loaded_ = 0;  // data bits put in the word
  int count_ = 0;             // bits in the word
  int padding_ = 0;           // of them, zeros supplied past the data
  bool overrun_ = false;
  bool ended_ = false;
  std::uint8_t marker_ = 0;
};

struct Huffman {
  bool defined = false;
  bool valid = false;                      // libjpeg refuses a bad table only when a scan uses it
  std::array<std::int32_t, 18> maxcode{};  // by length 1..16; -1 when no code has it
  std::array<std::int32_t, 17> valptr{};
  std::array<std::int32_t, 17> mincode{};
  std::array<std::uint8_t, 256> values{};
  // Codes of up to kLookBits bits, by the next kLookBits bits: length (0: longer) and symbol.
  static constexpr int kLookBits = 9;
  std::array<std::uint16_t, 1 << kLookBits> look{};  // length << 8 | symbol
  // AC terms skipped: by the same bits, the bits a term takes with its value, and how far it
  // moves along the block << 5 (0: the block ends). 0 for longer codes.
  std::array<std::uint16_t, 1 << kLookBits> skip{};

  // The skip entry of a code as Lookup gives it.
  static std::uint16_t SkipEntry(std::uint32_t entry) {
    const std::uint32_t run = entry >> 4 & 15, size = entry & 15;
    const std::uint32_t advance = size != 0 ? run + 1 : run == 15 ? 16 : 0;
    return static_cast<std::uint16_t>(((entry >> 8) + size) | advance << 5);
  }

  // Annex C. Invalid: codes that overflow their length (an all-ones code included), or DC
  // symbols above 15.
  void Build(const std::uint8_t* counts, const std::uint8_t* symbols, std::size_t total, bool dc);

  // The code at the top of `word` (at least 16 bits there): its length << 8 | its symbol. A code
  // no table holds reads as 16 bits and symbol 0, as libjpeg does.
  [[gnu::always_inline]] std::uint32_t Lookup(std::uint64_t word) const {
    const std::uint16_t entry = look[word >> (64 - kLookBits)];
    if (entry != 0) return entry;
    const auto peek = static_cast<std::uint32_t>(word >> 48);
    for (int length = kLookBits + 1; length <= 16; ++length) {
      const auto code = static_cast<std::int32_t>(peek >> (16 - length));
      if (code <= maxcode[length])
        return static_cast<std::uint32_t>(length) << 8 |
               values[static_cast<std::size_t>(valptr[length] + code - mincode[length])];
    }
    return 16u << 8;
  }

  int Decode(Bits& bits) const {
    bits.Need(16);
    const std::uint32_t entry = Lookup(bits.Word());
    bits.Drop(static_cast<int>(entry >> 8));
    return static_cast<int>(entry & 0xFF);
  }
};

}  // namespace jpeg
}  // namespace quenmoor::imaging
