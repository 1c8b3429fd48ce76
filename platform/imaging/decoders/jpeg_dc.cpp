#include "platform/imaging/decoders/jpeg_dc.h"

#include "platform/imaging/byte_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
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

  std::uint32_t Peek16() {
    if (count_ < 16) Refill();
    return static_cast<std::uint32_t>(acc_ >> 48);
  }
  // Up to 32 bits.
  std::uint32_t Get(int n) {
    if (n == 0) return 0;
    if (count_ < n) Refill();
    const auto value = static_cast<std::uint32_t>(acc_ >> (64 - n));
    acc_ <<= n;
    count_ -= n;
    return value;
  }
  // After Peek16: n <= 16.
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
  // Fills the word to at least 57 bits.
  void Refill() {
    while (count_ <= 56) {
      if (marker_ != 0 || ended_) {
        // Padding only ever follows the real bits: once a marker or the end is reached, no
        // more data comes.
        count_ += 8;
        padding_ += 8;
        continue;
      }
      // Most of the time eight bytes without a 0xFF are buffered: take what fits at once.
      if (input_.Available() >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, input_.Here(), 8);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        const std::uint64_t flipped = ~word;  // a 0xFF byte becomes zero
        if (((flipped - 0x0101010101010101ull) & ~flipped & 0x8080808080808080ull) == 0) {
          const int take = (64 - count_) >> 3;
          const int unused = 64 - 8 * take;
          const std::uint64_t taken = unused == 0 ? word : word >> unused << unused;
          acc_ |= taken >> count_;
          count_ += 8 * take;
          input_.Advance(static_cast<std::size_t>(take));
          continue;
        }
      }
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
    }
  }

  Input& input_;
  std::uint64_t acc_ = 0;
  int count_ = 0;    // bits in the word
  int padding_ = 0;  // of them, zeros supplied past the data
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
    for (int length = 1; length <= kLookBits; ++length) {
      for (std::int32_t c = mincode[length]; c <= maxcode[length]; ++c) {
        const int shift = kLookBits - length;
        if (c >= (1 << length)) break;  // an invalid table: never used
        for (int fill = 0; fill < (1 << shift); ++fill) {
          const auto at = static_cast<std::size_t>((c << shift) | fill);
          look[at] = static_cast<std::uint16_t>(
              length << 8 | values[static_cast<std::size_t>(valptr[length] + c - mincode[length])]);
        }
      }
    }
  }

  // A code no table holds decodes as 0, as libjpeg does.
  int Decode(Bits& bits) const {
    const std::uint32_t peek = bits.Peek16();
    const std::uint16_t entry = look[peek >> (16 - kLookBits)];
    if (entry != 0) {
      bits.Drop(entry >> 8);
      return entry & 0xFF;
    }
    for (int length = kLookBits + 1; length <= 16; ++length) {
      const auto code = static_cast<std::int32_t>(peek >> (16 - length));
      if (code <= maxcode[length]) {
        bits.Drop(length);
        return values[static_cast<std::size_t>(valptr[length] + code - mincode[length])];
      }
    }
    bits.Drop(16);
    return 0;
  }
};

// At 1/4 scale a block keeps its DC and the three lowest AC terms: zigzag positions 0, 1, 2
// and 4 (natural 0, 1, 8 and 9), in slots 0 to 3.
constexpr std::array<std::int8_t, 5> kSlot = {0, 1, 2, -1, 3};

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
  std::array<std::int32_t, 4> q{};               // for the kept terms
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

class Reader {
  enum class Mode { kDcFirst, kDcRefine, kAcFirst, kAcRefine };

