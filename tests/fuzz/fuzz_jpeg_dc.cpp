// Fuzz target: the reduced reader for large progressive JPEGs, at 1/8 and at 1/4, and for large
// sequential ones at 1/8, on its own (the JPEG decoder sends it only files above 64 MiB of
// coefficients, or sequential files above 4 megapixels, which no fuzz input reaches).
#include "platform/imaging/decoders/jpeg_dc.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quenmoor::imaging;
  static const Decoder eighth = JpegReducedDecoder(8);
  static const Decoder quarter = JpegReducedDecoder(4);
  static const Decoder sequential = {
      kTypeJpeg, "jpeg sequential", eighth.Sniff,
      [](ByteSource& source, RowSink& sink, const DecodeOptions& options) {
        return DecodeJpegSequentialDc(source, sink, options.control);
      }};
  fuzz::DecodeOne(eighth, data, size);
  fuzz::DecodeOne(quarter, data, size);
  fuzz::DecodeOne(sequential, data, size);
  return 0;
}
