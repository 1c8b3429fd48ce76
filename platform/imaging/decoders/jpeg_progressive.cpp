// The reduced reader of progressive JPEGs (jpeg_dc.h): at 1/8 from the DC scans alone, at 1/4
// from the four lowest terms of every block.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoders/jpeg_dc.h"
#include "platform/imaging/decoders/jpeg_frame.h"
#include "platform/imaging/decoders/jpeg_rows.h"

namespace quenmoor::imaging {
namespace {

using namespace jpeg;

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

// What the reader keeps of a component: its blocks' lowest terms and, at 1/4, which of each
// block's 64 terms are non-zero, by zigzag position (AC refinement scans read a correction bit
// for each, kept or not).
struct Coefficients {
  std::uint32_t paddedWide = 0;
  std::unique_ptr<std::int16_t[], decltype(&std::free)> coef{nullptr, &std::free};
  std::unique_ptr<std::uint64_t[], decltype(&std::free)> nonzero{nullptr, &std::free};
  std::int32_t pred = 0;
};

class ProgressiveReader {
  enum class Mode { kDcFirst, kDcRefine, kAcFirst, kAcRefine };

 public:
  ProgressiveReader(ByteSource& source, RowSink& sink, unsigned denom)
      : input_(source),
        frame_(input_, true),
        rows_(frame_, sink),
        denom_(denom),
        perBlock_(denom == 8 ? 1u : 4u) {}

  DecodeResult Run() {
    DecodeResult result = frame_.Start();
    while (result.ok) {
      FrameParser::Step step = FrameParser::Step::kEnd;
      result = frame_.Next(step);
      if (!result.ok) break;
      if (step == FrameParser::Step::kEnd) return Deliver();
      result = step == FrameParser::Step::kFrame ? OnFrame() : OnScan();
    }
    return result;
  }

 private:
  DecodeResult OnFrame() {
    std::uint64_t store = 0;
    const std::vector<Component>& components = frame_.Components();
    for (std::size_t i = 0; i < components.size(); ++i) {
      const Component& c = components[i];
      store += std::uint64_t{c.paddedWide} * c.paddedHigh * (perBlock_ * 2 + (denom_ == 8 ? 0 : 8));
      stores_[i].paddedWide = c.paddedWide;
    }
    if (store > kMaxStoreBytes) return DecodeFail("the JPEG picture is too large");
    return DecodeOk();
  }

  DecodeResult OnScan() {
    // The picture is announced before any of its data is read: a sink that wants only the
    // header stops the reader here.
    if (!rows_.Begun()) {
      DecodeResult begun = rows_.Begin(denom_, {8 / denom_, 8 / denom_, 8 / denom_, 8 / denom_});
      if (!begun.ok) return begun;
    }
    const Scan& scan = frame_.CurrentScan();
    if (scan.ss != 0 && denom_ == 8) return frame_.SkipScan();  // AC: not needed at 1/8
    DecodeResult checked = frame_.CheckScanTables();
    if (!checked.ok) return checked;
    for (Component* c : scan.components) {
      Coefficients& s = stores_[frame_.IndexOf(*c)];
      s.pred = 0;
      const std::size_t blocks = std::size_t{c->paddedWide} * c->paddedHigh;
      if (!s.coef) {
        s.coef.reset(
            static_cast<std::int16_t*>(std::calloc(blocks * perBlock_, sizeof(std::int16_t))));
        if (!s.coef) return DecodeFail("there is not enough memory");
      }
      if (denom_ != 8 && !s.nonzero) {
        s.nonzero.reset(static_cast<std::uint64_t*>(std::calloc(blocks, sizeof(std::uint64_t))));
        if (!s.nonzero) return DecodeFail("there is not enough memory");
      }
      if (scan.DcFirst()) c->started = true;
    }
    ss_ = scan.ss, se_ = scan.se, al_ = scan.al;
    mode_ = scan.ss == 0 ? (scan.ah == 0 ? Mode::kDcFirst : Mode::kDcRefine)
                         : (scan.ah == 0 ? Mode::kAcFirst : Mode::kAcRefine);
    return RunScan();
  }

