// The small-format decoders under test, by the folder their fixtures live in.
#pragma once

#include <map>
#include <string>

#include "platform/imaging/decoder.h"
#include "platform/imaging/decoders/bmp.h"

namespace quenmoor::imaging::test {

inline const std::map<std::string, const Decoder*>& SmallDecoders() {
  static const std::map<std::string, const Decoder*> kAll = {
      {"bmp", &kBmpDecoder},
  };
  return kAll;
}

}  // namespace quenmoor::imaging::test
