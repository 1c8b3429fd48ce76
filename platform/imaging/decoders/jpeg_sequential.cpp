// The reduced reader of large sequential JPEGs at 1/8 (jpeg_dc.h), read in two halves at once
// where the file allows.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoders/helper_thread.h"
#include "platform/imaging/decoders/jpeg_dc.h"
#include "platform/imaging/decoders/jpeg_frame.h"
#include "platform/imaging/decoders/jpeg_rows.h"

namespace quenmoor::imaging {
namespace {

using namespace jpeg;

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
  const char* path = nullptr;
  std::span<const std::uint8_t> memory;
  std::uint64_t size = 0;
  std::uint64_t scanAt = 0;  // the scan data's first byte
  std::uint64_t units = 0;
  const McuLayout* layout = nullptr;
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

void Speculate(Speculation& sp, const HelperStop& stop) {
  try {
    const ReopenedSource reopened(sp.path, sp.memory, sp.size, stop.LoadFlag());
    ByteSource* source = reopened.Get();
    if (source == nullptr) return;
    // The data's end first, then where to start: walked again from the last buffer before it.
    std::vector<DataPoint> marks;
    const std::uint64_t end = WalkData(*source, {sp.scanAt}, UINT64_MAX, &marks, stop).at;
    if (end < sp.scanAt + kSpeculateAbove || stop.Stopped()) return;
    const std::uint64_t split = sp.scanAt + (end - sp.scanAt) / 20 * 11;
    DataPoint from = marks.front();
    for (const DataPoint& mark : marks)
      if (mark.at <= split) from = mark;
    const DataPoint start = WalkData(*source, from, split, nullptr, stop);
    if (start.at < split || !source->Seek(start.at)) return;
    sp.base = (start.at - sp.scanAt - start.stuffed) * 8;
    sp.startAt = start.at;
    const McuLayout& layout = *sp.layout;
    const auto record = static_cast<std::uint64_t>(layout.record);
    sp.records.Allocate(sp.units * record);
    if (!sp.records) return;
    sp.starts.reserve(kMaxStarts);
    sp.preds.reserve(kMaxStarts);
    Input input(*source);
    Bits bits(input);
    std::array<std::uint32_t, 4> preds{};
    for (std::uint64_t m = 0; m < sp.units; ++m) {
      if (m < kMaxStarts) {
        sp.starts.push_back(bits.Taken());
        sp.preds.push_back(preds);
      }
      DecodeMcu(bits, layout, &sp.records[m * record], preds);
      if (bits.Overrun()) break;
      sp.decoded = m + 1;
      if (m % 1024 == 0 && stop.Stopped()) break;
    }
    sp.ready = true;
  } catch (const std::bad_alloc&) {
    sp.ready = false;
  }
}

// The helper of one scan: started if the file allows, waited for when the reader reaches its
// start, and told to stop if the reader returns first.
class SecondHalf {
 public:
  // Starts the helper on the scan whose data begins at `scanAt` in `file`, when the file can be
  // opened a second time and is large enough to gain by it.
  void Start(const ByteSource& file, std::uint64_t scanAt, std::uint64_t units,
             const McuLayout& layout, const LoadControl* control) {
    if (file.Size() <= scanAt + kSpeculateAbove ||
        (file.Path() == nullptr && file.Memory().empty()) || !HelpersWorthwhile())
      return;
    spec_.path = file.Path();
    spec_.memory = file.Memory();
    spec_.size = file.Size();
    spec_.scanAt = scanAt;
    spec_.units = units;
    spec_.layout = &layout;
    on_ = thread_.Start(control, [this](const HelperStop& stop) { Speculate(spec_, stop); });
  }

