// Fuzz target: the JPEG 2000 (files and code streams: content decides) decoder alone.
#include "platform/imaging/decoders/jpeg2000_decoder.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quenmoor::imaging::Decoder decoder = quenmoor::imaging::Jp2Decoder();
  quenmoor::imaging::fuzz::DecodeOne(decoder, data, size);
  return 0;
}