  // Sets the AC term at zigzag position `k` (past 63: 63, as libjpeg's overrun entries) of a
  // block: kept (as libjpeg keeps it, in 16 bits) and marked non-zero. Only at 1/4, where a
  // block keeps all four slots.
  static void Put(std::int16_t* terms, std::uint64_t& nonzero, int k, std::int32_t value) {
    const auto stored =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
    k = std::min(k, 63);
    if (k < static_cast<int>(kSlot.size()) && kSlot[static_cast<std::size_t>(k)] >= 0)
      terms[kSlot[static_cast<std::size_t>(k)]] = stored;
    if (stored != 0) nonzero |= std::uint64_t{1} << k;
  }

  // One correction bit each for the `count` non-zero terms in `which`, in zigzag order (AC
  // refinement). Only the kept ones, all among the first five positions, use theirs.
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
  [[gnu::always_inline]] void Block(Coefficients& s, std::uint32_t bx, std::uint32_t by,
                                    const Huffman* table, Bits& bits, bool& overflow) {
    const std::size_t block = std::size_t{by} * s.paddedWide + bx;
    std::int16_t* terms = &s.coef[block * perBlock_];
    if constexpr (kMode == Mode::kDcRefine) {
      if (bits.Get(1))
        terms[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(terms[0]) | (1u << al_));
    } else if constexpr (kMode == Mode::kDcFirst) {
      const int size = table->Decode(bits);
      const std::int32_t diff = size > 0 ? Extend(bits.Get(size), size) : 0;
      const std::int64_t value = std::int64_t{s.pred} + diff;
      if (value > INT32_MAX || value < INT32_MIN) {
        overflow = true;
        return;
      }
      s.pred = static_cast<std::int32_t>(value);
      // The DC term's non-zero bit is never asked for: AC scans start at position 1.
      terms[0] = static_cast<std::int16_t>(
          static_cast<std::uint16_t>(static_cast<std::uint32_t>(s.pred) << al_));
    } else if constexpr (kMode == Mode::kAcFirst) {
      if (eobrun_ > 0) {
        --eobrun_;
        return;
      }
      std::uint64_t& nonzero = s.nonzero[block];
      for (int k = ss_; k <= se_; ++k) {
        const int symbol = table->Decode(bits);
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size != 0) {
          k += run;
          const std::int32_t value = Extend(bits.Get(size), size);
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
    } else {
      std::uint64_t nonzero = s.nonzero[block];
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
      s.nonzero[block] = nonzero;
    }
  }

  DecodeResult RunScan() {
    Bits bits(input_);
    eobrun_ = 0;
    const Scan& scan = frame_.CurrentScan();
    const bool refine = mode_ == Mode::kDcRefine;
    const bool ac = mode_ == Mode::kAcFirst || mode_ == Mode::kAcRefine;
    const std::uint32_t unitsWide =
        scan.Interleaved() ? frame_.McusWide() : scan.components[0]->blocksWide;
    const std::uint32_t unitsHigh =
        scan.Interleaved() ? frame_.McusHigh() : scan.components[0]->blocksHigh;
    const std::uint64_t units = std::uint64_t{unitsWide} * unitsHigh;
    std::array<const Huffman*, 4> tables{};
    for (std::size_t i = 0; i < scan.components.size(); ++i)
      tables[i] = refine ? nullptr
                  : ac   ? &frame_.AcTable(*scan.components[i])
                         : &frame_.DcTable(*scan.components[i]);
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
  DecodeResult Units(Bits& bits, const std::array<const Huffman*, 4>& tables,
                     std::uint32_t unitsWide, std::uint64_t units) {
    const Scan& scan = frame_.CurrentScan();
    const std::uint32_t interval = frame_.RestartInterval();
    bool overflow = false;
    int expectedRestart = 0;
    std::uint32_t ux = 0, uy = 0;
    for (std::uint64_t unit = 0; unit < units;
         ++unit, ux = ux + 1 == unitsWide ? (++uy, 0) : ux + 1) {
      if (interval != 0 && unit != 0 && unit % interval == 0) {
        DecodeResult restarted = bits.Restart(expectedRestart);
        if (!restarted.ok) return restarted;
        expectedRestart = (expectedRestart + 1) & 7;
        for (Component* c : scan.components) stores_[frame_.IndexOf(*c)].pred = 0;
        eobrun_ = 0;
      }
      if (!scan.Interleaved()) {
        Block<kMode>(stores_[frame_.IndexOf(*scan.components[0])], ux, uy, tables[0], bits,
                     overflow);
      } else {
        for (std::size_t i = 0; i < scan.components.size(); ++i) {
          const Component& c = *scan.components[i];
          Coefficients& s = stores_[frame_.IndexOf(c)];
          for (int y = 0; y < c.v; ++y)
            for (int x = 0; x < c.h; ++x)
              Block<kMode>(s, ux * static_cast<std::uint32_t>(c.h) + static_cast<std::uint32_t>(x),
                           uy * static_cast<std::uint32_t>(c.v) + static_cast<std::uint32_t>(y),
                           tables[i], bits, overflow);
        }
      }
      if (overflow) return DecodeFail("the JPEG data is damaged (a coefficient)");
      if (bits.Overrun()) return DecodeFail("the JPEG data ends early");
    }
    // The next marker ends the scan; stray bytes before it are skipped, as libjpeg does.
    if (bits.HitMarker()) {
      frame_.ScanEndedAt(bits.Marker());
      return DecodeOk();
    }
    if (bits.Ended()) return DecodeFail("the JPEG data ends early");
    return frame_.SkipScan();
  }

  // One sample of a component at the output scale, (sx, sy) on its own grid of 8 / denom
  // samples a block. At 1/8, as libjpeg's 1 x 1 inverse DCT: the dequantised DC over 8, rounded,
  // level-shifted. At 1/4, the 2 x 2 inverse DCT of the four lowest terms.
  int Sample(const Component& c, const Coefficients& s, std::uint32_t sx, std::uint32_t sy) const {
    if (denom_ == 8) {
      const std::int32_t dc = s.coef[std::size_t{sy} * s.paddedWide + sx] * c.quant[0];
      return std::clamp(((dc + 4) >> 3) + 128, 0, 255);
    }
    const std::int16_t* t = &s.coef[(std::size_t{sy / 2} * s.paddedWide + sx / 2) * 4];
    const std::int32_t a = t[0] * c.quant[0], right = t[1] * c.quant[1], down = t[2] * c.quant[8],
                       both = t[3] * c.quant[9];
    const std::int32_t h = sx & 1 ? -right : right;
    const std::int32_t v = sy & 1 ? -down : down;
    const std::int32_t d = (sx ^ sy) & 1 ? -both : both;
    return std::clamp(((a + h + v + d + 4) >> 3) + 128, 0, 255);
  }

  DecodeResult Deliver() {
    const std::vector<Component>& components = frame_.Components();
    // Every component has had its first DC scan, so the picture was announced there.
    for (const Component& c : components)
      if (!c.started) return DecodeFail("the JPEG data ends early");
    const int hMax = frame_.HMax(), vMax = frame_.VMax();
    const std::uint32_t width = rows_.Width();
    rows_.Emit(0, rows_.Height(), [&](std::size_t i, Place py, std::uint8_t* plane) {
      const Component& c = components[i];
      const Coefficients& s = stores_[i];
      const std::vector<Place>& columns = rows_.Columns(i);
      if (hMax == 2 * c.h && vMax == 2 * c.v) {
        // libjpeg draws 4:2:0 chroma at this scale with a 2 x 2 inverse DCT, which shades each
        // block with its first AC terms; without them, a triangle filter between block centres
        // comes closest.
        for (std::uint32_t x = 0; x < width; ++x) {
          const Place px = columns[x];
          plane[x] = static_cast<std::uint8_t>(
              (9 * Sample(c, s, px.at, py.at) + 3 * Sample(c, s, px.next, py.at) +
               3 * Sample(c, s, px.at, py.next) + Sample(c, s, px.next, py.next) + 8) >>
              4);
        }
      } else {
        for (std::uint32_t x = 0; x < width; ++x)
          plane[x] = static_cast<std::uint8_t>(Sample(c, s, columns[x].at, py.at));
      }
    });
    return DecodeOk();
  }

  Input input_;
  FrameParser frame_;
  RowWriter rows_;
  unsigned denom_;
  unsigned perBlock_;  // terms kept a block
  std::array<Coefficients, 4> stores_;
  Mode mode_ = Mode::kDcFirst;
  int ss_ = 0, se_ = 0, al_ = 0;
  std::uint32_t eobrun_ = 0;
};

}  // namespace

DecodeResult DecodeJpegDc(ByteSource& source, RowSink& sink) {
  return DecodeJpegReduced(source, sink, 8);
}

DecodeResult DecodeJpegReduced(ByteSource& source, RowSink& sink, unsigned denom) {
  if (denom != 8 && denom != 4) return DecodeFail("this JPEG scale is not supported");
  return GuardAllocation([&] {
    ProgressiveReader reader(source, sink, denom);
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