 public:
  Reader(ByteSource& source, RowSink& sink, unsigned denom)
      : input_(source), sink_(sink), denom_(denom), perBlock_(denom == 8 ? 1u : 4u) {}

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
        return Frame();
      case 0xC0:
      case 0xC1:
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
      store += std::uint64_t{c.paddedWide} * c.paddedHigh * (perBlock_ * 2 + (denom_ == 8 ? 0 : 8));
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
    // The checks libjpeg makes of a progressive scan.
    bool bad = ah != 0 && al != ah - 1;
    if (al > 13) bad = true;
    if (ss == 0) {
      if (se != 0) bad = true;
    } else if (se < ss || se > 63 || count != 1) {
      bad = true;
    }
    if (bad) return "the JPEG data is damaged (the progression)";
    for (Component* c : scan_) {
      if (!c->latched) {
        if (!quantDefined_[static_cast<std::size_t>(c->table)])
          return "the JPEG data is damaged (a quantisation table is missing)";
        const auto& table = quant_[static_cast<std::size_t>(c->table)];
        c->q = {table[0], table[1], table[2], table[4]};  // natural 0, 1, 8, 9 in zigzag order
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
      if (ss != 0 || ah == 0) {
        const auto& tables = ss == 0 ? dcTables_ : acTables_;
        const int id = ss == 0 ? c->dcTable : c->acTable;
        if (id > 3 || !tables[static_cast<std::size_t>(id)].defined)
          return "the JPEG data is damaged (a Huffman table is missing)";
        if (!tables[static_cast<std::size_t>(id)].valid) return "a JPEG Huffman table is damaged";
      }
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
      c->pred = 0;
      blocksInMcu += static_cast<std::uint32_t>(c->h * c->v);
    }
    if (count > 1 && blocksInMcu > kMaxBlocksInMcu) return "a JPEG scan header is damaged";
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
      const std::int32_t dc = c.coef[std::size_t{sy} * c.paddedWide + sx] * c.q[0];
      return std::clamp(((dc + 4) >> 3) + 128, 0, 255);
    }
    const std::int16_t* t = &c.coef[(std::size_t{sy / 2} * c.paddedWide + sx / 2) * 4];
    const std::int32_t a = t[0] * c.q[0], right = t[1] * c.q[1], down = t[2] * c.q[2],
                       both = t[3] * c.q[3];
    const std::int32_t h = sx & 1 ? -right : right;
    const std::int32_t v = sy & 1 ? -down : down;
    const std::int32_t d = (sx ^ sy) & 1 ? -both : both;
    return std::clamp(((a + h + v + d + 4) >> 3) + 128, 0, 255);
  }

  DecodeResult Deliver() {
    for (const Component& c : components_)
      if (!c.started) return DecodeFail("the JPEG data ends early");
    const std::uint32_t outWidth = CeilDiv(width_, denom_);
    const std::uint32_t outHeight = CeilDiv(height_, denom_);
    const std::uint32_t perBlockSide = 8 / denom_;
    if (!sink_.Begin(width_, height_, outWidth, outHeight))
      return DecodeFail("the picture could not be stored");

    // libjpeg's fixed-point YCbCr conversion (16 fraction bits).
    constexpr int kBits = 16;
    constexpr std::int32_t kHalf = 1 << (kBits - 1);
    const auto fix = [](double x) { return static_cast<std::int32_t>(x * (1 << kBits) + 0.5); };
    std::array<int, 256> crR{}, cbB{};
    std::array<std::int32_t, 256> crG{}, cbG{};
    for (int i = 0; i < 256; ++i) {
      const int x = i - 128;
      crR[static_cast<std::size_t>(i)] = (fix(1.40200) * x + kHalf) >> kBits;
      cbB[static_cast<std::size_t>(i)] = (fix(1.77200) * x + kHalf) >> kBits;
      crG[static_cast<std::size_t>(i)] = -fix(0.71414) * x;
      cbG[static_cast<std::size_t>(i)] = -fix(0.34414) * x + kHalf;
    }
    const auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    const Colour colour = ColourOf();
    const bool inverted = sawAdobe_;  // Adobe writes CMYK inverted

    // Where each output column and row samples each component, and its neighbour for the
    // triangle filter below.
    struct Place {
      std::uint32_t at, next;
    };
    const auto place = [](std::uint32_t out, int factor, int most, std::uint32_t size) {
      const std::uint32_t at = std::min(
          out * static_cast<std::uint32_t>(factor) / static_cast<std::uint32_t>(most), size - 1);
      return Place{at, out & 1 ? std::min(at + 1, size - 1) : (at > 0 ? at - 1 : 0)};
    };
    std::vector<std::vector<Place>> columns(components_.size());
    for (std::size_t i = 0; i < components_.size(); ++i) {
      const Component& c = components_[i];
      columns[i].resize(outWidth);
      for (std::uint32_t x = 0; x < outWidth; ++x)
        columns[i][x] = place(x, c.h, hMax_, c.blocksWide * perBlockSide);
    }
    std::vector<std::uint8_t> row(std::size_t{outWidth} * 4);
    std::array<int, 4> s{};
    for (std::uint32_t y = 0; y < outHeight; ++y) {
      std::array<Place, 4> rows{};
      for (std::size_t i = 0; i < components_.size(); ++i)
        rows[i] = place(y, components_[i].v, vMax_, components_[i].blocksHigh * perBlockSide);
      for (std::uint32_t x = 0; x < outWidth; ++x) {
        for (std::size_t i = 0; i < components_.size(); ++i) {
          const Component& c = components_[i];
          const Place px = columns[i][x], py = rows[i];
          if (hMax_ == 2 * c.h && vMax_ == 2 * c.v) {
            // libjpeg draws 4:2:0 chroma at this scale with a 2 x 2 inverse DCT, which shades
            // each block with its first AC terms; without them, a triangle filter between block
            // centres comes closest.
            s[i] = (9 * Sample(c, px.at, py.at) + 3 * Sample(c, px.next, py.at) +
                    3 * Sample(c, px.at, py.next) + Sample(c, px.next, py.next) + 8) >>
                   4;
          } else {
            s[i] = Sample(c, px.at, py.at);
          }
        }
        std::uint8_t* q = &row[std::size_t{x} * 4];
        int r = s[0], g = s[0], b = s[0];
        if (colour == Colour::kRgb) {
          g = s[1], b = s[2];
        } else if (colour != Colour::kGrey) {
          const auto cb = static_cast<std::size_t>(s[1]), cr = static_cast<std::size_t>(s[2]);
          r = s[0] + crR[cr];
          g = s[0] + ((cbG[cb] + crG[cr]) >> kBits);
          b = s[0] + cbB[cb];
        }
        if (colour == Colour::kCmyk || colour == Colour::kYcck) {
          unsigned c1 = colour == Colour::kCmyk ? static_cast<unsigned>(s[0]) : 255u - clamp(r);
          unsigned m = colour == Colour::kCmyk ? static_cast<unsigned>(s[1]) : 255u - clamp(g);
          unsigned ye = colour == Colour::kCmyk ? static_cast<unsigned>(s[2]) : 255u - clamp(b);
          unsigned k = static_cast<unsigned>(s[3]);
          if (!inverted) c1 = 255 - c1, m = 255 - m, ye = 255 - ye, k = 255 - k;
          r = static_cast<int>((c1 * k + 127) / 255);
          g = static_cast<int>((m * k + 127) / 255);
          b = static_cast<int>((ye * k + 127) / 255);
        }
        q[0] = clamp(r);
        q[1] = clamp(g);
        q[2] = clamp(b);
        q[3] = 255;
      }
      sink_.Row(y, row.data());
    }
    return DecodeOk();
  }

  Input input_;
  RowSink& sink_;
  unsigned denom_;
  unsigned perBlock_;  // terms kept a block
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
