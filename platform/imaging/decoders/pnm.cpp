#include "platform/imaging/decoders/pnm.h"

#include <vector>

#include "platform/imaging/decoders/small_reader.h"

namespace quenmoor::imaging {
namespace {

using small::Reader;

bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips white space and comments (from '#' to the end of the line); false at the end of data.
bool SkipSpace(Reader& in) {
  std::uint8_t c;
  while (in.U8(c)) {
    if (c == '#') {
      while (in.U8(c) && c != '\n' && c != '\r') {
      }
    } else if (!IsSpace(c)) {
      return in.Seek(in.Tell() - 1);
    }
  }
  return false;
}

// A decimal number of at most `max`, after optional white space and comments.
bool Number(Reader& in, std::uint32_t max, std::uint32_t& value) {
  if (!SkipSpace(in)) return false;
  value = 0;
  std::uint8_t c;
  int digits = 0;
  while (in.U8(c)) {
    if (c < '0' || c > '9') {
      in.Seek(in.Tell() - 1);
      break;
    }
    value = value * 10 + (c - '0');
    if (value > max) return false;
    ++digits;
  }
  return digits > 0;
}

bool SniffPnm(std::span<const std::uint8_t> head) {
  return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
         (IsSpace(head[2]) || head[2] == '#');
}

DecodeResult DecodePnm(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  Reader in(source);
  std::uint8_t magic[2];
  if (!in.Bytes(magic, 2) || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6')
    return DecodeFail("it is not a PNM file");
  const int kind = magic[1] - '0';
  const bool plain = kind <= 3;
  const int format = plain ? kind : kind - 3;  // 1 bitmap, 2 grey, 3 colour
  std::uint32_t width, height, maxval = 1;
  if (!Number(in, kMaxSide, width) || !Number(in, kMaxSide, height))
    return DecodeFail("the PNM header's size is missing or too large");
  if (format != 1 && (!Number(in, 65535, maxval) || maxval == 0))
    return DecodeFail("the PNM header's largest value is missing or not from 1 to 65535");
  if (!small::SizeAcceptable(width, height)) return DecodeFail("the PNM header claims an empty or too large picture");
  // Exactly one white space character separates the header from raw samples.
  std::uint8_t separator;
  if (!plain && (!in.U8(separator) || !IsSpace(separator)))
    return DecodeFail("the PNM header is damaged");

  const std::uint32_t channels = format == 3 ? 3 : 1;
  const std::uint32_t sampleBytes = maxval > 255 ? 2 : 1;
  const std::uint64_t rowBytes = format == 1 ? (width + 7ull) / 8
                                             : std::uint64_t{width} * channels * sampleBytes;
  // Raw rows must all be there; plain text takes at least one byte per sample.
  if (!small::RowsFit(in.Size(), in.Tell(), plain ? std::uint64_t{width} * channels : rowBytes,
                      height, plain ? std::uint64_t{width} * channels : rowBytes))
    return DecodeFail("the PNM data ends early");
  if (!sink.Begin(width, height, width, height)) return DecodeFail("the picture could not be stored");

  std::vector<std::uint8_t> raw(plain ? 0 : static_cast<std::size_t>(rowBytes));
  std::vector<std::uint8_t> rgba(std::size_t{width} * 4);
  // Samples above maxval are shown at full intensity.
  auto sample = [&](std::uint32_t v) { return small::Scale8(v, maxval); };
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!plain && !in.Bytes(raw.data(), raw.size())) return DecodeFail("the PNM data ends early");
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* out = &rgba[std::size_t{x} * 4];
      std::uint32_t v[3] = {0, 0, 0};
      if (format == 1) {
        if (plain) {
          std::uint8_t c;
          if (!SkipSpace(in) || !in.U8(c) || (c != '0' && c != '1'))
            return DecodeFail("the PNM data is damaged or ends early");
          v[0] = c == '1';
        } else {
          v[0] = small::PackedIndex(raw.data(), x, 1);
        }
        const std::uint8_t grey = v[0] ? 0 : 255;  // 1 is black
        small::Put(out, grey, grey, grey);
        continue;
      }
      for (std::uint32_t c = 0; c < channels; ++c) {
        if (plain) {
          if (!Number(in, 0xFFFFFFFFu / 10 - 9, v[c]))
            return DecodeFail("the PNM data is damaged or ends early");
        } else {
          const std::uint8_t* p = &raw[(std::size_t{x} * channels + c) * sampleBytes];
          v[c] = sampleBytes == 2 ? static_cast<std::uint32_t>((p[0] << 8) | p[1]) : p[0];
        }
      }
      if (channels == 1)
        small::Put(out, sample(v[0]), sample(v[0]), sample(v[0]));
      else
        small::Put(out, sample(v[0]), sample(v[1]), sample(v[2]));
    }
    sink.Row(y, rgba.data());
  }
  return DecodeOk();
}

}  // namespace

Decoder PnmDecoder() { return {kTypePnm, "PNM", SniffPnm, DecodePnm}; }

}  // namespace quenmoor::imaging
