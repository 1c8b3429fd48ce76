/*
 * Decodes a lossless JPEG stream in two phases, and Start must return null before NextRow is used.
 * Start walks the markers up to the scan, building Huffman tables (ReadTable) and recording the
 * geometry (ReadFrame) and each component's table and predictor (ReadScan). NextRow then decodes
 * one row per call. Between calls it keeps the bit buffer in bits_ and count_, and it alternates
 * two row buffers by row parity so the previous row serves as "above". marker_ and padding_ track
 * where the entropy data ended, so a row that needed bytes past that point fails.
 */
#include "platform/imaging/decoders/lossless_jpeg.h"

namespace quenmoor::imaging {

// ---- Markers ----

int LosslessJpeg::Get16() {
  const int high = Get();
  const int low = Get();
  // A missing byte gives -1; otherwise the value is big-endian, e.g. 0x01, 0x02 gives 258.
  return high < 0 || low < 0 ? -1 : (high << 8) | low;
}

const char* LosslessJpeg::ReadTable(std::uint32_t length) {
  while (length > 0) {
    // One segment may hold several tables, and each needs 17 bytes (class/number plus 16 counts)
    // before its values; the loop runs until the payload is used up.
    if (length < 17) return "the raw file's data is damaged (a Huffman table is too short)";
    const int kind = Get();
    std::uint8_t counts[17] = {};
    if (kind < 0 || !Read(counts + 1, 16)) return "the raw file's data ends early";
    // Lossless scans use DC tables only; four of them at most.
    if ((kind >> 4) != 0 || (kind & 15) > 3)
      return "the raw file's data is damaged (a Huffman table number)";
    unsigned total = 0;
    for (unsigned l = 1; l <= 16; ++l) total += counts[l];
    length -= 17;
    // total > length keeps the values inside this segment, so the next table starts where the
    // counts say.
    if (total == 0 || total > 256 || total > length)
      return "the raw file's data is damaged (a Huffman table size)";
    Table& table = tables_[kind & 15];
    table = Table{};
    if (!Read(table.values, total)) return "the raw file's data ends early";
    length -= total;
    // Canonical codes (T.81 Annex C); a length whose codes overflow it is corrupt.
    std::int32_t code = 0;
    unsigned index = 0;
    for (unsigned l = 1; l <= 16; ++l) {
      // With this offset, a length-l code's value sits at values[offset[l] + code]; e.g. if the
      // first 3-bit code is 2 and it is value index 1, the offset is -1.
      table.offset[l] = static_cast<std::int32_t>(index) - code;
      for (unsigned k = 0; k < counts[l]; ++k, ++code, ++index) {
        // Codes of length l must stay below 2^l, or the counts do not form a prefix code.
        if (code >= (1 << l)) return "the raw file's data is damaged (a Huffman table)";
        const unsigned value = table.values[index];
        // A code of length l fills 2^(10-l) consecutive fast entries, one for every possible
        // continuation of the next 10 bits.
        if (l <= kFastBits && value <= 16) {
          const unsigned first = static_cast<unsigned>(code) << (kFastBits - l);
          for (unsigned f = 0; f < (1u << (kFastBits - l)); ++f) {
            std::int32_t entry;
            if (value == 0 || value == 16) {
              // Values 0 and 16 take no extra bits: the difference is 0 or 32768 and only the l
              // code bits are consumed.
              entry = ((value == 16 ? 32768 : 0) << 8) | static_cast<std::int32_t>(l);
            } else if (l + value <= kFastBits) {
              // The extra bits are the `value` bits right after the code in the index. Negative
              // differences are stored offset, e.g. value 2: extra 0, 1, 2, 3 decode as -3, -2, 2,
              // 3.
              const int extra = static_cast<int>(f >> (kFastBits - l - value));
              const int diff = extra < (1 << (value - 1)) ? extra - (1 << value) + 1 : extra;
              entry = static_cast<std::int32_t>(static_cast<std::uint32_t>(diff) << 8) |
                      static_cast<std::int32_t>(l + value);
            } else {
              // The code length (at most 10) fits in the low 5 bits, below the 0x40 flag, so
              // DecodeDiff reads it with & 31.
              entry = static_cast<std::int32_t>(value << 8) | kNeedsExtra |
                      static_cast<std::int32_t>(l);
            }
            table.fast[first + f] = entry;
          }
        }
      }
      // -1 for an empty length makes every code exceed it, so the slow search moves on to the next
      // length.
      table.maxCode[l] = counts[l] > 0 ? code - 1 : -1;
      // Canonical order: the next length's first code is this length's next code, doubled.
      code <<= 1;
    }
    table.maxCode[17] = 0x7fffffff;  // sentinel
    table.defined = true;
  }
  return nullptr;
}

const char* LosslessJpeg::ReadFrame(std::uint32_t length) {
  std::uint8_t data[6 + 3 * 4];
  // Six fixed bytes (precision, height, width, component count) and then three per component; the
  // buffer fits four components.
  if (length < 6 || !Read(data, 6))
    return "the raw file's data is damaged (a frame header is too short)";
  precision_ = data[0];
  height_ = static_cast<std::uint32_t>(data[1] << 8 | data[2]);
  width_ = static_cast<std::uint32_t>(data[3] << 8 | data[4]);
  components_ = data[5];
  if (precision_ < 2 || precision_ > 16) return "the raw file's data is damaged (the precision)";
  if (width_ == 0 || height_ == 0)
    return "the raw file's data is damaged (an empty frame)";  // or sized by a DNL marker: unused
                                                               // in DNG
  if (components_ < 1 || components_ > 4 || length != 6 + 3 * components_)
    return "the raw file's data is damaged (the component count)";
  if (!Read(data + 6, 3 * components_))
    return "the raw file's data is damaged (a frame header is too short)";
  for (unsigned c = 0; c < components_; ++c) {
    componentIds_[c] = data[6 + 3 * c];
    // Sampling factors must be 1x1, so each row holds one sample per component per column.
    if (data[7 + 3 * c] != 0x11) return "the raw file's compression is not supported (subsampled)";
  }
  return nullptr;
}

const char* LosslessJpeg::ReadScan(std::uint32_t length) {
  if (components_ == 0) return "the raw file's data is damaged (a scan before its frame)";
  std::uint8_t data[1 + 2 * 4 + 3];
  if (length < 1 || !Read(data, 1))
    return "the raw file's data is damaged (a scan header is too short)";
  // DNG writes every component in one interleaved scan.
  if (data[0] != components_ || length != 1 + 2 * components_ + 3)
    return "the raw file's compression is not supported (a partial scan)";
  if (!Read(data + 1, length - 1))
    return "the raw file's data is damaged (a scan header is too short)";
  for (unsigned c = 0; c < components_; ++c) {
    const unsigned id = data[1 + 2 * c];
    const unsigned tableId = data[2 + 2 * c] >> 4;
    unsigned k = 0;
    while (k < components_ && componentIds_[k] != id) ++k;
    // Rejects an unknown component id or one listed twice in the scan.
    if (k == components_ || componentTables_[k] != nullptr)
      return "the raw file's data is damaged (a scan component)";
    if (tableId > 3 || !tables_[tableId].defined)
      return "the raw file's data is damaged (a Huffman table is missing)";
    componentTables_[k] = &tables_[tableId];
  }
  // In a lossless scan, Ss holds the predictor and the low nibble of the last byte holds the point
  // transform; Se sits between them and is ignored.
  predictor_ = data[1 + 2 * components_];
  pointTransform_ = data[3 + 2 * components_] & 15;
  if (predictor_ < 1 || predictor_ > 7) return "the raw file's data is damaged (the predictor)";
  // This keeps the shift in NextRow's initial value non-negative: 1 << (precision - pointTransform
  // - 1).
  if (pointTransform_ >= precision_) return "the raw file's data is damaged (the point transform)";
  return nullptr;
}

const char* LosslessJpeg::Start() {
  if (Get() != 0xFF || Get() != 0xD8) return "the raw file's data is damaged (no start of image)";
  for (;;) {
    int c = Get();
    if (c != 0xFF)
      return c < 0 ? "the raw file's data ends early"
                   : "the raw file's data is damaged (a marker is missing)";
    do c = Get();
    while (c == 0xFF);  // fill bytes
    if (c < 0) return "the raw file's data ends early";
    // SOI, EOI, RSTn and TEM carry no length and cannot appear before the scan.
    if (c == 0xD8 || c == 0xD9 || (c >= 0xD0 && c <= 0xD7) || c == 0x01)
      return "the raw file's data is damaged (a misplaced marker)";
    const int length = Get16();
    if (length < 2) return "the raw file's data is damaged (a marker length)";
    const auto payload = static_cast<std::uint32_t>(length - 2);
    const char* failure = nullptr;
    if (c == 0xC4) {
      failure = ReadTable(payload);
    } else if (c == 0xC3) {
      if (components_ != 0) return "the raw file's data is damaged (two frames)";
      failure = ReadFrame(payload);
    } else if (c >= 0xC0 && c <= 0xCF && c != 0xC8 && c != 0xCC) {
      return "the raw file's compression is not supported";
    } else if (c == 0xDD) {
      // A restart-interval segment must carry exactly its two-byte count.
      const int interval = payload == 2 ? Get16() : -1;
      if (interval < 0) return "the raw file's data is damaged (the restart interval)";
      if (components_ == 0)
        return "the raw file's data is damaged (a restart interval before the frame)";
      // Restarts fall on whole rows in lossless JPEG (T.81 H.1.1).
      if (interval != 0 && static_cast<std::uint32_t>(interval) % width_ != 0)
        return "the raw file's compression is not supported (restarts within rows)";
      // Each unit is one sample per component, so the interval is converted to rows, e.g. width
      // 4000 and interval 8000 give a restart every 2 rows. An interval of 0 gives 0: no restarts.
      restartInterval_ = static_cast<std::uint32_t>(interval) / width_;
    } else if (c == 0xDA) {
      if ((failure = ReadScan(payload)) != nullptr) return failure;
      break;
    } else {
      // Segments this decoder has no use for are skipped byte by byte.
      for (std::uint32_t k = 0; k < payload; ++k)
        if (Get() < 0) return "the raw file's data ends early";
    }
    if (failure != nullptr) return failure;
  }
  const std::size_t samples = std::size_t{width_} * components_;
  rows_[0].assign(samples, 0);
  rows_[1].assign(samples, 0);
  // output_ is only needed when samples must be shifted back by the point transform.
  if (pointTransform_ != 0) output_.assign(samples, 0);
  return nullptr;
}

// ---- Entropy-coded data ----

void LosslessJpeg::Fill(std::uint64_t& bits, int& count) {
  // Each byte goes just below the valid bits. The loop stops once more than 56 are valid, so count
  // never passes 64.
  while (count <= 56) {
    int byte = 0;
    if (marker_ == 0) {
      byte = Get();
      // 0xFF 0x00 is a stuffed 0xFF data byte. 0xFF followed by anything else is a marker, which
      // ends the entropy data.
      if (byte == 0xFF) {
        int next = Get();
        while (next == 0xFF) next = Get();
        if (next != 0) {
          marker_ = next < 0 ? -1 : next;  // the data ends here
          byte = -1;
        }
      }
      if (byte < 0) {
        if (marker_ == 0) marker_ = -1;
        byte = 0;
      }
    }
    // Every zero byte fed after the data ended counts as padding; NextRow checks afterwards
    // whether any of it was consumed.
    if (marker_ != 0) ++padding_;
    bits |= std::uint64_t(static_cast<unsigned>(byte)) << (56 - count);
    count += 8;
  }
}

// Inlined: it runs once a sample.
[[gnu::always_inline]] inline int LosslessJpeg::DecodeDiff(const Table& table, std::uint64_t& bits,
                                                           int& count) {
  // 32 bits cover a 16-bit code plus up to 16 extra bits.
  if (count < 32) Fill(bits, count);
  unsigned length, value;
  const std::int32_t fast = table.fast[bits >> (64 - kFastBits)];
  // A real entry is never 0 because its length is at least 1, so 0 means the code is longer than
  // 10 bits.
  if (fast != 0 && (fast & kNeedsExtra) == 0) {
    length = static_cast<unsigned>(fast & 31);
    bits <<= length;
    count -= static_cast<int>(length);
    return fast >> 8;
  }
  if (fast != 0) {
    length = static_cast<unsigned>(fast & 31);
    value = static_cast<unsigned>(fast >> 8);
  } else {
    // Longer codes are found by trying lengths 11 to 16 until the code is no larger than that
    // length's maxCode.
    length = kFastBits + 1;
    std::int32_t code = static_cast<std::int32_t>(bits >> (64 - length));
    while (length <= 16 && code > table.maxCode[length]) {
      ++length;
      code = static_cast<std::int32_t>(bits >> (64 - length));
    }
    if (length > 16) {
      error_ = "the raw file's data is damaged";
      return 0;
    }
    value = table.values[table.offset[length] + code];
  }
  bits <<= length;
  count -= static_cast<int>(length);
  if (value == 0) return 0;
  if (value == 16) return 32768;  // no extra bits (T.81 H.1.2.2)
  if (value > 16) {
    error_ = "the raw file's data is damaged";
    return 0;
  }
  const int extra = static_cast<int>(bits >> (64 - value));
  bits <<= value;
  count -= static_cast<int>(value);
  // This is the same sign rule as the one used to build the fast table.
  return extra < (1 << (value - 1)) ? extra - (1 << value) + 1 : extra;
}

bool LosslessJpeg::Restart() {
  // Whatever the last byte held is padding; the next marker must be a restart.
  if (marker_ == 0) {
    int c;
    do {
      while ((c = Get()) >= 0 && c != 0xFF) {
      }
      while (c == 0xFF) c = Get();
    } while (c == 0);
    marker_ = c < 0 ? -1 : c;
  }
  // Any RST0 to RST7 is accepted; their order is not checked.
  if (marker_ < 0xD0 || marker_ > 0xD7) return false;
  marker_ = 0;
  bits_ = 0;
  count_ = 0;
  padding_ = 0;
  // After a restart the bit buffer is empty and the next row predicts like the first line of the
  // picture.
  firstLine_ = true;
  return true;
}

const std::uint16_t* LosslessJpeg::NextRow() {
  if (error_ != nullptr || row_ >= height_) return nullptr;
  // A restart marker comes before every restartInterval_-th row, except row 0.
  if (restartInterval_ != 0 && row_ > 0 && row_ % restartInterval_ == 0 && !Restart())
    return Fail("the raw file's data is damaged (a restart marker is missing)");

  std::uint16_t* const current = rows_[row_ & 1].data();
  const std::uint16_t* const above = rows_[(row_ & 1) ^ 1].data();
  const unsigned n = components_;
  const std::size_t samples = std::size_t{width_} * n;
  // This is the first line's predictor, e.g. 8192 for 14 bits with no point transform.
  const int initial = 1 << (precision_ - pointTransform_ - 1);
  std::uint64_t bits = bits_;
  int count = count_;

  // The first column predicts from above (or the initial value on a first line); the first line
  // from the left; other lines as the scan says (T.81 H.1.2.1).
  for (unsigned c = 0; c < n; ++c) {
    const int diff = DecodeDiff(*componentTables_[c], bits, count);
    const int predicted = firstLine_ ? initial : above[c];
    // Sums are stored modulo 65536, which the uint16_t cast does.
    current[c] = static_cast<std::uint16_t>(predicted + diff);
  }
  // The first line after the picture start or a restart, and predictor 1, use the left neighbour.
  if (firstLine_ || predictor_ == 1) {
    for (std::size_t i = n; i < samples;)
      for (unsigned k = 0; k < n; ++k, ++i)
        current[i] = static_cast<std::uint16_t>(current[i - n] +
                                                DecodeDiff(*componentTables_[k], bits, count));
  } else {
    for (std::size_t i = n; i < samples;) {
      for (unsigned k = 0; k < n; ++k, ++i) {
        // a is left, b is above and c is above-left of the sample.
        const int a = current[i - n], b = above[i], c = above[i - n];
        int predicted;
        switch (predictor_) {
          case 2:
            predicted = b;
            break;
          case 3:
            predicted = c;
            break;
          case 4:
            predicted = a + b - c;
            break;
          case 5:
            predicted = a + ((b - c) >> 1);
            break;
          case 6:
            predicted = b + ((a - c) >> 1);
            break;
          // This is predictor 7; ReadScan limits predictors to 1..7.
          default:
            predicted = (a + b) >> 1;
            break;
        }
        current[i] =
            static_cast<std::uint16_t>(predicted + DecodeDiff(*componentTables_[k], bits, count));
      }
    }
  }
  bits_ = bits;
  count_ = count;
  if (error_ != nullptr) return nullptr;
  // Bits past the end of the data were read: the row is not in the file.
  if (padding_ * 8 > static_cast<unsigned>(count_)) return Fail("the raw file's data ends early");
  if (failed_) return Fail("the raw file cannot be read");
  firstLine_ = false;
  ++row_;
  // The returned buffer is overwritten by later calls.
  if (pointTransform_ == 0) return current;
  for (std::size_t i = 0; i < samples; ++i)
    output_[i] = static_cast<std::uint16_t>(current[i] << pointTransform_);
  return output_.data();
}

}  // namespace quenmoor::imaging
