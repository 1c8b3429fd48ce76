// Fuzz target: the whole kit, the way a file named .jpg is loaded (its type first, then every
// decoder by content).
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quenmoor::imaging::fuzz::LoadOne(quenmoor::imaging::kTypeJpeg, data, size);
  return 0;
}
