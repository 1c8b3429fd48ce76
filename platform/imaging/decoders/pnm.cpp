/*
 * Reads Netpbm files: P1 to P3 as decimal text, P4 to P6 as raw bytes, and P7 (PAM) with its
 * named-field header. DecodePnm reads the magic, width, height and, except for bitmaps, maxval
 * through Number, which skips white space and '#' comments with SkipSpace. It then checks that the
 * remaining data can hold every row, calls sink.Begin and emits RGBA rows in order. P7 goes to
 * DecodePam, which reads fields with Word and Number up to ENDHDR and maps the tuple type to grey
 * or colour with optional alpha. Whenever maxval is over 255, samples are two big-endian bytes.
 */
#include "platform/imaging/decoders/pnm.h"

#include <string>
#include <vector>

#include "platform/imaging/decoders/small_reader.h"

namespace quenmoor::imaging {
namespace {

using small::Reader;

bool IsSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space and comments (from '#' to the end of the line); false at the end of data.
bool SkipSpace(Reader& in) {
  std::uint8_t c;
  while (in.U8(c)) {
    if (c == '#') {
      // A comment runs to the next '\n' or '\r', which is consumed with it.
      while (in.U8(c) && c != '\n' && c != '\r') {
      }
    } else if (!IsSpace(c)) {
      // Steps back so the caller reads this character itself.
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
    // Checked per digit, so value stays at most max * 10 + 9 and cannot wrap for the limits used
    // here.
    if (value > max) return false;
    ++digits;
  }
  return digits > 0;
}

bool SniffPnm(std::span<const std::uint8_t> head) {
  // The third byte must be white space or '#', so "P6\n" passes and "P6x" does not.
  return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
         (IsSpace(head[2]) || head[2] == '#');
}

// One word of a PAM header line (at most `capacity` - 1 characters), after blanks; false at the
// end of the data or for a longer word.
bool Word(Reader& in, char* out, std::size_t capacity) {
  if (!SkipSpace(in)) return false;
  std::size_t n = 0;
  std::uint8_t c;
  while (in.U8(c)) {
    // The white space that ends a word is consumed; the ENDHDR check below relies on this.
    if (IsSpace(c)) break;
    // Leaves room for the terminator: a 64-byte buffer holds words of up to 63 characters.
    if (n + 1 >= capacity) return false;
    out[n++] = static_cast<char>(c);
  }
  out[n] = '\0';
  return n > 0;
}

// PAM (P7): a header of named fields up to ENDHDR, then raw tuples of DEPTH samples, 1 or 2 bytes
// each (big-endian) by MAXVAL. The tuple type names the samples; without one the depth decides.
DecodeResult DecodePam(Reader& in, RowSink& sink) {
  std::uint32_t width = 0, height = 0, depth = 0, maxval = 0;
  std::string type;
  char word[64];
  // Allows at most 64 named fields before ENDHDR; a repeated field overwrites the earlier value.
  for (int fields = 0;; ++fields) {
    if (fields > 64 || !Word(in, word, sizeof word)) return DecodeFail("PAM header is truncated");
    const std::string field = word;
    if (field == "ENDHDR") break;
    if (field == "WIDTH" || field == "HEIGHT" || field == "DEPTH" || field == "MAXVAL") {
      std::uint32_t value = 0;
      if (!Number(in, field == "MAXVAL" ? 65535 : field == "DEPTH" ? 16 : kMaxSide, value))
        return DecodeFail("PAM " + field + " is missing or out of range");
      (field == "WIDTH"    ? width
       : field == "HEIGHT" ? height
       : field == "DEPTH"  ? depth
                           : maxval) = value;
    } else if (field == "TUPLTYPE") {
      if (!Word(in, word, sizeof word)) return DecodeFail("PAM tuple type is missing");
      type = word;
    } else {
      return DecodeFail("PAM header field not known");
    }
  }
  // ENDHDR ends its line: one line end before the samples.
  std::uint8_t c = 0;
  // Word consumed the character after ENDHDR, so stepping back one byte rereads it; "ENDHDR \n"
  // fails, and so does ENDHDR at the end of the data, where the byte reread is 'R'.
  if (in.Tell() > 0 && in.Seek(in.Tell() - 1) && in.U8(c) && c != '\n') {
    return DecodeFail("PAM header does not end its line");
  }
  if (!SizeAcceptable(width, height) || depth == 0 || maxval == 0)
    return DecodeFail("PAM size, depth or maxval is missing");

  // Samples per tuple that hold grey or colour, and whether one more holds alpha.
  std::uint32_t colours = 0;
  bool alpha = false;
  if (type.empty()) {
    // Without a tuple type, depth 1 is grey, 2 grey and alpha, 3 RGB, 4 RGBA, and 5 or more RGB
    // with the rest ignored.
    colours = depth >= 3 ? 3 : 1;
    alpha = depth == 2 || depth == 4;
  } else if (type == "GRAYSCALE" || type == "BLACKANDWHITE") {
    colours = 1;
  } else if (type == "GRAYSCALE_ALPHA" || type == "BLACKANDWHITE_ALPHA") {
    colours = 1, alpha = true;
  } else if (type == "RGB") {
    colours = 3;
  } else if (type == "RGB_ALPHA") {
    colours = 3, alpha = true;
  } else {
    return DecodeFail("PAM tuple type not supported");
  }
  // Tuples may hold more samples than the type uses; the stride below is depth, so extra samples
  // are skipped.
  if (depth < colours + (alpha ? 1 : 0))
    return DecodeFail("PAM depth too small for its tuple type");

  const std::uint32_t sampleBytes = maxval > 255 ? 2 : 1;
  const std::uint64_t rowBytes = std::uint64_t{width} * depth * sampleBytes;
  if (!small::RowsFit(in.Size(), in.Tell(), rowBytes, height, rowBytes))
    return DecodeFail("PAM pixel data is truncated");
  if (!sink.Begin(width, height, width, height)) return DecodeFail("sink refused the picture");
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(rowBytes));
  std::vector<std::uint8_t> rgba(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!in.Bytes(raw.data(), raw.size())) return DecodeFail("PAM pixel data is truncated");
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* tuple = &raw[std::size_t{x} * depth * sampleBytes];
      // Scales sample i of the current tuple against maxval.
      const auto sample = [&](std::uint32_t i) {
        const std::uint8_t* p = tuple + std::size_t{i} * sampleBytes;
        return small::Scale8(sampleBytes == 2 ? static_cast<std::uint32_t>(p[0] << 8 | p[1]) : p[0],
                             maxval);
      };
      std::uint8_t* out = &rgba[std::size_t{x} * 4];
      if (colours == 1) {
        out[0] = out[1] = out[2] = sample(0);
      } else {
        out[0] = sample(0), out[1] = sample(1), out[2] = sample(2);
      }
      // Alpha is the sample after the colours: index 1 for grey, 3 for RGB.
      out[3] = alpha ? sample(colours) : 255;
    }
    sink.Row(y, rgba.data());
  }
  return DecodeOk();
}

