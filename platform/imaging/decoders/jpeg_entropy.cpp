/*
 * Reads and walks the entropy-coded data of a JPEG. WalkData and AfterRestartMarkers seek in the
 * file and scan it in 64 KiB chunks through WalkBuffer, without decoding any bits. Input's marker
 * searches, Bits and Huffman work on the buffered stream that a decoder reads in order.
 * Bits::Refill feeds Huffman lookups from Input, turns stuffed 0xFF 0x00 pairs into data, and
 * stops at the first real marker, which Restart then checks. Huffman::Build turns a table's counts
 * and symbols into canonical code limits and the 9-bit lookup tables.
 */
#include "platform/imaging/decoders/jpeg_entropy.h"

#include "platform/imaging/decoders/helper_thread.h"

#include <utility>

namespace quenmoor::imaging::jpeg {

DataPoint WalkData(ByteSource& file, DataPoint from, std::uint64_t to,
                   std::vector<DataPoint>* marks, const HelperStop& stop) {
  // A failed seek returns `from` unchanged, so the caller sees no progress.
  if (!file.Seek(from.at)) return from;
  std::vector<std::uint8_t> chunk(kBufferSize);
  DataPoint point = from;
  while ((point.at < to || point.afterFf) && !stop.Stopped()) {
    if (marks != nullptr) marks->push_back(point);
    // Past `to`, the walk goes on one byte at a time only while the last byte was a 0xFF, so a
    // stuffed 0xFF 0x00 pair is never split. The 0x00 clears afterFf and ends the loop, while a
    // marker code stops the walk at that marker.
    const std::uint64_t left = point.at < to ? to - point.at : 1;
    const std::size_t n = file.Read(
        chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), left)));
    if (n == 0) break;
    std::uint64_t marker = 0;
    WalkBuffer({chunk.data(), n}, point, [&marker](std::uint8_t, std::uint64_t codeAt) {
      marker = codeAt - 1;  // its last 0xFF
      return false;
    });
    // The stop is put on the marker's last 0xFF rather than past its code byte.
    if (marker != 0) {
      point.at = marker;
      break;
    }
  }
  return point;
}

std::uint64_t AfterRestartMarkers(ByteSource& file, std::uint64_t scanAt, std::uint32_t markers,
                                  const HelperStop& stop) {
  if (!file.Seek(scanAt)) return 0;
  std::vector<std::uint8_t> chunk(kBufferSize);
  DataPoint point{scanAt};
  std::uint32_t seen = 0;
  std::uint64_t after = 0;
  bool failed = false;
  // The markers must run D0, D1 … D7, then D0 again. For example, markers = 10 expects D0 to D7,
  // D0, D1 and returns the offset just past the D1 code byte. Any other marker, the end of the
  // image included, gives 0, and so does running out of file.
  while (after == 0 && !failed && !stop.Stopped()) {
    const std::size_t n = file.Read(chunk.data(), chunk.size());
    if (n == 0) return 0;
    // `point` carries afterFf from one chunk into the next, so a 0xFF at the end of a chunk still
    // pairs with the code byte at the start of the next chunk.
    WalkBuffer({chunk.data(), n}, point, [&](std::uint8_t code, std::uint64_t codeAt) {
      if (code != 0xD0 + (seen & 7)) {
        failed = true;
      } else if (++seen == markers) {
        after = codeAt + 1;
      }
      return !failed && after == 0;
    });
  }
  return failed ? 0 : after;
}

bool Input::NextMarker(std::uint8_t& code) {
  std::uint8_t b = 0;
  // Finds a 0xFF, skips the fill 0xFFs after it, and takes the first other byte as the code.
  do {
    do {
      if (!Byte(b)) return false;
    } while (b != 0xFF);
    do {
      if (!Byte(b)) return false;
    } while (b == 0xFF);
  } while (b == 0);  // a stuffed byte in stray data
  code = b;
  return true;
}

bool Input::SkipToMarker(std::uint8_t& code) {
  DataPoint point;
  bool found = false;
  // Each pass walks whatever is buffered. The local afterFf survives a refill, so a split pair
  // still matches. at_ moves up to and including the code byte of the stopping marker, so the next
  // read starts in that marker's segment.
  while (!found) {
    if (at_ == end_ && !Fill()) return false;
    at_ += WalkBuffer({Here(), Available()}, point, [&](std::uint8_t marker, std::uint64_t) {
      if (IsRestart(marker)) return true;
      code = marker;
      found = true;
      return false;
    });
  }
  return true;
}

void Bits::Refill() {
  // Stops at 57 bits or more, which is what Need promises.
  while (count_ <= 56) {
    if (marker_ != 0 || ended_) {
      // Padding only ever follows the real bits: once a marker or the end is reached, no more
      // data comes.
      count_ += 8;
      padding_ += 8;
      continue;
    }
    // Eight buffered bytes with no 0xFF among them go in at once; otherwise the bytes go in one at
    // a time.
    if (TakeEight(acc_, count_)) continue;
    std::uint8_t b = 0;
    if (!input_.Byte(b)) {
      ended_ = true;
      continue;
    }
    // A 0xFF, any fill 0xFFs and then 0x00 give a data byte 0xFF. Any other byte after them is a
    // marker: it is kept in marker_, ends the data, and puts no bits in the word.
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
    // Each byte goes just below the bits already held. With count_ 40 it is shifted by 16, into
    // bits 16 to 23.
    acc_ |= std::uint64_t{b} << (56 - count_);
    count_ += 8;
    loaded_ += 8;
  }
}

DecodeResult Bits::Restart(int expected) {
  // overrun_ keeps any earlier use of padding, which clearing count_ and padding_ would otherwise
  // hide. loaded_ is not reset, so Taken keeps counting across intervals.
  overrun_ = Overrun();
  acc_ = 0;
  count_ = padding_ = 0;
  std::uint8_t marker = 0;
  // A marker the bit reader already ran into is used first. Otherwise the leftover bits are
  // dropped and the input is searched for the next marker.
  if (marker_ != 0) {
    marker = std::exchange(marker_, 0);
  } else if (ended_ || !input_.NextMarker(marker)) {
    return DecodeFail("the JPEG data ends early");
  }
  if (marker != 0xD0 + expected)
    return DecodeFail("the JPEG data is damaged (a restart marker is missing)");
  return DecodeOk();
}

void Huffman::Build(const std::uint8_t* counts, const std::uint8_t* symbols, std::size_t total,
                    bool dc) {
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
    // Each length's codes follow on from the previous length's, shifted left. For example, two
    // codes of length 1 make code reach 2 = 1 << 1: the second code would be the all-ones "1", so
    // the table is invalid.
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
  // A code of length L fills all 2^(9 - L) entries whose top L bits equal it. Code 0b10 of length
  // 2 fills entries 256 to 383, each holding 2 << 8 | its symbol.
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

}  // namespace quenmoor::imaging::jpeg
