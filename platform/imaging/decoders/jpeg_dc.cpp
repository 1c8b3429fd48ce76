#include "platform/imaging/decoders/jpeg_dc.h"

#include "platform/imaging/byte_source.h"
#include "platform/imaging/load_control.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quenmoor::imaging {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// As the libjpeg path: hostile files can hold endless scans, each a pass over the picture.
constexpr int kMaxScans = 256;
// The kept DC coefficients (2 bytes a block): 256 MiB is a picture of 8 gigapixels at 4:4:4.
constexpr std::uint64_t kMaxStoreBytes = 256ull << 20;
constexpr int kMaxBlocksInMcu = 10;  // as libjpeg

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
  bool Skip(std::size_t count) {
    while (count > 0) {
      if (at_ == end_ && !Fill()) return false;
      const std::size_t n = std::min(count, end_ - at_);
      at_ += n, count -= n;
    }
    return true;
  }
  // Where the next byte comes from in the source.
  std::uint64_t Offset() const { return source_.Tell() - (end_ - at_); }
  // The buffered bytes not read yet, for the bit reader to take in place.
  std::size_t Available() const { return end_ - at_; }
  const std::uint8_t* Here() const { return buffer_.data() + at_; }
  void Advance(std::size_t count) { at_ += count; }

  // Skips entropy-coded data up to the next marker other than a restart marker; returns its code
  // (false at the end of the file).
  bool SkipToMarker(std::uint8_t& code) {
    for (;;) {
      if (at_ == end_ && !Fill()) return false;
      const std::uint8_t* from = &buffer_[at_];
      const void* ff = std::memchr(from, 0xFF, end_ - at_);
      if (ff == nullptr) {
        at_ = end_;
        continue;
      }
      at_ += static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - from) + 1;
      std::uint8_t next = 0xFF;
      while (next == 0xFF)
        if (!Byte(next)) return false;
      if (next != 0 && (next < 0xD0 || next > 0xD7)) {
        code = next;
        return true;
      }
    }
  }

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

  // Forgets the bits left of the current byte (before a restart marker).
  void Reset() {
    overrun_ = Overrun();
    acc_ = 0;
    count_ = padding_ = 0;
  }
  // Bits were taken from the padding: the data ended early.
  bool Overrun() const { return overrun_ || count_ < padding_; }
  bool Ended() const { return ended_; }
  bool HitMarker() const { return marker_ != 0; }
  std::uint8_t Marker() const { return marker_; }
  void ClearMarker() { marker_ = 0; }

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
  [[gnu::noinline]] void Refill() {
    while (count_ <= 56) {
      if (marker_ != 0 || ended_) {
        // Padding only ever follows the real bits: once a marker or the end is reached, no
        // more data comes.
        count_ += 8;
        padding_ += 8;
        continue;
      }
      if (TakeEight(acc_, count_)) continue;
      std::uint8_t b = 0;
      if (!input_.Byte(b)) {
        ended_ = true;
        continue;
      }
      if (b == 0xFF) {
        std::uint8_t next = 0xFF;
        while (next == 0xFF) {
          if (!input_.Byte(next)) {
            ended_ = true;
            break;
          }
        }
        if (ended_) continue;
        if (next != 0) {
          marker_ = next;
          continue;
        }
        // a stuffed 0xFF
      }
      acc_ |= std::uint64_t{b} << (56 - count_);
      count_ += 8;
      loaded_ += 8;
    }
  }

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
  void Build(const std::uint8_t* counts, const std::uint8_t* symbols, std::size_t total, bool dc) {
    defined = true;
    valid = true;
    int longest = 0;
    for (int length = 1; length <= 16; ++length)
      if (counts[length - 1] != 0) longest = length;
    std::int32_t code = 0;
    std::size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
      const int n = counts[length - 1];
      valptr[length] = static_cast<std::int32_t>(k);
      mincode[length] = code;
      code += n;
      k += static_cast<std::size_t>(n);
      if (length <= longest && code >= (1 << length)) valid = false;
      maxcode[length] = n ? code - 1 : -1;
      code <<= 1;
    }
    maxcode[17] = INT32_MAX;
    for (std::size_t i = 0; i < total; ++i) {
      if (dc && symbols[i] > 15) valid = false;
      values[i] = symbols[i];
    }
    look.fill(0);
    skip.fill(0);
    for (int length = 1; length <= kLookBits; ++length) {
      for (std::int32_t c = mincode[length]; c <= maxcode[length]; ++c) {
        const int shift = kLookBits - length;
        if (c >= (1 << length)) break;  // an invalid table: never used
        for (int fill = 0; fill < (1 << shift); ++fill) {
          const auto at = static_cast<std::size_t>((c << shift) | fill);
          look[at] = static_cast<std::uint16_t>(
              length << 8 | values[static_cast<std::size_t>(valptr[length] + c - mincode[length])]);
          skip[at] = SkipEntry(look[at]);
        }
      }
    }
  }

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

// At 1/4 scale a block keeps its DC and the three lowest AC terms: zigzag positions 0, 1, 2
// and 4 (natural 0, 1, 8 and 9), in slots 0 to 3.
constexpr std::array<std::int8_t, 5> kSlot = {0, 1, 2, -1, 3};

// Natural (row-major) position of each zigzag position.
constexpr std::array<std::uint8_t, 64> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// libjpeg's sample range limit after an inverse DCT: the value's low ten bits, centred on 128,
// so that values far out of range wrap as libjpeg's table makes them. A table: samples cross
// 128 all the time, and a branch there would guess wrong half the time.
constexpr auto kRangeLimit = [] {
  std::array<std::uint8_t, 1024> table{};
  for (std::uint32_t m = 0; m < 1024; ++m)
    table[m] = static_cast<std::uint8_t>(m < 128 ? m + 128 : m < 384 ? 255 : m < 896 ? 0 : m - 896);
  return table;
}();
inline int RangeLimit(std::int64_t v) {
  return kRangeLimit[static_cast<std::uint32_t>(v) & 1023u];
}

// The odd part of libjpeg's reduced 2-point inverse DCT, from terms 1, 3, 5 and 7 (13 fraction
// bits).
inline std::int64_t OddPart(std::int64_t t1, std::int64_t t3, std::int64_t t5, std::int64_t t7) {
  return t7 * -5906 + t5 * 6967 + t3 * -10426 + t1 * 29692;
}

// Without a popcnt instruction in the baseline, std::popcount is a library call.
constexpr int Count(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// Bit positions within a byte: kSelect[byte][n] is where its n-th set bit (from 0) is.
constexpr auto kSelect = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned n = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if (byte >> bit & 1) table[byte][n++] = static_cast<std::uint8_t>(bit);
  }
  return table;
}();