  // The reader, `taken` data bits into the scan at MCU `unit` with its input at `offset`: where
  // the helper's MCUs take over (`meet`, its index there), once they have met. Waits for the
  // helper when the reader reaches where it began (or overtook it before it began: then they
  // never meet, and the reader reads on alone).
  bool Met(std::uint64_t offset, std::uint64_t taken, std::size_t& meet) {
    if (!on_) return false;
    if (thread_.Running()) {
      if (offset + 16 < spec_.startAt) return false;
      thread_.Join();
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
  HelperThread thread_;  // after spec_: stopped and joined before spec_ goes
  bool on_ = false;
  std::size_t next_ = 0;  // the first of the helper's starts not behind the reader
};

class SequentialReader {
 public:
  SequentialReader(ByteSource& source, RowSink& sink, const LoadControl* control)
      : file_(source),
        control_(control),
        input_(source),
        frame_(input_, false),
        rows_(frame_, sink) {}

  DecodeResult Run() {
    DecodeResult result = frame_.Start();
    while (result.ok) {
      FrameParser::Step step = FrameParser::Step::kEnd;
      result = frame_.Next(step);
      if (!result.ok) break;
      if (step == FrameParser::Step::kEnd) return DecodeFail("the JPEG data ends early");
      if (step == FrameParser::Step::kScan) return ReadScan();
      result = OnFrame();
    }
    return result;
  }

 private:
  DecodeResult OnFrame() {
    const std::vector<Component>& components = frame_.Components();
    const int hMax = frame_.HMax(), vMax = frame_.VMax();
    std::uint64_t store = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
      const Component& c = components[i];
      // libjpeg's inverse DCT size for the component at 1/8: doubled while the component stays
      // within the largest sampling both ways. Only 1 x 1 (widened by repeating, as libjpeg
      // does at this scale) and 2 x 2 at exactly half the largest factors are read.
      int size = 1;
      while (size <= 8 && hMax % (c.h * size * 2) == 0 && vMax % (c.v * size * 2) == 0) size *= 2;
      twoByTwo_[i] = size == 2;
      if (size > 2 || (twoByTwo_[i] && (c.h * 2 != hMax || c.v * 2 != vMax)))
        return DecodeFail("the JPEG's sampling factors are not supported");
      store += std::uint64_t{c.paddedWide} * c.paddedHigh * (twoByTwo_[i] ? 10 : 2);
    }
    if (store > kMaxStoreBytes) return DecodeFail("the JPEG picture is too large");
    return DecodeOk();
  }

  // The layout of the scan's MCUs (McuLayout), from its components in scan order.
  void BuildLayout() {
    McuLayout& layout = layout_;
    const Scan& scan = frame_.CurrentScan();
    for (Component* c : scan.components) {
      const std::size_t ci = frame_.IndexOf(*c);
      layout.first[ci] = layout.blocks;
      layout.dc[ci] = &frame_.DcTable(*c);
      layout.ac[ci] = &frame_.AcTable(*c);
      layout.quant[ci] = &c->quant;
      const int count = scan.Interleaved() ? c->h * c->v : 1;
      for (int i = 0; i < count; ++i)
        layout.block[static_cast<std::size_t>(layout.blocks++)] = {static_cast<std::uint8_t>(ci),
                                                                   twoByTwo_[ci], 0};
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

  // The one scan of a sequential file, its rows sent as each row of MCUs is read; then the rows
  // from the helper's MCUs. What follows the scan is not read, as the libjpeg path stops after
  // the last row.
  DecodeResult ReadScan() {
    DecodeResult result = frame_.CheckScanTables();
    if (!result.ok) return result;
    // The rare files whose components come in separate scans are left to libjpeg (refused
    // before any row).
    const Scan& scan = frame_.CurrentScan();
    if (scan.components.size() != frame_.Components().size())
      return DecodeFail("this kind of JPEG is not supported");
    interleaved_ = scan.Interleaved();
    BuildLayout();
    const McuLayout& layout = layout_;
    unitsWide_ = interleaved_ ? frame_.McusWide() : scan.components[0]->blocksWide;
    const std::uint64_t units = std::uint64_t{unitsWide_} *
                                (interleaved_ ? frame_.McusHigh() : scan.components[0]->blocksHigh);
    const auto record = static_cast<std::uint64_t>(layout.record);  // OnFrame bounded the total
    // This thread keeps one row of MCUs, sent to the sink as soon as it is read.
    records_.Allocate(std::uint64_t{unitsWide_} * record);
    if (!records_) return DecodeFail("there is not enough memory");
    syncUnit_ = units;
    result = BeginRows();
    if (!result.ok) return result;
    const std::uint32_t rowsPerUnitRow =
        interleaved_ ? static_cast<std::uint32_t>(frame_.VMax()) : 1;
    const std::uint32_t interval = frame_.RestartInterval();

    SecondHalf half;
    if (interval == 0) half.Start(file_, input_.Offset(), units, layout, control_);
    Bits bits(input_);
    std::array<std::uint32_t, 4> preds{};
    int expectedRestart = 0;
    for (std::uint64_t unit = 0; unit < units; ++unit) {
      const std::uint64_t column = unit % unitsWide_;
      if (column == 0 && control_ != nullptr && control_->Stopped())
        return DecodeFail("the load was stopped");
      if (interval != 0 && unit != 0 && unit % interval == 0) {
        result = bits.Restart(expectedRestart);
        if (!result.ok) return result;
        expectedRestart = (expectedRestart + 1) & 7;
        preds = {};
      }
      std::size_t meet = 0;
      if (half.On() && half.Met(input_.Offset(), bits.Taken(), meet)) {
        // From here the helper's MCUs are this thread's; the file must hold all of them.
        Speculation& spec = half.Spec();
        if (spec.decoded < meet || spec.decoded - meet < units - unit)
          return DecodeFail("the JPEG data ends early");
        syncUnit_ = unit;
        helperShift_ = unit - meet;
        for (std::size_t ci = 0; ci < frame_.Components().size(); ++ci)
          helperDelta_[ci] = static_cast<std::uint16_t>(preds[ci] - spec.preds[meet][ci]);
        helperRecords_ = std::move(spec.records);
        break;
      }
      DecodeMcu(bits, layout, &records_[column * record], preds);
      if (bits.Overrun()) return DecodeFail("the JPEG data ends early");
      if (column + 1 == unitsWide_) {
        const auto unitRow = static_cast<std::uint32_t>(unit / unitsWide_);
        EmitRows(unitRow * rowsPerUnitRow,
                 std::min(rows_.Height(), (unitRow + 1) * rowsPerUnitRow));
      }
    }
    EmitRows(rows_.Emitted(), rows_.Height());
    DecodeResult done = DecodeOk();
    done.route.splitInTwo = syncUnit_ < units;
    return done;
  }

  // Where each output column of a component finds its sample: the MCU column (or block column,
  // one component), the block within the MCU's row of blocks, and the column within a 2 x 2
  // block.
  struct Columns {
    std::vector<std::uint32_t> unit;
    std::vector<std::uint8_t> slot;
    std::vector<std::uint8_t> fine;
  };

  DecodeResult BeginRows() {
    const std::size_t count = frame_.Components().size();
    std::array<std::uint32_t, 4> sides{};
    for (std::size_t i = 0; i < count; ++i) sides[i] = twoByTwo_[i] ? 2 : 1;
    DecodeResult result = rows_.Begin(8, sides);
    if (!result.ok) return result;
    for (std::size_t i = 0; i < count; ++i) {
      const Component& c = frame_.Components()[i];
      const std::vector<Place>& at = rows_.Columns(i);
      Columns& columns = columns_[i];
      columns.unit.resize(at.size());
      columns.slot.resize(at.size());
      columns.fine.resize(at.size());
      const auto h = static_cast<std::uint32_t>(c.h);
      for (std::size_t x = 0; x < at.size(); ++x) {
        const std::uint32_t bx = twoByTwo_[i] ? at[x].at / 2 : at[x].at;
        columns.unit[x] = interleaved_ ? bx / h : bx;
        columns.slot[x] = static_cast<std::uint8_t>(interleaved_ ? bx % h : 0);
        columns.fine[x] = static_cast<std::uint8_t>(twoByTwo_[i] ? at[x].at & 1 : 0);
      }
    }
    return result;
  }

  // Output rows [from, to).
  void EmitRows(std::uint32_t from, std::uint32_t to) {
    rows_.Emit(from, to,
               [this](std::size_t ci, Place py, std::uint8_t* plane) { Row(ci, py.at, plane); });
  }

  // One output row of component `ci` (`sy` on its own grid: one a block, two a 2 x 2 block), as
  // libjpeg's 1 x 1 or 2 x 2 inverse DCT gives it.
  void Row(std::size_t ci, std::uint32_t sy, std::uint8_t* out) const {
    const Component& c = frame_.Components()[ci];
    const Columns& columns = columns_[ci];
    const bool twoByTwo = twoByTwo_[ci];
    const std::uint32_t by = twoByTwo ? sy / 2 : sy;
    const auto v = static_cast<std::uint32_t>(c.v), h = static_cast<std::uint32_t>(c.h);
    const std::uint64_t unitRow = std::uint64_t{interleaved_ ? by / v : by} * unitsWide_;
    const int slotRow = layout_.first[ci] + static_cast<int>(interleaved_ ? (by % v) * h : 0);
    const int fineRow = static_cast<int>(sy & 1) * 2;
    const auto record = static_cast<std::uint64_t>(layout_.record);
    const std::int32_t q = c.quant[0];
    for (std::size_t x = 0; x < columns.unit.size(); ++x) {
      const std::uint64_t unit = unitRow + columns.unit[x];
      const std::int16_t* terms = nullptr;
      std::uint16_t delta = 0;
      if (unit < syncUnit_) {
        terms = &records_[columns.unit[x] * record];  // the row being read
      } else {
        terms = &helperRecords_[(unit - helperShift_) * record];
        delta = helperDelta_[ci];
      }
      const int slot = slotRow + columns.slot[x];
      const std::int32_t dc =
          static_cast<std::int16_t>(static_cast<std::uint16_t>(terms[slot]) + delta) * q;
      out[x] = static_cast<std::uint8_t>(
          twoByTwo ? RangeLimit((dc + terms[layout_.block[static_cast<std::size_t>(slot)].fine +
                                            fineRow + columns.fine[x]]) >>
                                3)
                   : RangeLimit((dc + 4) >> 3));
    }
  }

  ByteSource& file_;
  const LoadControl* control_;
  Input input_;
  FrameParser frame_;
  RowWriter rows_;
  std::array<bool, 4> twoByTwo_{};  // drawn 2 x 2 (4:2:0 chroma)
  McuLayout layout_;
  bool interleaved_ = false;
  std::uint32_t unitsWide_ = 0;  // MCUs (or blocks, one component) across
  Records records_;
  std::array<Columns, 4> columns_;
  // MCUs from syncUnit_ on are the speculative helper's, at helperShift_ fewer, with DC
  // predictors helperDelta_ apart (16 bits, as libjpeg keeps DC terms).
  std::uint64_t syncUnit_ = 0;
  std::uint64_t helperShift_ = 0;
  std::array<std::uint16_t, 4> helperDelta_{};
  Records helperRecords_;
};

}  // namespace

DecodeResult DecodeJpegSequentialDc(ByteSource& source, RowSink& sink, const LoadControl* control) {
  return GuardAllocation([&] {
    SequentialReader reader(source, sink, control);
    return reader.Run();
  });
}

}  // namespace quenmoor::imaging
