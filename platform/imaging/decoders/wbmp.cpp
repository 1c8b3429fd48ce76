#include "platform/imaging/decoders/wbmp.h"

#include <vector>

#include "platform/imaging/decoders/small_reader.h"

namespace quenmoor::imaging {
namespace {

// A multi-byte integer: seven bits per byte, most significant first, the top bit set on every
// byte but the last. Refuses values past 32 bits and needless leading zero groups, which no
// writer produces and which would let the sniff accept almost anything.
template <typename NextByte>
bool MultiByte(NextByte next, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 5; ++i) {
    std::uint8_t b;
    if (!next(b)) return false;
    if (i == 0 && b == 0x80) return false;
    if (value > (0xFFFFFFFFu >> 7)) return false;
    value = (value << 7) | (b & 0x7Fu);
    if (!(b & 0x80)) return true;
  }
  return false;
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Reads the header through `next`; says why it cannot be decoded, or null when it can.
template <typename NextByte>
const char* ParseHeader(NextByte next, Header& h) {
  std::uint32_t type;
  std::uint8_t fixed;
  if (!MultiByte(next, type)) return "the WBMP header is damaged or ends early";
  if (type != 0) return "this kind of WBMP is not supported";
  if (!next(fixed)) return "the WBMP header ends early";
  if (fixed != 0) return "WBMP extension headers are not supported";
  if (!MultiByte(next, h.width) || !MultiByte(next, h.height))
    return "the WBMP header is damaged or ends early";
  if (!SizeAcceptable(h.width, h.height))
    return "the WBMP header claims an empty or too large picture";
  return nullptr;
}

bool SniffWbmp(std::span<const std::uint8_t> head) {
  std::size_t at = 0;
  auto next = [&](std::uint8_t& b) {
    if (at >= head.size()) return false;
    b = head[at++];
    return true;
  };
  Header h;
  if (ParseHeader(next, h)) return false;
  // A short head is the whole file, which must then be exactly header and rows.
  const std::uint64_t need = at + (h.width + 7ull) / 8 * h.height;
  return head.size() >= 64 ? need >= 64 : need == head.size();
}

DecodeResult DecodeWbmp(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  small::Reader in(source);
  Header h;
  if (const char* problem = ParseHeader([&](std::uint8_t& b) { return in.U8(b); }, h))
    return DecodeFail(problem);
  const std::uint64_t rowBytes = (h.width + 7ull) / 8;
  if (!small::RowsFit(in.Size(), in.Tell(), rowBytes, h.height, rowBytes))
    return DecodeFail("the WBMP data ends early");
  if (!sink.Begin(h.width, h.height, h.width, h.height))
    return DecodeFail("the picture could not be stored");
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(rowBytes));
  std::vector<std::uint8_t> rgba(std::size_t{h.width} * 4);
  for (std::uint32_t y = 0; y < h.height; ++y) {
    if (!in.Bytes(bits.data(), bits.size())) return DecodeFail("the WBMP data ends early");
    for (std::uint32_t x = 0; x < h.width; ++x) {
      const std::uint8_t v = small::PackedIndex(bits.data(), x, 1) ? 255 : 0;
      small::Put(&rgba[std::size_t{x} * 4], v, v, v);
    }
    sink.Row(y, rgba.data());
  }
  return DecodeOk();
}

}  // namespace

Decoder WbmpDecoder() {
  return {kTypeWbmp, "WBMP", SniffWbmp, DecodeWbmp};
}

}  // namespace quenmoor::imaging