// Where the n-th set bit (from 0) of x is, without a loop; false when x has no more than n set
// bits, and `total` then says how many it has.
inline bool Select(std::uint64_t x, int n, int& at, int& total) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  std::uint64_t s = x - ((x >> 1) & 0x5555555555555555ull);
  s = (s & 0x3333333333333333ull) + ((s >> 2) & 0x3333333333333333ull);
  s = (s + (s >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  const std::uint64_t sums = s * kOnes;  // byte i: the set bits of bytes 0 to i
  total = static_cast<int>(sums >> 56);
  if (total <= n) return false;
  // The bytes whose running count is still <= n come first: their number is the byte we want.
  const std::uint64_t below = ((static_cast<std::uint64_t>(n) * kOnes | kHigh) - sums) & kHigh;
  const int place = static_cast<int>(((below >> 7) * kOnes) >> 56) * 8;
  const int before = place == 0 ? 0 : static_cast<int>(sums >> (place - 8) & 0xFF);
  at = place + kSelect[x >> place & 0xFF][static_cast<std::size_t>(n - before)];
  return true;
}

// Positions `from` to 63 of a block, as bits.
constexpr std::uint64_t From(int from) {
  return from > 63 ? 0 : ~std::uint64_t{0} << from;
}

struct Component {
  std::uint8_t id = 0;
  int h = 1, v = 1;
  int table = 0;         // quantisation table
  bool latched = false;  // its quantisation values are taken at its first scan, as libjpeg does
  std::array<std::int32_t, 64> quant{};  // the table, in natural order
  // Sequential files at 1/8: libjpeg draws a component sampled at half the largest factors
  // both ways (4:2:0 chroma) with a 2 x 2 inverse DCT.
  bool twoByTwo = false;
  bool started = false;                          // a first DC scan has reached it
  std::uint32_t blocksWide = 0, blocksHigh = 0;  // the blocks of its own samples
  std::uint32_t paddedWide = 0, paddedHigh = 0;  // rounded up to whole MCUs
  std::unique_ptr<std::int16_t[], decltype(&std::free)> coef{nullptr, &std::free};
  // At 1/4 scale, which of the 64 terms are non-zero, by zigzag position: AC refinement scans
  // read a correction bit for each, kept or not.
  std::unique_ptr<std::uint64_t[], decltype(&std::free)> nonzero{nullptr, &std::free};
  std::int32_t pred = 0;
  int dcTable = 0;
  int acTable = 0;
};

enum class Colour { kGrey, kYcc, kRgb, kCmyk, kYcck };

std::uint32_t CeilDiv(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint32_t>((a + b - 1) / b);
}

// The MCU records of a sequential scan: megabytes written once, front to back. Each page
// touched costs a fault, which on some virtual machines is dearer than decoding the data that
// fills it, so large records ask for 2 MiB pages where the system offers them.
class Records {
 public:
  Records() = default;
  ~Records() { Free(); }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
  Records& operator=(Records&& other) noexcept {
    if (this != &other) {
      Free();
      data_ = std::exchange(other.data_, nullptr);
      mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
  }

  bool Allocate(std::uint64_t count) {
    Free();
    constexpr std::uint64_t kHuge = 2u << 20;
    const std::uint64_t bytes = count * sizeof(std::int16_t);
    if (bytes >= kHuge / 2) {
      const std::uint64_t size = (bytes + kHuge - 1) / kHuge * kHuge;
      void* p =
          mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p != MAP_FAILED) {
        // Aligned to a huge page, the slack on both sides given back.
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
        if (aligned > start) munmap(p, aligned - start);
        const std::uintptr_t tail = start + size + kHuge - (aligned + size);
        if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
        madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
        data_ = reinterpret_cast<std::int16_t*>(aligned);
        mapped_ = size;
        return true;
      }
    }
    data_ = static_cast<std::int16_t*>(std::malloc(bytes));
    return data_ != nullptr;
  }
  std::int16_t& operator[](std::uint64_t i) const { return data_[i]; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void Free() {
    if (mapped_ != 0) {
      munmap(data_, mapped_);
    } else {
      std::free(data_);
    }
    data_ = nullptr;
    mapped_ = 0;
  }
  std::int16_t* data_ = nullptr;
  std::uint64_t mapped_ = 0;  // bytes mapped, when not from malloc
};

// A sequential scan's MCU as the reader keeps it: one record of 16-bit slots, the DC term of
// each block in scan order, then four terms for each block drawn 2 x 2.
struct McuLayout {
  struct Block {
    std::uint8_t component = 0;  // index in the frame
    bool twoByTwo = false;
    std::uint8_t fine = 0;  // its four slots (2 x 2 blocks)
  };
  int blocks = 0;
  int record = 0;
  std::array<Block, kMaxBlocksInMcu> block{};
  std::array<int, 4> first{};  // each component's first block slot
  std::array<const Huffman*, 4> dc{};
  std::array<const Huffman*, 4> ac{};
  std::array<const std::array<std::int32_t, 64>*, 4> quant{};  // natural order
};

inline std::int32_t Extend(std::uint32_t bits, int size) {
  const auto r = static_cast<std::int32_t>(bits);
  return r < (1 << (size - 1)) ? r - (1 << size) + 1 : r;
}

// The four outputs of libjpeg's reduced 2 x 2 inverse DCT of a block (its rows and columns 0,
// 1, 3, 5 and 7, columns first), less the DC term's share: that share is a whole multiple at
// every step, so each output is RangeLimit((dc * q + fine) >> 3). RangeLimit reads ten bits
// above the lowest three, so 16 bits of `fine` are enough whatever the terms.
inline void TwoByTwo(const std::array<std::int32_t, 64>& t, const std::array<std::int32_t, 64>& q,
                     std::int16_t* out) {
  const auto term = [&](int row, int col) {
    const auto at = static_cast<std::size_t>(row * 8 + col);
    return std::int64_t{t[at]} * q[at];
  };
  std::array<std::array<std::int32_t, 8>, 2> ws{};
  for (const int col : {0, 1, 3, 5, 7}) {
    const std::int64_t odd = OddPart(term(1, col), term(3, col), term(5, col), term(7, col));
    const std::int64_t even = col == 0 ? 0 : term(0, col) * 32768;
    ws[0][static_cast<std::size_t>(col)] = static_cast<std::int32_t>((even + odd + 4096) >> 13);
    ws[1][static_cast<std::size_t>(col)] = static_cast<std::int32_t>((even - odd + 4096) >> 13);
  }
  for (std::size_t row = 0; row < 2; ++row) {
    const auto& w = ws[row];
    const std::int64_t odd = OddPart(w[1], w[3], w[5], w[7]);
    const std::int64_t even = std::int64_t{w[0]} * 32768 + (1 << 19);
    for (std::size_t col = 0; col < 2; ++col) {
      const std::int64_t high = (col == 0 ? even + odd : even - odd) >> 17;
      out[row * 2 + col] =
          static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(high)));
    }
  }
}

// One MCU of a sequential scan, as libjpeg's Huffman decoder reads it at 1/8: each block's DC
// term, its AC terms skipped unless it is drawn 2 x 2. The predictors wrap as libjpeg's do.
inline void DecodeMcu(Bits& bits, const McuLayout& layout, std::int16_t* record,
                      std::array<std::uint32_t, 4>& preds) {
  std::uint64_t acc = 0;
  int count = 0;
  bits.Lend(acc, count);
  for (int b = 0; b < layout.blocks; ++b) {
    const McuLayout::Block& block = layout.block[static_cast<std::size_t>(b)];
    const std::size_t ci = block.component;
    // A code and its value take at most 16 + 15 bits.
    bits.Need(acc, count, 32);
    std::uint32_t entry = layout.dc[ci]->Lookup(acc);
    int length = static_cast<int>(entry >> 8);
    int size = static_cast<int>(entry & 15);  // DC tables hold sizes up to 15 only
    const std::int32_t diff =
        size == 0 ? 0 : Extend(static_cast<std::uint32_t>((acc << length) >> (64 - size)), size);
    acc <<= length + size;
    count -= length + size;
    preds[ci] += static_cast<std::uint32_t>(diff);
    record[b] = static_cast<std::int16_t>(static_cast<std::uint16_t>(preds[ci]));
    const Huffman& ac = *layout.ac[ci];
    if (!block.twoByTwo) {
      for (int k = 1; k < 64;) {
        bits.Need(acc, count, 32);
        std::uint32_t step = ac.skip[acc >> (64 - Huffman::kLookBits)];
        if (step == 0) step = Huffman::SkipEntry(ac.Lookup(acc));
        const int used = static_cast<int>(step & 31);
        acc <<= used;
        count -= used;
        if (step < 32) break;
        k += static_cast<int>(step >> 5);
      }
      continue;
    }
    std::array<std::int32_t, 64> t;  // natural order, kept in 16 bits as libjpeg keeps them
    std::uint64_t set = 0;           // which of t hold a term; the others are zero
    for (int k = 1; k < 64;) {
      bits.Need(acc, count, 32);
      entry = ac.Lookup(acc);
      length = static_cast<int>(entry >> 8);
      const int run = static_cast<int>(entry >> 4 & 15);
      size = static_cast<int>(entry & 15);
      if (size != 0) {
        k += run;
        const std::int32_t value =
            Extend(static_cast<std::uint32_t>((acc << length) >> (64 - size)), size);
        const std::size_t at = kNatural[static_cast<std::size_t>(std::min(k, 63))];
        t[at] = static_cast<std::int16_t>(value);
        set |= std::uint64_t{1} << at;
        ++k;
      } else if (run == 15) {
        k += 16;
      }
      acc <<= length + size;
      count -= length + size;
      if (size == 0 && run != 15) break;
    }
    // Only rows and columns 0, 1, 3, 5 and 7 count; without any of their AC terms each output
    // is the DC term's share alone.
    constexpr std::uint64_t kUsed = 0xAB00AB00AB00ABABull & ~std::uint64_t{1};
    if ((set & kUsed) == 0) {
      std::int16_t* fine = &record[block.fine];
      fine[0] = fine[1] = fine[2] = fine[3] = 4;
      continue;
    }
    for (std::uint64_t unset = ~set & (kUsed | 1); unset != 0; unset &= unset - 1)
      t[static_cast<std::size_t>(std::countr_zero(unset))] = 0;
    TwoByTwo(t, *layout.quant[ci], &record[block.fine]);
  }
  bits.Return(acc, count);
}

