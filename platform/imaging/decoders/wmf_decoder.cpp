#include "platform/imaging/decoders/wmf_decoder.h"

#include <cstring>

namespace quenmoor::imaging {
namespace {

bool At(std::span<const std::uint8_t> head, std::size_t offset, const void* magic,
        std::size_t length) {
  return head.size() >= offset + length && std::memcmp(head.data() + offset, magic, length) == 0;
}

bool Sniff(std::span<const std::uint8_t> head) {
  static constexpr std::uint8_t kPlaceable[] = {0xD7, 0xCD, 0xC6, 0x9A};
  // A metafile without the placeable header starts with its own: type (1 memory, 2 disk),
  // header size 9 words, version 0x0100 or 0x0300.
  static constexpr std::uint8_t kMemory1[] = {1, 0, 9, 0, 0, 1};
  static constexpr std::uint8_t kMemory3[] = {1, 0, 9, 0, 0, 3};
  static constexpr std::uint8_t kDisk1[] = {2, 0, 9, 0, 0, 1};
  static constexpr std::uint8_t kDisk3[] = {2, 0, 9, 0, 0, 3};
  // EMF: the header record (type 1) with " EMF" at byte 40.
  static constexpr std::uint8_t kEmfRecord[] = {1, 0, 0, 0};
  static constexpr char kEmf[] = " EMF";
  return At(head, 0, kPlaceable, 4) || At(head, 0, kMemory1, 6) || At(head, 0, kMemory3, 6) ||
         At(head, 0, kDisk1, 6) || At(head, 0, kDisk3, 6) ||
         (At(head, 0, kEmfRecord, 4) && At(head, 40, kEmf, 4));
}

DecodeResult Decode(ByteSource& source, RowSink&, const DecodeOptions&) {
  std::uint8_t head[64] = {};
  std::size_t got = source.Seek(0) ? source.Read(head, sizeof head) : 0;
  if (!Sniff(std::span<const std::uint8_t>(head, got)))
    return DecodeFail("it is not a WMF or EMF metafile");
  return DecodeFail("metafiles (WMF, EMF) are not drawn: no safe way to draw them is available");
}

}  // namespace

Decoder WmfDecoder() {
  return {kTypeWmf, "WMF/EMF", Sniff, Decode};
}

}  // namespace quenmoor::imaging
