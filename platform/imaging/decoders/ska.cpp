/*
 * Registers a decoder for type SKA that never claims a file by its content and fails every decode
 * with a stated reason.
 */
#include "platform/imaging/decoders/ska.h"

namespace quenmoor::imaging {
namespace {

bool SniffSka(std::span<const std::uint8_t>) {
  return false;
}

DecodeResult DecodeSka(ByteSource&, RowSink&, const DecodeOptions&) {
  return DecodeFail("SKA pictures are not supported: the format has no public description");
}

}  // namespace

Decoder SkaDecoder() {
  return {kTypeSka, "SKA", SniffSka, DecodeSka};
}

}  // namespace quenmoor::imaging
