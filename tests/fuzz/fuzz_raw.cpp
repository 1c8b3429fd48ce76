// Fuzz target: the camera raw decoder alone.
#include "platform/imaging/decoders/raw_decoder.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quenmoor::imaging::Decoder decoder = quenmoor::imaging::RawDecoder();
  quenmoor::imaging::fuzz::DecodeOne(decoder, data, size);
  return 0;
}
