// The small-format decoders under test, by the folder their fixtures live in.
#pragma once

#include <map>
#include <string>

#include "platform/imaging/decoder.h"
#include "platform/imaging/decoders/bmp.h"
#include "platform/imaging/decoders/ico.h"
#include "platform/imaging/decoders/pcx.h"
#include "platform/imaging/decoders/pgx.h"
#include "platform/imaging/decoders/pnm.h"
#include "platform/imaging/decoders/ras.h"
#include "platform/imaging/decoders/tga.h"
#include "platform/imaging/decoders/wbmp.h"

namespace quenmoor::imaging::test {

// Built once, on the first call, as a function-local static, so every caller shares one map. Tests
// look a decoder up with at() on the folder from FolderOf, and at() throws std::out_of_range for a
// folder not listed here.
inline const std::map<std::string, Decoder>& SmallDecoders() {
  static const std::map<std::string, Decoder> kAll = {
      {"bmp", BmpDecoder()}, {"ico", IcoDecoder()}, {"pcx", PcxDecoder()}, {"pgx", PgxDecoder()},
      {"pnm", PnmDecoder()}, {"ras", RasDecoder()}, {"tga", TgaDecoder()}, {"wbmp", WbmpDecoder()},
  };
  // This returns a reference to the static, so callers may keep it for the life of the program
  // without copying the decoders.
  return kAll;
}

}  // namespace quenmoor::imaging::test
