// Fuzz target: the DC reader for large progressive JPEGs, on its own (the JPEG decoder sends it
// only files above 64 MiB of coefficients, which no fuzz input reaches).
#include "platform/imaging/decoders/jpeg_dc.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quenmoor::imaging::Decoder decoder = quenmoor::imaging::JpegDcDecoder();
  quenmoor::imaging::fuzz::DecodeOne(decoder, data, size);
  return 0;
}