// A sequential scan without restart markers has no place to start in the middle but its
// beginning. A helper starts anyway at a byte halfway through, as if an MCU began there, and
// keeps every MCU it reads. Huffman codes fall back into step within a few codes, so the
// helper soon reads the same MCUs that a reader from the beginning does: when the calling
// thread, reading from the beginning, arrives at an MCU at a bit where the helper also began
// one, the two agree from there on, but for the DC predictors, which differ by a constant per
// component. The calling thread then stops and the helper's MCUs serve for the rest.
constexpr std::uint64_t kSpeculateAbove = 256 * 1024;  // bytes of scan data
constexpr std::size_t kMaxStarts = 4096;               // MCU starts the helper offers to meet at

struct Speculation {
  // In.
  int descriptor = -1;
  const char* path = nullptr;
  std::span<const std::uint8_t> memory;
  std::uint64_t size = 0;
  std::uint64_t scanAt = 0;  // the scan data's first byte
  std::uint64_t units = 0;
  const McuLayout* layout = nullptr;
  const LoadControl* control = nullptr;
  std::atomic<bool> abandoned{false};  // the reader no longer waits for it
  // Out. Where the helper begins, once it knows (a little past the middle of the scan's data:
  // it starts later by the time a thread takes to start and that search takes).
  std::atomic<std::uint64_t> startAt{UINT64_MAX};
  std::uint64_t base = 0;             // data bits before startAt
  std::vector<std::uint64_t> starts;  // data bits before each of the first MCUs, from startAt
  std::vector<std::array<std::uint32_t, 4>> preds;  // the predictors there
  Records records;
  std::uint64_t decoded = 0;  // MCUs read whole
  bool ready = false;         // starts and records are valid
};

// A place in entropy-coded data: its offset, the stuffed bytes before it since the data's start,
// and whether the byte before it was a 0xFF.
struct DataPoint {
  std::uint64_t at = 0;
  std::uint64_t stuffed = 0;
  bool afterFf = false;
};

// Walks entropy-coded data from `from` to `to` (moved past the stuffed byte of a pair it would
// split), or to the data's first marker or the end of the file if sooner: a camera file often
// carries more pictures after the main one. Returns where it stopped (a marker's 0xFF); with
// `marks`, also the place at the start of each buffer it read.
DataPoint WalkData(ByteSource& file, DataPoint from, std::uint64_t to,
                   std::vector<DataPoint>* marks) {
  if (!file.Seek(from.at)) return from;
  std::vector<std::uint8_t> chunk(kBufferSize);
  DataPoint point = from;
  while (point.at < to || point.afterFf) {
    if (marks != nullptr) marks->push_back(point);
    const std::uint64_t left = point.at < to ? to - point.at : 1;
    const std::size_t n = file.Read(
        chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), left)));
    if (n == 0) return point;
    for (std::size_t i = 0; i < n;) {
      if (point.afterFf) {
        if (chunk[i] != 0 && chunk[i] != 0xFF) {
          point.at += i - 1;
          point.afterFf = false;
          return point;
        }
        point.stuffed += chunk[i] == 0;
        point.afterFf = chunk[i] == 0xFF;  // fill bytes before a marker
        ++i;
        continue;
      }
      const void* ff = std::memchr(&chunk[i], 0xFF, n - i);
      if (ff == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - chunk.data()) + 1;
      point.afterFf = true;
    }
    point.at += n;
  }
  return point;
}

void Speculate(Speculation* sp) {
  try {
    const ReopenedSource reopened(sp->descriptor, sp->path, sp->memory, sp->size);
    ByteSource* source = reopened.Get();
    if (source == nullptr) return;
    // The data's end first, then where to start: walked again from the last buffer before it.
    std::vector<DataPoint> marks;
    const std::uint64_t end = WalkData(*source, {sp->scanAt}, UINT64_MAX, &marks).at;
    if (end < sp->scanAt + kSpeculateAbove) return;
    const std::uint64_t split = sp->scanAt + (end - sp->scanAt) / 20 * 11;
    DataPoint from = marks.front();
    for (const DataPoint& mark : marks)
      if (mark.at <= split) from = mark;
    const DataPoint start = WalkData(*source, from, split, nullptr);
    if (start.at < split || !source->Seek(start.at)) return;
    sp->base = (start.at - sp->scanAt - start.stuffed) * 8;
    sp->startAt = start.at;
    const McuLayout& layout = *sp->layout;
    const auto record = static_cast<std::uint64_t>(layout.record);
    sp->records.Allocate(sp->units * record);
    if (!sp->records) return;
    sp->starts.reserve(kMaxStarts);
    sp->preds.reserve(kMaxStarts);
    Input input(*source);
    Bits bits(input);
    std::array<std::uint32_t, 4> preds{};
    for (std::uint64_t m = 0; m < sp->units; ++m) {
      if (m < kMaxStarts) {
        sp->starts.push_back(bits.Taken());
        sp->preds.push_back(preds);
      }
      DecodeMcu(bits, layout, &sp->records[m * record], preds);
      if (bits.Overrun()) break;
      sp->decoded = m + 1;
      if (m % 1024 == 0 && (sp->abandoned.load(std::memory_order_relaxed) ||
                            (sp->control != nullptr && sp->control->Stopped())))
        break;
    }
    sp->ready = true;
  } catch (const std::bad_alloc&) {
    sp->ready = false;
  }
}

// The helper of one scan: started if the file allows, waited for when the reader reaches its
// start, and told to stop if the reader returns first.
class SecondHalf {
 public:
  SecondHalf() = default;
  ~SecondHalf() {
    if (!thread_.joinable()) return;
    spec_.abandoned = true;
    thread_.join();
  }
  SecondHalf(const SecondHalf&) = delete;
  SecondHalf& operator=(const SecondHalf&) = delete;

  // Starts the helper on the scan whose data begins at `scanAt` in `file`, when the file can be
  // opened a second time and is large enough to gain by it.
  void Start(const ByteSource& file, std::uint64_t scanAt, std::uint64_t units,
             const McuLayout& layout, const LoadControl* control) {
    if (file.Size() <= scanAt + kSpeculateAbove ||
        (file.Descriptor() < 0 && file.Path() == nullptr && file.Memory().empty()) ||
        std::thread::hardware_concurrency() < 2)
      return;
    spec_.descriptor = file.Descriptor();
    spec_.path = file.Path();
    spec_.memory = file.Memory();
    spec_.size = file.Size();
    spec_.scanAt = scanAt;
    spec_.units = units;
    spec_.layout = &layout;
    spec_.control = control;
    try {
      thread_ = std::thread(Speculate, &spec_);
      on_ = true;
    } catch (const std::system_error&) {
    }
  }

  // The reader, `taken` data bits into the scan at MCU `unit` with its input at `offset`: where
  // the helper's MCUs take over (`meet`, its index there), once they have met. Waits for the
  // helper when the reader reaches where it began (or overtook it before it began: then they
  // never meet, and the reader reads on alone).
  bool Met(std::uint64_t offset, std::uint64_t taken, std::size_t& meet) {
    if (!on_) return false;
    if (thread_.joinable()) {
      if (offset + 16 < spec_.startAt) return false;
      thread_.join();
      on_ = spec_.ready;
      if (!on_) return false;
    }
    while (next_ < spec_.starts.size() && spec_.base + spec_.starts[next_] < taken) ++next_;
    if (next_ == spec_.starts.size()) on_ = false;  // never in step
    if (!on_ || spec_.base + spec_.starts[next_] != taken) return false;
    meet = next_;
    return true;
  }
  Speculation& Spec() { return spec_; }
  // Whether the helper may still be met.
  bool On() const { return on_; }

 private:
  Speculation spec_;
  std::thread thread_;
  bool on_ = false;
  std::size_t next_ = 0;  // the first of the helper's starts not behind the reader
};

class Reader {
  enum class Mode { kDcFirst, kDcRefine, kAcFirst, kAcRefine };

 public:
  // `sequential`: the reader takes baseline and extended sequential files (at 1/8 only) instead
  // of progressive ones.
  Reader(ByteSource& source, RowSink& sink, unsigned denom, bool sequential = false,
         const LoadControl* control = nullptr)
      : file_(source),
        control_(control),
        input_(source),
        sink_(sink),
        denom_(denom),
        perBlock_(denom == 8 ? 1u : 4u),
        sequential_(sequential && denom == 8) {}

