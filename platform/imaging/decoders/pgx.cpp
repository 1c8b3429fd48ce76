/*
 * Reads a PGX file: "PG", blanks, a two-letter byte order, an optional sign, then depth, width and
 * height, one line end, and raw rows of one or two bytes per sample. Each sample becomes a grey
 * RGBA pixel, and rows go to the sink in order after Begin. SkipBlanks and Number parse the header
 * and leave the reader on the first character they did not use, so their calls must alternate as
 * the header's fields do.
 */
#include "platform/imaging/decoders/pgx.h"

#include <vector>

#include "platform/imaging/decoders/small_reader.h"

namespace quenmoor::imaging {
namespace {

using small::Reader;

bool IsBlank(std::uint8_t c) {
  return c == ' ' || c == '\t';
}

// Skips blanks (and, where allowed, a sign); returns the first other character, not consumed.
bool SkipBlanks(Reader& in, bool* negative) {
  std::uint8_t c;
  while (in.U8(c)) {
    if (IsBlank(c)) continue;
    if (negative && (c == '+' || c == '-')) {
      *negative = c == '-';
      continue;
    }
    // Steps back one byte so the next read gets this character; false if the data ends while
    // skipping.
    return in.Seek(in.Tell() - 1);
  }
  return false;
}

bool Number(Reader& in, std::uint32_t max, std::uint32_t& value) {
  value = 0;
  std::uint8_t c;
  int digits = 0;
  while (in.U8(c)) {
    if (c < '0' || c > '9') {
      in.Seek(in.Tell() - 1);
      break;
    }
    value = value * 10 + (c - '0');
    // Checked after each digit, so with max 99 the text "100" fails at its third digit and the
    // value never grows past max * 10 + 9.
    if (value > max) return false;
    ++digits;
  }
  return digits > 0;
}

bool SniffPgx(std::span<const std::uint8_t> head) {
  if (head.size() < 5 || head[0] != 'P' || head[1] != 'G') return false;
  std::size_t i = 2;
  while (i < head.size() && IsBlank(head[i])) ++i;
  // The sniff needs at least one blank after "PG" ("PGML" is refused) and two bytes after the
  // blanks.
  if (i == 2 || i + 1 >= head.size()) return false;
  return (head[i] == 'M' && head[i + 1] == 'L') || (head[i] == 'L' && head[i + 1] == 'M');
}

DecodeResult DecodePgx(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  Reader in(source);
  std::uint8_t magic[2], order[2];
  if (!in.Bytes(magic, 2) || magic[0] != 'P' || magic[1] != 'G')
    return DecodeFail("it is not a PGX file");
  if (!SkipBlanks(in, nullptr) || !in.Bytes(order, 2))
    return DecodeFail("the PGX header ends early");
  const bool bigEndian = order[0] == 'M' && order[1] == 'L';
  if (!bigEndian && !(order[0] == 'L' && order[1] == 'M'))
    return DecodeFail("the PGX byte order is damaged");
  bool isSigned = false;
  std::uint32_t depth, width, height;
  if (!SkipBlanks(in, &isSigned) || !Number(in, 99, depth) || !SkipBlanks(in, nullptr) ||
      !Number(in, kMaxSide, width) || !SkipBlanks(in, nullptr) || !Number(in, kMaxSide, height))
    return DecodeFail("the PGX header is damaged or ends early");
  if (depth < 1 || depth > 16) return DecodeFail("the PGX depth is not from 1 to 16");
  if (!SizeAcceptable(width, height))
    return DecodeFail("the PGX header claims an empty or too large picture");
  std::uint8_t end;
  if (!in.U8(end) || !(IsBlank(end) || end == '\n' || end == '\r'))
    return DecodeFail("the PGX header is damaged");
  if (end == '\r') {  // "\r\n" counts as one line end
    std::uint8_t next;
    // A lone '\r' is followed by a sample byte, so that byte is put back.
    if (in.U8(next) && next != '\n') in.Seek(in.Tell() - 1);
  }

  // Depths 9 to 16 store each sample in two bytes.
  const std::uint32_t bytes = depth > 8 ? 2 : 1;
  const std::uint64_t rowBytes = std::uint64_t{width} * bytes;
  if (!small::RowsFit(in.Size(), in.Tell(), rowBytes, height, rowBytes))
    return DecodeFail("the PGX data ends early");
  if (!sink.Begin(width, height, width, height))
    return DecodeFail("the picture could not be stored");

  // Signed samples are shown with their range moved up by half, so that zero is mid-grey.
  const std::int32_t half = 1 << (depth - 1);
  // For depth 12, top is 4095 and half 2048: signed samples clamp to -2048..2047 and move up to
  // 0..4095.
  const std::int32_t top = (1 << depth) - 1;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(rowBytes));
  std::vector<std::uint8_t> rgba(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!in.Bytes(raw.data(), raw.size())) return DecodeFail("the PGX data ends early");
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = &raw[std::size_t{x} * bytes];
      std::uint32_t u = bytes == 1 ? p[0] : bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
      std::int32_t v;
      if (isSigned) {
        // The sign comes from the top bit of the stored byte or pair, not of the depth: with depth
        // 4 the byte 0xFF is -1, inside -8..7, and becomes 7.
        v = bytes == 1 ? static_cast<std::int8_t>(u) : static_cast<std::int16_t>(u);
        v = std::clamp(v, -half, half - 1) + half;
      } else {
        // Unsigned samples above the depth clamp to top, so 1280 at depth 10 becomes 1023.
        v = std::min<std::int32_t>(static_cast<std::int32_t>(u), top);
      }
      const std::uint8_t g =
          small::Scale8(static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(top));
      small::Put(&rgba[std::size_t{x} * 4], g, g, g);
    }
    sink.Row(y, rgba.data());
  }
  return DecodeOk();
}

}  // namespace

Decoder PgxDecoder() {
  return {kTypePgx, "PGX", SniffPgx, DecodePgx};
}

}  // namespace quenmoor::imaging
