// Fuzz target: the reduced reader for large progressive JPEGs, at 1/8 and at 1/4, on its own (the
// JPEG decoder sends it only files above 64 MiB of coefficients, which no fuzz input reaches).
#include "platform/imaging/decoders/jpeg_dc.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quenmoor::imaging::Decoder eighth = quenmoor::imaging::JpegReducedDecoder(8);
  static const quenmoor::imaging::Decoder quarter = quenmoor::imaging::JpegReducedDecoder(4);
  quenmoor::imaging::fuzz::DecodeOne(eighth, data, size);
  quenmoor::imaging::fuzz::DecodeOne(quarter, data, size);
  return 0;
}