  DecodeResult Run() {
    std::uint8_t b0 = 0, b1 = 0;
    if (!input_.Byte(b0) || !input_.Byte(b1) || b0 != 0xFF || b1 != 0xD8)
      return DecodeFail("it is not a JPEG file");
    std::uint8_t marker = 0;
    for (;;) {
      if (!NextMarker(marker)) return DecodeFail("the JPEG data ends early");
      for (;;) {
        const char* failure = Segment(marker);
        if (failure != nullptr) return DecodeFail(failure);
        if (done_) return Deliver();
        if (!pending_) break;
        marker = pendingMarker_;  // a scan ended at the next marker
        pending_ = false;
      }
    }
  }

 private:
  // The next marker between segments; stray bytes before it are skipped, as libjpeg does.
  bool NextMarker(std::uint8_t& code) {
    std::uint8_t b = 0;
    do {
      do {
        if (!input_.Byte(b)) return false;
      } while (b != 0xFF);
      do {
        if (!input_.Byte(b)) return false;
      } while (b == 0xFF);
    } while (b == 0);  // a stuffed byte in stray data
    code = b;
    return true;
  }

  bool Payload(std::vector<std::uint8_t>& out) {
    std::uint8_t len[2];
    if (!input_.Read(len, 2)) return false;
    const std::size_t length = std::size_t{len[0]} << 8 | len[1];
    if (length < 2) return false;
    out.resize(length - 2);
    return input_.Read(out.data(), out.size());
  }

  const char* Segment(std::uint8_t marker) {
    switch (marker) {
      case 0xC2:
        if (sequential_) return "this kind of JPEG is not supported";
        return Frame();
      case 0xC0:
      case 0xC1:
        if (sequential_) return Frame();
        return "this kind of JPEG is not supported";
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
      case 0xC9:
      case 0xCA:
      case 0xCB:
      case 0xCD:
      case 0xCE:
      case 0xCF:
        return "this kind of JPEG is not supported";
      case 0xCC:
        return "JPEGs with arithmetic coding are not supported";
      case 0xC4:
        return HuffmanTables();
      case 0xDB:
        return QuantTables();
      case 0xDD:
        return RestartInterval();
      case 0xDA:
        return Scan();
      case 0xD9:
        if (!frame_) return "the JPEG data is damaged (no frame)";
        done_ = true;
        return nullptr;
      case 0xD8:
        return "the JPEG data is damaged (it starts twice)";
      case 0xD0:
      case 0xD1:
      case 0xD2:
      case 0xD3:
      case 0xD4:
      case 0xD5:
      case 0xD6:
      case 0xD7:
      case 0x01:
        return nullptr;  // stray restart markers carry nothing
      default:
        break;
    }
    if (marker >= 0xE0 && marker <= 0xEF) return App(marker);
    if (marker == 0xFE || (marker >= 0xF0 && marker <= 0xFD)) {
      return Payload(segment_) ? nullptr : "the JPEG data ends early";
    }
    return "the JPEG data is damaged (unknown marker)";
  }

  const char* App(std::uint8_t marker) {
    if (!Payload(segment_)) return "the JPEG data ends early";
    const std::uint8_t* p = segment_.data();
    if (marker == 0xE0 && segment_.size() >= 14 && std::memcmp(p, "JFIF\0", 5) == 0)
      sawJfif_ = true;
    if (marker == 0xEE && segment_.size() >= 12 && std::memcmp(p, "Adobe", 5) == 0) {
      sawAdobe_ = true;
      adobeTransform_ = p[11];
    }
    return nullptr;
  }

