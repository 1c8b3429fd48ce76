/*
 * Runs a fuzz input through one decoder or through the whole image kit, and turns any broken
 * decoder contract into an abort, which the fuzzing engine records as a crash. DecodeOne puts a
 * BudgetSink in front of a ShrinkSink. The budget sink refuses oversized pictures at Begin and
 * checks the order of the sink calls, then DecodeOne checks that the decoder's result agrees with
 * what the sink received. LoadOne only checks that a successful kit load yields pixels.
 */
#include "tests/fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/shrink_sink.h"
#include "platform/imaging/ximage.h"

namespace quenmoor::imaging::fuzz {

namespace {

// Prints which decoder broke which rule before aborting, so a stored crash input comes with its
// cause.
[[noreturn]] void Broken(const char* what, const Decoder& decoder) {
  std::fprintf(stderr, "decoder %s: %s\n", decoder.name, what);
  std::abort();
}

// Refuses pictures past the budget; checks what the decoder delivers.
class BudgetSink final : public RowSink {
 public:
  explicit BudgetSink(const Decoder& decoder) : decoder_(decoder), inner_(64) {}
  bool Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t rowWidth,
             std::uint32_t rowCount) override {
    if (begun_) Broken("Begin called twice", decoder_);
    // The product is taken in 64 bits so that huge declared sizes cannot wrap. For example, 2048 x
    // 2048 equals the budget and is accepted, while 2049 x 2048 is refused and leaves begun_
    // false.
    if (std::uint64_t{rowWidth} * rowCount > kBudgetPixels) return false;
    begun_ = inner_.Begin(fullWidth, fullHeight, rowWidth, rowCount);
    rows_ = rowCount;
    return begun_;
  }
  void Row(std::uint32_t y, const std::uint8_t* rgba) override {
    if (!begun_) Broken("Row before an accepted Begin", decoder_);
    if (y >= rows_) Broken("Row past the last row", decoder_);
    inner_.Row(y, rgba);
  }
  void SetOrientation(std::uint8_t exifOrientation) override {
    // Orientation must be known before Begin, because the picture's layout is fixed from then on.
    if (begun_) Broken("orientation told after Begin", decoder_);
    inner_.SetOrientation(exifOrientation);
  }
  // True only when Begin was accepted and the inner sink completes, which is what a reported
  // success must imply.
  bool Finish() { return begun_ && inner_.Finish(); }

 private:
  const Decoder& decoder_;
  ShrinkSink inner_;
  bool begun_ = false;
  std::uint32_t rows_ = 0;
};

}  // namespace

void DecodeOne(const Decoder& decoder, const std::uint8_t* data, std::size_t size) {
  MemoryByteSource source({data, size});
  BudgetSink sink(decoder);
  DecodeOptions options;
  options.minLongSide = 64;
  const DecodeResult result = decoder.Decode(source, sink, options);
  // A success with no accepted Begin, or with an unfinished sink, means the decoder claimed a
  // picture it never delivered.
  if (result.ok && !sink.Finish()) Broken("success without a picture", decoder);
  if (!result.ok && result.reason.empty()) Broken("failure without a reason", decoder);
}

void LoadOne(std::uint32_t type, const std::uint8_t* data, std::size_t size) {
  CxImage image;
  // A load that reports success must leave a nonzero width and a non-empty store.
  if (image.LoadFromMemory({data, size}, type, kPreviewLongSide) &&
      (image.PixelWidth() == 0 || image.Store().Empty())) {
    std::fprintf(stderr, "kit: loaded an empty picture\n");
    std::abort();
  }
}

}  // namespace quenmoor::imaging::fuzz
