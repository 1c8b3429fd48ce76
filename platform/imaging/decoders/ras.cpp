/*
 * Decodes Sun raster files. It reads eight big-endian header words, rejects unknown types, depths
 * and map kinds, and loads an optional planar RGB colour map into an Rgba table. It then checks
 * that enough bytes remain for the rows. Each row is read either directly or through RleStream,
 * expanded to RGBA by depth and map, and passed to the sink in order from the top.
 */
#include "platform/imaging/decoders/ras.h"

#include <vector>

#include "platform/imaging/decoders/small_reader.h"

namespace quenmoor::imaging {
namespace {

using small::Reader;
using small::Rgba;

constexpr std::uint32_t kMagic = 0x59A66A95;
enum Type : std::uint32_t { kOld = 0, kStandard = 1, kByteEncoded = 2, kFormatRgb = 3 };
enum MapType : std::uint32_t { kNoMap = 0, kEqualRgb = 1, kRawMap = 2 };

bool SniffRas(std::span<const std::uint8_t> head) {
  return head.size() >= 4 && head[0] == 0x59 && head[1] == 0xA6 && head[2] == 0x6A &&
         head[3] == 0x95;
}

// Byte-encoded data: 0x80 n v is n + 1 copies of v, 0x80 0 is one 0x80, anything else is itself.
class RleStream {
 public:
  // The reference to the Reader is held, so the Reader must outlive the stream. Run state persists
  // across Fill calls.
  explicit RleStream(Reader& in) : in_(in) {}
  // Fills exactly count bytes and returns false as soon as the input runs out. Example: bytes 0x80
  // 0x03 0x07 start a run of four 7s; Fill(out, 3) writes three of them and leaves left_ at 1 for
  // the next call.
  bool Fill(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
      if (left_ == 0) {
        std::uint8_t c;
        if (!in_.U8(c)) return false;
        if (c == 0x80) {
          std::uint8_t n;
          if (!in_.U8(n)) return false;
          if (n == 0) {
            value_ = 0x80;
            left_ = 1;
          } else {
            if (!in_.U8(value_)) return false;
            left_ = n + 1u;
          }
        } else {
          value_ = c;
          left_ = 1;
        }
      }
      // Copies the smaller of the run's remainder and the space left. A run is at most 256 bytes,
      // since n + 1 is at most 256.
      const std::size_t n = std::min<std::size_t>(left_, count - i);
      std::fill_n(out + i, n, value_);
      i += n;
      left_ -= static_cast<std::uint32_t>(n);
    }
    return true;
  }

 private:
  Reader& in_;
  std::uint32_t left_ = 0;  // a run may reach into the next row
  std::uint8_t value_ = 0;
};

DecodeResult DecodeRas(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  Reader in(source);
  std::uint32_t magic, width, height, depth, length, type, mapType, mapLength;
  if (!in.U32BE(magic) || !in.U32BE(width) || !in.U32BE(height) || !in.U32BE(depth) ||
      !in.U32BE(length) || !in.U32BE(type) || !in.U32BE(mapType) || !in.U32BE(mapLength))
    return DecodeFail("the Sun raster header ends early");
  (void)length;  // often zero in old files; the rows' size is computed instead
  if (magic != kMagic) return DecodeFail("it is not a Sun raster file");
  if (type != kOld && type != kStandard && type != kByteEncoded && type != kFormatRgb)
    return DecodeFail("this kind of Sun raster is not supported");
  if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
    return DecodeFail("the Sun raster's depth is not supported");
  if (mapType > kRawMap) return DecodeFail("the Sun raster colour map is damaged");
  if (!SizeAcceptable(width, height))
    return DecodeFail("the Sun raster header claims an empty or too large picture");

  std::vector<Rgba> map;
  // The planes are stored red first, then green, then blue. With mapLength 6, n is 2 and map[1]
  // takes planes[1], planes[3] and planes[5].
  if (mapType == kEqualRgb && mapLength > 0) {
    // Three planes (red, green, blue) of up to 256 entries.
    if (mapLength % 3 != 0 || mapLength > 3 * 256)
      return DecodeFail("the Sun raster colour map is damaged");
    std::vector<std::uint8_t> planes(mapLength);
    if (!in.Bytes(planes.data(), planes.size()))
      return DecodeFail("the Sun raster colour map ends early");
    const std::size_t n = mapLength / 3;
    map.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      map[i] = Rgba{planes[i], planes[n + i], planes[2 * n + i], 255};
  } else if (!in.Skip(mapLength)) {
    return DecodeFail("the Sun raster colour map ends early");
  }

  const std::uint64_t rowBytes = small::RowBytes(width, depth, 2);
  const bool rle = type == kByteEncoded;
  // Stored rows must all be there; three bytes of RLE make at most 256 bytes of rows.
  std::uint64_t total = 0;
  if (!rle && !small::RowsFit(in.Size(), in.Tell(), rowBytes, height, rowBytes))
    return DecodeFail("the Sun raster data ends early");
  // The multiplication must not overflow. Each three input bytes yield at most 256 output bytes,
  // so, for example, 2560 bytes of rows need at least 30 remaining bytes.
  if (rle && (!small::CheckedMul(rowBytes, height, total) || total / 256 * 3 > in.Remaining()))
    return DecodeFail("the Sun raster data ends early");
  // The full size and the delivered row size are the same, because no scaling happens here.
  if (!sink.Begin(width, height, width, height))
    return DecodeFail("the picture could not be stored");

  const bool rgbOrder = type == kFormatRgb;
  // Built for every type but only read from when rle is set, so no run state is ever mixed with
  // stored rows.
  RleStream stream(in);
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(rowBytes));
  std::vector<std::uint8_t> rgba(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (rle ? !stream.Fill(raw.data(), raw.size()) : !in.Bytes(raw.data(), raw.size()))
      return DecodeFail("the Sun raster data ends early");
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* out = &rgba[std::size_t{x} * 4];
      if (depth == 1) {
        // Without a map a set bit is black; with one it indexes the map.
        const std::uint32_t bit = small::PackedIndex(raw.data(), x, 1);
        // A 1-bit index can be 1, so the map is used only when it has at least two entries.
        if (map.size() >= 2)
          small::Put(out, map[bit]);
        else
          small::Put(out, bit ? 0 : 255, bit ? 0 : 255, bit ? 0 : 255);
      } else if (depth == 8) {
        const std::uint8_t v = raw[x];
        if (map.empty())
          small::Put(out, v, v, v);
        else
          small::Put(out, v < map.size() ? map[v] : Rgba{});  // past the map: black
      } else {
        // 32-bit pixels lead with a pad byte.
        const std::uint8_t* p = &raw[std::size_t{x} * (depth / 8) + (depth == 32 ? 1 : 0)];
        // kFormatRgb stores red first; the other types store blue first. At depth 32, pixel 2
        // starts at byte 9 (8 plus the pad byte).
        if (rgbOrder)
          small::Put(out, p[0], p[1], p[2]);
        else
          small::Put(out, p[2], p[1], p[0]);
      }
    }
    // The rgba buffer is reused, so the sink must copy the row before the next pass.
    sink.Row(y, rgba.data());
  }
  return DecodeOk();
}

}  // namespace

// Pairs the type id and name with the magic-number sniff and the decoder.
Decoder RasDecoder() {
  return {kTypeRas, "Sun raster", SniffRas, DecodeRas};
}

}  // namespace quenmoor::imaging