  const char* Frame() {
    if (frame_) return "the JPEG data is damaged (two frames)";
    if (!Payload(segment_) || segment_.size() < 6) return "the JPEG data ends early";
    const std::uint8_t* p = segment_.data();
    if (p[0] != 8) return "JPEGs with more than 8 bits a sample are not supported";
    height_ = std::uint32_t{p[1]} << 8 | p[2];
    width_ = std::uint32_t{p[3]} << 8 | p[4];
    const int count = p[5];
    if (width_ == 0 || height_ == 0) return "the JPEG header claims an empty picture";
    if (count != 1 && count != 3 && count != 4) return "the JPEG's colour layout is not supported";
    if (segment_.size() != 6 + 3 * static_cast<std::size_t>(count))
      return "the JPEG frame header is damaged";
    components_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      Component& c = components_[static_cast<std::size_t>(i)];
      const std::uint8_t* q = p + 6 + 3 * i;
      c.id = q[0];
      c.h = q[1] >> 4;
      c.v = q[1] & 15;
      c.table = q[2];
      if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.table > 3)
        return "the JPEG frame header is damaged";
      hMax_ = std::max(hMax_, c.h);
      vMax_ = std::max(vMax_, c.v);
    }
    mcusWide_ = CeilDiv(width_, 8u * static_cast<unsigned>(hMax_));
    mcusHigh_ = CeilDiv(height_, 8u * static_cast<unsigned>(vMax_));
    std::uint64_t store = 0;
    for (Component& c : components_) {
      if (hMax_ % c.h != 0 || vMax_ % c.v != 0)
        return "the JPEG's sampling factors are not supported";
      c.blocksWide = CeilDiv(
          CeilDiv(std::uint64_t{width_} * static_cast<unsigned>(c.h), static_cast<unsigned>(hMax_)),
          8);
      c.blocksHigh = CeilDiv(CeilDiv(std::uint64_t{height_} * static_cast<unsigned>(c.v),
                                     static_cast<unsigned>(vMax_)),
                             8);
      c.paddedWide = mcusWide_ * static_cast<std::uint32_t>(c.h);
      c.paddedHigh = mcusHigh_ * static_cast<std::uint32_t>(c.v);
      if (sequential_) {
        // libjpeg's inverse DCT size for the component at 1/8: doubled while the component
        // stays within the largest sampling both ways. Only 1 x 1 (widened by repeating, as
        // libjpeg does at this scale) and 2 x 2 at exactly half the largest factors are read.
        int size = 1;
        while (size <= 8 && hMax_ % (c.h * size * 2) == 0 && vMax_ % (c.v * size * 2) == 0)
          size *= 2;
        c.twoByTwo = size == 2;
        if (size > 2 || (c.twoByTwo && (c.h * 2 != hMax_ || c.v * 2 != vMax_)))
          return "the JPEG's sampling factors are not supported";
      }
      store += std::uint64_t{c.paddedWide} * c.paddedHigh *
               (perBlock_ * 2 + (denom_ == 8 ? 0 : 8) + (c.twoByTwo ? 8 : 0));
    }
    if (store > kMaxStoreBytes) return "the JPEG picture is too large";
    frame_ = true;
    return nullptr;
  }

  const char* HuffmanTables() {
    if (!Payload(segment_)) return "the JPEG data ends early";
    std::size_t at = 0;
    while (at < segment_.size()) {
      if (segment_.size() - at < 17) return "a JPEG Huffman table is damaged";
      const int kind = segment_[at] >> 4;
      const int id = segment_[at] & 15;
      if (kind > 1 || id > 3) return "a JPEG Huffman table is damaged";
      const std::uint8_t* counts = &segment_[at + 1];
      std::size_t total = 0;
      for (int i = 0; i < 16; ++i) total += counts[i];
      if (total > 256 || segment_.size() - at - 17 < total)
        return "a JPEG Huffman table is damaged";
      (kind == 0 ? dcTables_ : acTables_)[static_cast<std::size_t>(id)].Build(
          counts, &segment_[at + 17], total, kind == 0);
      at += 17 + total;
    }
    return nullptr;
  }

  const char* QuantTables() {
    if (!Payload(segment_)) return "the JPEG data ends early";
    std::size_t at = 0;
    while (at < segment_.size()) {
      const int precision = segment_[at] >> 4;
      const int id = segment_[at] & 15;
      const std::size_t size = precision == 0 ? 64 : 128;
      if (precision > 1 || id > 3 || segment_.size() - at - 1 < size)
        return "a JPEG quantisation table is damaged";
      const std::uint8_t* q = &segment_[at + 1];
      for (std::size_t k = 0; k < 64; ++k)
        quant_[static_cast<std::size_t>(id)][k] =
            precision == 0 ? q[k] : (std::int32_t{q[2 * k]} << 8 | q[2 * k + 1]);
      quantDefined_[static_cast<std::size_t>(id)] = true;
      at += 1 + size;
    }
    return nullptr;
  }

  const char* RestartInterval() {
    if (!Payload(segment_) || segment_.size() != 2)
      return "the JPEG data is damaged (the restart interval)";
    restartInterval_ = std::uint32_t{segment_[0]} << 8 | segment_[1];
    return nullptr;
  }

  const char* Scan() {
    if (!frame_) return "the JPEG data is damaged (a scan before its frame)";
    if (++scans_ > kMaxScans) return "the JPEG has too many scans";
    if (!Payload(segment_) || segment_.empty()) return "the JPEG data ends early";
    const int count = segment_[0];
    if (count < 1 || count > 4 || segment_.size() != 4 + 2 * static_cast<std::size_t>(count))
      return "a JPEG scan header is damaged";
    scan_.clear();
    for (int i = 0; i < count; ++i) {
      const std::uint8_t id = segment_[1 + 2 * static_cast<std::size_t>(i)];
      const int tables = segment_[2 + 2 * static_cast<std::size_t>(i)];
      Component* found = nullptr;
      for (Component& c : components_)
        if (c.id == id) {
          found = &c;
          break;
        }
      if (found == nullptr || std::find(scan_.begin(), scan_.end(), found) != scan_.end())
        return "the JPEG data is damaged (a scan component)";
      found->dcTable = tables >> 4;
      found->acTable = tables & 15;
      scan_.push_back(found);
    }
    const std::uint8_t* tail = &segment_[1 + 2 * static_cast<std::size_t>(count)];
    const int ss = tail[0], se = tail[1], ah = tail[2] >> 4, al = tail[2] & 15;
    if (sequential_) {
      // libjpeg reads any other values as these, with a warning: left to libjpeg.
      if (ss != 0 || se != 63 || ah != 0 || al != 0)
        return "the JPEG data is damaged (the progression)";
    } else {
      // The checks libjpeg makes of a progressive scan.
      bool bad = ah != 0 && al != ah - 1;
      if (al > 13) bad = true;
      if (ss == 0) {
        if (se != 0) bad = true;
      } else if (se < ss || se > 63 || count != 1) {
        bad = true;
      }
      if (bad) return "the JPEG data is damaged (the progression)";
    }
    for (Component* c : scan_) {
      if (!c->latched) {
        if (!quantDefined_[static_cast<std::size_t>(c->table)])
          return "the JPEG data is damaged (a quantisation table is missing)";
        const auto& table = quant_[static_cast<std::size_t>(c->table)];
        for (std::size_t k = 0; k < 64; ++k) {
          c->quant[kNatural[k]] = table[k];
          // 16-bit tables overflow the 2 x 2 transform's 32-bit steps in libjpeg.
          if (sequential_ && table[k] > 255) return "this kind of JPEG is not supported";
        }
        c->latched = true;
      }
    }

    if (ss != 0 && denom_ == 8) {  // AC: not needed at 1/8
      if (!input_.SkipToMarker(pendingMarker_)) return "the JPEG data ends early";
      pending_ = true;
      return nullptr;
    }
    std::uint32_t blocksInMcu = 0;
    for (Component* c : scan_) {
      for (const bool dc : {true, false}) {
        if (dc ? !(ss == 0 && ah == 0) : ss == 0 && !sequential_) continue;
        const auto& tables = dc ? dcTables_ : acTables_;
        const int id = dc ? c->dcTable : c->acTable;
        if (id > 3 || !tables[static_cast<std::size_t>(id)].defined)
          return "the JPEG data is damaged (a Huffman table is missing)";
        if (!tables[static_cast<std::size_t>(id)].valid) return "a JPEG Huffman table is damaged";
      }
      c->pred = 0;
      blocksInMcu += static_cast<std::uint32_t>(c->h * c->v);
      if (sequential_) continue;  // its terms are kept by MCU (RunSequential)
      const std::size_t blocks = std::size_t{c->paddedWide} * c->paddedHigh;
      if (!c->coef) {
        c->coef.reset(
            static_cast<std::int16_t*>(std::calloc(blocks * perBlock_, sizeof(std::int16_t))));
        if (!c->coef) return "there is not enough memory";
      }
      if (denom_ != 8 && !c->nonzero) {
        c->nonzero.reset(static_cast<std::uint64_t*>(std::calloc(blocks, sizeof(std::uint64_t))));
        if (!c->nonzero) return "there is not enough memory";
      }
      if (ss == 0 && ah == 0) c->started = true;
    }
    if (count > 1 && blocksInMcu > kMaxBlocksInMcu) return "a JPEG scan header is damaged";
    if (sequential_) return RunSequential();
    ss_ = ss, se_ = se, al_ = al;
    mode_ = ss == 0 ? (ah == 0 ? Mode::kDcFirst : Mode::kDcRefine)
                    : (ah == 0 ? Mode::kAcFirst : Mode::kAcRefine);
    return RunScan();
  }

  // Sets the AC term at zigzag position `k` (past 63: 63, as libjpeg's overrun entries) of a
  // block: kept (as libjpeg keeps it, in 16 bits) and marked non-zero. Only at 1/4, where a
  // block keeps all four slots.
  void Put(std::int16_t* terms, std::uint64_t& nonzero, int k, std::int32_t value) const {
    const auto stored =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
    k = std::min(k, 63);
    if (k < static_cast<int>(kSlot.size()) && kSlot[static_cast<std::size_t>(k)] >= 0)
      terms[kSlot[static_cast<std::size_t>(k)]] = stored;
    if (stored != 0) nonzero |= std::uint64_t{1} << k;
  }

  // One correction bit each for the `count` non-zero terms in `which`, in zigzag order (AC
  // refinement).
  // Only the kept ones, all among the first five positions, use theirs.
  void Correct(std::int16_t* terms, std::uint64_t which, int count, Bits& bits) const {
    for (std::uint64_t low = which & 0x1F; low != 0; low &= low - 1, --count) {
      const int k = std::countr_zero(low);
      if (bits.Get(1) == 0 || kSlot[static_cast<std::size_t>(k)] < 0) continue;
      std::int16_t& term = terms[kSlot[static_cast<std::size_t>(k)]];
      const int p1 = 1 << al_;
      if ((term & p1) == 0)
        term = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(term >= 0 ? term + p1 : term - p1));
    }
    bits.Skip(count);
  }

  // One block of the current scan, as libjpeg's progressive Huffman decoder reads it.
  template <Mode kMode>
  [[gnu::always_inline]] void Block(Component& c, std::uint32_t bx, std::uint32_t by,
                                    const Huffman* table, Bits& bits, bool& overflow) {
    const std::size_t block = std::size_t{by} * c.paddedWide + bx;
    std::int16_t* terms = &c.coef[block * perBlock_];
    if constexpr (kMode == Mode::kDcRefine) {
      if (bits.Get(1))
        terms[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(terms[0]) | (1u << al_));
    } else if constexpr (kMode == Mode::kDcFirst) {
      {
        const int size = table->Decode(bits);
        std::int32_t diff = 0;
        if (size > 0) {
          const auto r = static_cast<std::int32_t>(bits.Get(size));
          diff = r < (1 << (size - 1)) ? r - (1 << size) + 1 : r;
        }
        const std::int64_t value = std::int64_t{c.pred} + diff;
        if (value > INT32_MAX || value < INT32_MIN) {
          overflow = true;
          return;
        }
        c.pred = static_cast<std::int32_t>(value);
        // The DC term's non-zero bit is never asked for: AC scans start at position 1.
        terms[0] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<std::uint32_t>(c.pred) << al_));
      }
    } else if constexpr (kMode == Mode::kAcFirst) {
      {
        if (eobrun_ > 0) {
          --eobrun_;
          return;
        }
        std::uint64_t& nonzero = c.nonzero[block];
        for (int k = ss_; k <= se_; ++k) {
          const int symbol = table->Decode(bits);
          const int run = symbol >> 4;
          const int size = symbol & 15;
          if (size != 0) {
            k += run;
            const auto r = static_cast<std::int32_t>(bits.Get(size));
            const std::int32_t value = r < (1 << (size - 1)) ? r - (1 << size) + 1 : r;
            Put(terms, nonzero, k,
                static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << al_));
          } else if (run == 15) {
            k += 15;
          } else {
            eobrun_ = 1u << run;
            if (run != 0) eobrun_ += bits.Get(run);
            --eobrun_;
            break;
          }
        }
      }
    } else {
      {
        std::uint64_t nonzero = c.nonzero[block];
        const std::uint64_t band = From(ss_) & ~From(se_ + 1);
        int k = ss_;
        if (eobrun_ == 0) {
          for (; k <= se_; ++k) {
            const int symbol = table->Decode(bits);
            const int run = symbol >> 4;
            const int size = symbol & 15;
            std::int32_t value = 0;
            if (size != 0) {
              value = bits.Get(1) ? (1 << al_) : -(1 << al_);  // libjpeg takes any size as 1
            } else if (run != 15) {
              eobrun_ = 1u << run;
              if (run != 0) eobrun_ += bits.Get(run);
              break;
            }
            // Past `run` zero terms to the next zero one (or the band's end), with a correction
            // bit for each non-zero term on the way.
            int stop = se_ + 1, zeros = 0;
            const bool found = Select(~nonzero & band & From(k), run, stop, zeros);
            const int passed = found ? run : zeros;
            Correct(terms, nonzero & band & From(k) & ~From(stop), stop - k - passed, bits);
            k = stop;
            if (value != 0) Put(terms, nonzero, k, value);
          }
        }
        if (eobrun_ > 0) {
          const std::uint64_t which = nonzero & band & From(k);
          Correct(terms, which, Count(which), bits);
          --eobrun_;
        }
        c.nonzero[block] = nonzero;
      }
    }
  }

  const char* RunScan() {
    Bits bits(input_);
    eobrun_ = 0;
    const bool refine = mode_ == Mode::kDcRefine;
    const bool ac = mode_ == Mode::kAcFirst || mode_ == Mode::kAcRefine;
    const bool interleaved = scan_.size() > 1;
    const std::uint32_t unitsWide = interleaved ? mcusWide_ : scan_[0]->blocksWide;
    const std::uint32_t unitsHigh = interleaved ? mcusHigh_ : scan_[0]->blocksHigh;
    const std::uint64_t units = std::uint64_t{unitsWide} * unitsHigh;
    std::array<const Huffman*, 4> tables{};
    for (std::size_t i = 0; i < scan_.size(); ++i)
      tables[i] = refine ? nullptr
                  : ac   ? &acTables_[static_cast<std::size_t>(scan_[i]->acTable)]
                         : &dcTables_[static_cast<std::size_t>(scan_[i]->dcTable)];
    switch (mode_) {
      case Mode::kDcFirst:
        return Units<Mode::kDcFirst>(bits, tables, unitsWide, units);
      case Mode::kDcRefine:
        return Units<Mode::kDcRefine>(bits, tables, unitsWide, units);
      case Mode::kAcFirst:
        return Units<Mode::kAcFirst>(bits, tables, unitsWide, units);
      case Mode::kAcRefine:
        break;
    }
    return Units<Mode::kAcRefine>(bits, tables, unitsWide, units);
  }

  // The blocks of a scan; each mode its own loop, so the bit reader stays in registers.
  template <Mode kMode>
  const char* Units(Bits& bits, const std::array<const Huffman*, 4>& tables,
                    std::uint32_t unitsWide, std::uint64_t units) {
    const bool interleaved = scan_.size() > 1;
    bool overflow = false;
    int expectedRestart = 0;
    std::uint32_t ux = 0, uy = 0;
    for (std::uint64_t unit = 0; unit < units;
         ++unit, ux = ux + 1 == unitsWide ? (++uy, 0) : ux + 1) {
      if (restartInterval_ != 0 && unit != 0 && unit % restartInterval_ == 0) {
        const char* failure = Restart(bits, expectedRestart);
        if (failure != nullptr) return failure;
        expectedRestart = (expectedRestart + 1) & 7;
        for (Component* c : scan_) c->pred = 0;
        eobrun_ = 0;
      }
      if (!interleaved) {
        Block<kMode>(*scan_[0], ux, uy, tables[0], bits, overflow);
      } else {
        for (std::size_t i = 0; i < scan_.size(); ++i) {
          Component& c = *scan_[i];
          for (int y = 0; y < c.v; ++y)
            for (int x = 0; x < c.h; ++x)
              Block<kMode>(c, ux * static_cast<std::uint32_t>(c.h) + static_cast<std::uint32_t>(x),
                           uy * static_cast<std::uint32_t>(c.v) + static_cast<std::uint32_t>(y),
                           tables[i], bits, overflow);
        }
      }
      if (overflow) return "the JPEG data is damaged (a coefficient)";
      if (bits.Overrun())
        return bits.Ended() ? "the JPEG data ends early" : "the JPEG data ends early";
    }
    // The next marker ends the scan; stray bytes before it are skipped, as libjpeg does.
    if (bits.HitMarker()) {
      pendingMarker_ = bits.Marker();
    } else if (bits.Ended() || !input_.SkipToMarker(pendingMarker_)) {
      return "the JPEG data ends early";
    }
    pending_ = true;
    return nullptr;
  }

  // The layout of the scan's MCUs (McuLayout), from its components in scan order.
  void BuildLayout(bool interleaved) {
    McuLayout& layout = layout_;
    for (Component* c : scan_) {
      const auto ci = static_cast<std::size_t>(c - components_.data());
      layout.first[ci] = layout.blocks;
      layout.dc[ci] = &dcTables_[static_cast<std::size_t>(c->dcTable)];
      layout.ac[ci] = &acTables_[static_cast<std::size_t>(c->acTable)];
      layout.quant[ci] = &c->quant;
      const int count = interleaved ? c->h * c->v : 1;
      for (int i = 0; i < count; ++i)
        layout.block[static_cast<std::size_t>(layout.blocks++)] = {static_cast<std::uint8_t>(ci),
                                                                   c->twoByTwo, 0};
      c->started = true;
    }
    layout.record = layout.blocks;
    for (int b = 0; b < layout.blocks; ++b) {
      McuLayout::Block& block = layout.block[static_cast<std::size_t>(b)];
      if (!block.twoByTwo) continue;
      block.fine = static_cast<std::uint8_t>(layout.record);
      layout.record += 4;
    }
  }

  // The one scan of a sequential file, its rows sent as each row of MCUs is read.
  const char* RunSequential() {
    // The rare files whose components come in separate scans are left to libjpeg (refused
    // before any row); after a scan with all of them the picture is whole (done_).
    if (scan_.size() != components_.size()) return "this kind of JPEG is not supported";
    const bool interleaved = scan_.size() > 1;
    BuildLayout(interleaved);
    const McuLayout& layout = layout_;
    sequentialWide_ = interleaved ? mcusWide_ : scan_[0]->blocksWide;
    const std::uint64_t units =
        std::uint64_t{sequentialWide_} * (interleaved ? mcusHigh_ : scan_[0]->blocksHigh);
    const auto record = static_cast<std::uint64_t>(layout.record);  // Frame() bounded the total
    // This thread keeps one row of MCUs, sent to the sink as soon as it is read.
    sequentialRecords_.Allocate(std::uint64_t{sequentialWide_} * record);
    if (!sequentialRecords_) return "there is not enough memory";
    sequentialInterleaved_ = interleaved;
    syncUnit_ = outputUnits_ = units;
    const char* failure = BeginOutput();
    if (failure != nullptr) return failure;
    const std::uint32_t rowsPerUnitRow = interleaved ? static_cast<std::uint32_t>(vMax_) : 1;

    SecondHalf half;
    if (restartInterval_ == 0) half.Start(file_, input_.Offset(), units, layout, control_);
    Bits bits(input_);
    std::array<std::uint32_t, 4> preds{};
    int expectedRestart = 0;
    for (std::uint64_t unit = 0; unit < units; ++unit) {
      const std::uint64_t column = unit % sequentialWide_;
      if (column == 0 && control_ != nullptr && control_->Stopped()) return "the load was stopped";
      if (restartInterval_ != 0 && unit != 0 && unit % restartInterval_ == 0) {
        failure = Restart(bits, expectedRestart);
        if (failure != nullptr) return failure;
        expectedRestart = (expectedRestart + 1) & 7;
        preds = {};
      }
      std::size_t meet = 0;
      if (half.On() && half.Met(input_.Offset(), bits.Taken(), meet)) {
        // From here the helper's MCUs are this thread's; the file must hold all of them.
        Speculation& spec = half.Spec();
        if (spec.decoded < meet || spec.decoded - meet < units - unit)
          return "the JPEG data ends early";
        syncUnit_ = unit;
        helperShift_ = unit - meet;
        for (std::size_t ci = 0; ci < components_.size(); ++ci)
          helperDelta_[ci] = static_cast<std::uint16_t>(preds[ci] - spec.preds[meet][ci]);
        helperRecords_ = std::move(spec.records);
        break;
      }
      DecodeMcu(bits, layout, &sequentialRecords_[column * record], preds);
      if (bits.Overrun()) return "the JPEG data ends early";
      if (column + 1 == sequentialWide_) {
        const auto unitRow = static_cast<std::uint32_t>(unit / sequentialWide_);
        EmitRows(unitRow * rowsPerUnitRow, std::min(outHeight_, (unitRow + 1) * rowsPerUnitRow));
      }
    }
    // The picture is whole after its one scan; what follows is not read, as the libjpeg path
    // stops after the last row.
    done_ = true;
    return nullptr;
  }

  // Where each output column of a sequential file finds a component's sample: the MCU column
  // (or block column, one component), the block within the MCU's row of blocks, and the
  // column within a 2 x 2 block.
  struct SequentialColumns {
    std::vector<std::uint32_t> unit;
    std::vector<std::uint8_t> slot;
    std::vector<std::uint8_t> fine;
  };
  template <class Placed>
  SequentialColumns SequentialColumnsOf(const Component& c, const std::vector<Placed>& at) const {
    SequentialColumns columns;
    columns.unit.resize(at.size());
    columns.slot.resize(at.size());
    columns.fine.resize(at.size());
    const auto h = static_cast<std::uint32_t>(c.h);
    for (std::size_t x = 0; x < at.size(); ++x) {
      const std::uint32_t bx = c.twoByTwo ? at[x].at / 2 : at[x].at;
      columns.unit[x] = sequentialInterleaved_ ? bx / h : bx;
      columns.slot[x] = static_cast<std::uint8_t>(sequentialInterleaved_ ? bx % h : 0);
      columns.fine[x] = static_cast<std::uint8_t>(c.twoByTwo ? at[x].at & 1 : 0);
    }
    return columns;
  }

  // One output row of a component of a sequential file (`sy` on its own grid: one a block, two
  // a 2 x 2 block), as libjpeg's 1 x 1 or 2 x 2 inverse DCT gives it.
  void SequentialRow(const Component& c, const SequentialColumns& columns, std::uint32_t sy,
                     std::uint8_t* out) const {
    const auto ci = static_cast<std::size_t>(&c - components_.data());
    const std::uint32_t by = c.twoByTwo ? sy / 2 : sy;
    const auto v = static_cast<std::uint32_t>(c.v), h = static_cast<std::uint32_t>(c.h);
    const std::uint64_t unitRow =
        std::uint64_t{sequentialInterleaved_ ? by / v : by} * sequentialWide_;
    const int slotRow =
        layout_.first[ci] + static_cast<int>(sequentialInterleaved_ ? (by % v) * h : 0);
    const int fineRow = static_cast<int>(sy & 1) * 2;
    const auto record = static_cast<std::uint64_t>(layout_.record);
    const std::int32_t q = c.quant[0];
    for (std::size_t x = 0; x < columns.unit.size(); ++x) {
      const std::uint64_t unit = unitRow + columns.unit[x];
      const std::int16_t* terms = nullptr;
      std::uint16_t delta = 0;
      if (unit < syncUnit_) {
        terms = &sequentialRecords_[columns.unit[x] * record];  // the row being read
      } else {
        terms = &helperRecords_[(unit - helperShift_) * record];
        delta = helperDelta_[ci];
      }
      const int slot = slotRow + columns.slot[x];
      const std::int32_t dc =
          static_cast<std::int16_t>(static_cast<std::uint16_t>(terms[slot]) + delta) * q;
      out[x] = static_cast<std::uint8_t>(
          c.twoByTwo ? RangeLimit((dc + terms[layout_.block[static_cast<std::size_t>(slot)].fine +
                                              fineRow + columns.fine[x]]) >>
                                  3)
                     : RangeLimit((dc + 4) >> 3));
    }
  }

  const char* Restart(Bits& bits, int expected) {
    bits.Reset();
    std::uint8_t marker = 0;
    if (bits.HitMarker()) {
      marker = bits.Marker();
      bits.ClearMarker();
    } else if (bits.Ended()) {
      return "the JPEG data ends early";
    } else if (!NextMarker(marker)) {
      return "the JPEG data ends early";
    }
    if (marker != 0xD0 + expected) return "the JPEG data is damaged (a restart marker is missing)";
    return nullptr;
  }

  Colour ColourOf() const {
    if (components_.size() == 1) return Colour::kGrey;
    if (components_.size() == 4)
      return sawAdobe_ && adobeTransform_ != 0 ? Colour::kYcck : Colour::kCmyk;
    // Three components, as libjpeg guesses them.
    if (sawJfif_) return Colour::kYcc;
    if (sawAdobe_) return adobeTransform_ == 0 ? Colour::kRgb : Colour::kYcc;
    const std::uint8_t a = components_[0].id, b = components_[1].id, c = components_[2].id;
    if (a == 'R' && b == 'G' && c == 'B') return Colour::kRgb;
    return Colour::kYcc;
  }

  // One sample of a component at the output scale, (sx, sy) on its own grid of 8 / denom
  // samples a block. At 1/8, as libjpeg's 1 x 1 inverse DCT: the dequantised DC over 8, rounded,
  // level-shifted. At 1/4, the 2 x 2 inverse DCT of the four lowest terms.
  int Sample(const Component& c, std::uint32_t sx, std::uint32_t sy) const {
    if (denom_ == 8) {
      const std::int32_t dc = c.coef[std::size_t{sy} * c.paddedWide + sx] * c.quant[0];
      return std::clamp(((dc + 4) >> 3) + 128, 0, 255);
    }
    const std::int16_t* t = &c.coef[(std::size_t{sy / 2} * c.paddedWide + sx / 2) * 4];
    const std::int32_t a = t[0] * c.quant[0], right = t[1] * c.quant[1], down = t[2] * c.quant[8],
                       both = t[3] * c.quant[9];
    const std::int32_t h = sx & 1 ? -right : right;
    const std::int32_t v = sy & 1 ? -down : down;
    const std::int32_t d = (sx ^ sy) & 1 ? -both : both;
    return std::clamp(((a + h + v + d + 4) >> 3) + 128, 0, 255);
  }

  // Where an output column or row samples a component, and its neighbour for the triangle
  // filter.
  struct Place {
    std::uint32_t at, next;
  };
  static Place PlaceOf(std::uint32_t out, int factor, int most, std::uint32_t size) {
    const std::uint32_t at = std::min(
        out * static_cast<std::uint32_t>(factor) / static_cast<std::uint32_t>(most), size - 1);
    return Place{at, out & 1 ? std::min(at + 1, size - 1) : (at > 0 ? at - 1 : 0)};
  }
  // Samples of the component's own grid a block has each way at the output scale.
  std::uint32_t SideOf(const Component& c) const { return c.twoByTwo ? 2 : 8 / denom_; }
  int FactorOf(const Component& c, int samplingFactor) const {
    return samplingFactor * static_cast<int>(SideOf(c) / (8 / denom_));
  }

  // Tells the sink the picture and prepares the output rows.
  const char* BeginOutput() {
    for (const Component& c : components_)
      if (!c.started) return "the JPEG data ends early";
    outWidth_ = CeilDiv(width_, denom_);
    outHeight_ = CeilDiv(height_, denom_);
    if (!sink_.Begin(width_, height_, outWidth_, outHeight_))
      return "the picture could not be stored";
    // libjpeg's fixed-point YCbCr conversion (16 fraction bits).
    const auto fix = [](double x) { return static_cast<std::int32_t>(x * (1 << kBits) + 0.5); };
    for (int i = 0; i < 256; ++i) {
      const int x = i - 128;
      crR_[static_cast<std::size_t>(i)] = (fix(1.40200) * x + kHalf) >> kBits;
      cbB_[static_cast<std::size_t>(i)] = (fix(1.77200) * x + kHalf) >> kBits;
      crG_[static_cast<std::size_t>(i)] = -fix(0.71414) * x;
      cbG_[static_cast<std::size_t>(i)] = -fix(0.34414) * x + kHalf;
    }
    columns_.resize(components_.size());
    sequentialColumns_.resize(sequential_ ? components_.size() : 0);
    for (std::size_t i = 0; i < components_.size(); ++i) {
      const Component& c = components_[i];
      columns_[i].resize(outWidth_);
      for (std::uint32_t x = 0; x < outWidth_; ++x)
        columns_[i][x] = PlaceOf(x, FactorOf(c, c.h), hMax_, c.blocksWide * SideOf(c));
      if (sequential_) sequentialColumns_[i] = SequentialColumnsOf(c, columns_[i]);
      planes_[i].resize(outWidth_);
    }
    row_.resize(std::size_t{outWidth_} * 4);
    outputBegun_ = true;
    return nullptr;
  }

  // Output rows [from, to) to the sink.
  void EmitRows(std::uint32_t from, std::uint32_t to) {
    const auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    const Colour colour = ColourOf();
    const bool inverted = sawAdobe_;  // Adobe writes CMYK inverted
    const std::uint32_t outWidth = outWidth_;
    for (std::uint32_t y = from; y < to; ++y) {
      for (std::size_t i = 0; i < components_.size(); ++i) {
        const Component& c = components_[i];
        const Place py = PlaceOf(y, FactorOf(c, c.v), vMax_, c.blocksHigh * SideOf(c));
        std::uint8_t* plane = planes_[i].data();
        if (sequential_) {
          SequentialRow(c, sequentialColumns_[i], py.at, plane);
        } else if (hMax_ == 2 * c.h && vMax_ == 2 * c.v) {
          // libjpeg draws 4:2:0 chroma at this scale with a 2 x 2 inverse DCT, which shades
          // each block with its first AC terms; without them, a triangle filter between block
          // centres comes closest.
          for (std::uint32_t x = 0; x < outWidth; ++x) {
            const Place px = columns_[i][x];
            plane[x] = static_cast<std::uint8_t>(
                (9 * Sample(c, px.at, py.at) + 3 * Sample(c, px.next, py.at) +
                 3 * Sample(c, px.at, py.next) + Sample(c, px.next, py.next) + 8) >>
                4);
          }
        } else {
          for (std::uint32_t x = 0; x < outWidth; ++x)
            plane[x] = static_cast<std::uint8_t>(Sample(c, columns_[i][x].at, py.at));
        }
      }
      const std::uint8_t* s0 = planes_[0].data();
      const std::uint8_t* s1 = components_.size() > 1 ? planes_[1].data() : s0;
      const std::uint8_t* s2 = components_.size() > 2 ? planes_[2].data() : s0;
      const std::uint8_t* s3 = components_.size() > 3 ? planes_[3].data() : s0;
      std::uint8_t* q = row_.data();
      switch (colour) {
        case Colour::kGrey:
          for (std::uint32_t x = 0; x < outWidth; ++x, q += 4)
            q[0] = q[1] = q[2] = s0[x], q[3] = 255;
          break;
        case Colour::kRgb:
          for (std::uint32_t x = 0; x < outWidth; ++x, q += 4)
            q[0] = s0[x], q[1] = s1[x], q[2] = s2[x], q[3] = 255;
          break;
        case Colour::kYcc:
          for (std::uint32_t x = 0; x < outWidth; ++x, q += 4) {
            const int luma = s0[x];
            q[0] = clamp(luma + crR_[s2[x]]);
            q[1] = clamp(luma + ((cbG_[s1[x]] + crG_[s2[x]]) >> kBits));
            q[2] = clamp(luma + cbB_[s1[x]]);
            q[3] = 255;
          }
          break;
        case Colour::kCmyk:
        case Colour::kYcck:
          for (std::uint32_t x = 0; x < outWidth; ++x, q += 4) {
            unsigned c1 = s0[x], m = s1[x], ye = s2[x];
            if (colour == Colour::kYcck) {
              const int luma = s0[x];
              c1 = 255u - clamp(luma + crR_[s2[x]]);
              m = 255u - clamp(luma + ((cbG_[s1[x]] + crG_[s2[x]]) >> kBits));
              ye = 255u - clamp(luma + cbB_[s1[x]]);
            }
            unsigned k = s3[x];
            if (!inverted) c1 = 255 - c1, m = 255 - m, ye = 255 - ye, k = 255 - k;
            q[0] = static_cast<std::uint8_t>((c1 * k + 127) / 255);
            q[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            q[2] = static_cast<std::uint8_t>((ye * k + 127) / 255);
            q[3] = 255;
          }
          break;
      }
      sink_.Row(y, row_.data());
    }
    emitted_ = std::max(emitted_, to);
  }

  DecodeResult Deliver() {
    if (!outputBegun_) {
      const char* failure = BeginOutput();
      if (failure != nullptr) return DecodeFail(failure);
    }
    EmitRows(emitted_, outHeight_);
    DecodeResult result = DecodeOk();
    result.route.splitInTwo = syncUnit_ < outputUnits_;
    return result;
  }

  // The output: its size, libjpeg's colour tables, where columns sample each component, one
  // row of each component's samples and of RGBA, and the rows already sent.
  static constexpr int kBits = 16;
  static constexpr std::int32_t kHalf = 1 << (kBits - 1);
  std::uint32_t outWidth_ = 0, outHeight_ = 0;
  std::array<int, 256> crR_{}, cbB_{};
  std::array<std::int32_t, 256> crG_{}, cbG_{};
  std::vector<std::vector<Place>> columns_;
  std::vector<SequentialColumns> sequentialColumns_;
  std::array<std::vector<std::uint8_t>, 4> planes_;
  std::vector<std::uint8_t> row_;
  bool outputBegun_ = false;
  std::uint32_t emitted_ = 0;

  ByteSource& file_;
  const LoadControl* control_;
  Input input_;
  RowSink& sink_;
  unsigned denom_;
  unsigned perBlock_;  // terms kept a block
  bool sequential_;
  McuLayout layout_;
  Records sequentialRecords_;
  std::uint32_t sequentialWide_ = 0;  // MCUs (or blocks, one component) across
  bool sequentialInterleaved_ = false;
  // MCUs from syncUnit_ on are the speculative helper's, at helperShift_ fewer, with DC
  // predictors helperDelta_ apart (16 bits, as libjpeg keeps DC terms).
  std::uint64_t syncUnit_ = 0;
  std::uint64_t outputUnits_ = 0;
  std::uint64_t helperShift_ = 0;
  std::array<std::uint16_t, 4> helperDelta_{};
  Records helperRecords_;
  Mode mode_ = Mode::kDcFirst;
  int ss_ = 0, se_ = 0, al_ = 0;
  std::uint32_t eobrun_ = 0;
  std::array<Huffman, 4> acTables_{};
  std::vector<std::uint8_t> segment_;
  std::array<Huffman, 4> dcTables_{};
  std::array<std::array<std::int32_t, 64>, 4> quant_{};
  std::array<bool, 4> quantDefined_{};
  std::uint32_t restartInterval_ = 0;
  bool frame_ = false;
  bool done_ = false;
  bool pending_ = false;
  std::uint8_t pendingMarker_ = 0;
  bool sawJfif_ = false;
  bool sawAdobe_ = false;
  std::uint8_t adobeTransform_ = 0;
  int scans_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  int hMax_ = 1, vMax_ = 1;
  std::uint32_t mcusWide_ = 0, mcusHigh_ = 0;
  std::vector<Component> components_;
  std::vector<Component*> scan_;
};