DecodeResult DecodePnm(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  Reader in(source);
  std::uint8_t magic[2];
  if (!in.Bytes(magic, 2) || magic[0] != 'P' || magic[1] < '1' || magic[1] > '7')
    return DecodeFail("it is not a PNM file");
  if (magic[1] == '7') return DecodePam(in, sink);
  const int kind = magic[1] - '0';
  const bool plain = kind <= 3;
  // P5 gives kind 5, plain false and format 2; P1 and P4 are both format 1.
  const int format = plain ? kind : kind - 3;  // 1 bitmap, 2 grey, 3 colour
  // Bitmaps have no maxval field; 1 lets sample sizing fall to one byte.
  std::uint32_t width, height, maxval = 1;
  if (!Number(in, kMaxSide, width) || !Number(in, kMaxSide, height))
    return DecodeFail("the PNM header's size is missing or too large");
  if (format != 1 && (!Number(in, 65535, maxval) || maxval == 0))
    return DecodeFail("the PNM header's largest value is missing or not from 1 to 65535");
  if (!SizeAcceptable(width, height))
    return DecodeFail("the PNM header claims an empty or too large picture");
  // Exactly one white space character separates the header from raw samples.
  std::uint8_t separator;
  // Number stops at the first non-digit without consuming it, so that byte is the separator; a
  // comment there fails.
  if (!plain && (!in.U8(separator) || !IsSpace(separator)))
    return DecodeFail("the PNM header is damaged");

  const std::uint32_t channels = format == 3 ? 3 : 1;
  const std::uint32_t sampleBytes = maxval > 255 ? 2 : 1;
  // Raw bitmap rows pack eight pixels per byte, so width 10 takes 2 bytes.
  const std::uint64_t rowBytes =
      format == 1 ? (width + 7ull) / 8 : std::uint64_t{width} * channels * sampleBytes;
  // Raw rows must all be there; plain text takes at least one byte per sample.
  if (!small::RowsFit(in.Size(), in.Tell(), plain ? std::uint64_t{width} * channels : rowBytes,
                      height, plain ? std::uint64_t{width} * channels : rowBytes))
    return DecodeFail("the PNM data ends early");
  if (!sink.Begin(width, height, width, height))
    return DecodeFail("the picture could not be stored");

  // Plain formats read tokens straight from the reader and need no row buffer.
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
          // Plain bitmap pixels need no separators: "0110" is four pixels.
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
          // The limit 429496720 keeps value * 10 + 9 within 32 bits; plain samples may exceed
          // maxval.
          if (!Number(in, 0xFFFFFFFFu / 10 - 9, v[c]))
            return DecodeFail("the PNM data is damaged or ends early");
        } else {
          const std::uint8_t* p = &raw[(std::size_t{x} * channels + c) * sampleBytes];
          // Two-byte samples are big-endian, e.g. bytes 0x01 0x00 give 256.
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

Decoder PnmDecoder() {
  return {kTypePnm, "PNM", SniffPnm, DecodePnm};
}

}  // namespace quenmoor::imaging