bool SniffJpeg(std::span<const std::uint8_t> head) {
  return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

}  // namespace

DecodeResult DecodeJpegDc(ByteSource& source, RowSink& sink) {
  return DecodeJpegReduced(source, sink, 8);
}

DecodeResult DecodeJpegReduced(ByteSource& source, RowSink& sink, unsigned denom) {
  if (denom != 8 && denom != 4) return DecodeFail("this JPEG scale is not supported");
  return GuardAllocation([&] {
    Reader reader(source, sink, denom);
    return reader.Run();
  });
}

DecodeResult DecodeJpegSequentialDc(ByteSource& source, RowSink& sink, const LoadControl* control) {
  return GuardAllocation([&] {
    Reader reader(source, sink, 8, true, control);
    return reader.Run();
  });
}

Decoder JpegReducedDecoder(unsigned denom) {
  if (denom == 4)
    return {kTypeJpeg, "jpeg 1/4", SniffJpeg,
            [](ByteSource& source, RowSink& sink, const DecodeOptions&) {
              return DecodeJpegReduced(source, sink, 4);
            }};
  return {kTypeJpeg, "jpeg dc", SniffJpeg,
          [](ByteSource& source, RowSink& sink, const DecodeOptions&) {
            return DecodeJpegDc(source, sink);
          }};
}

}  // namespace quenmoor::imaging
