// The entry of quenmoor-raw.so (decoder_module.h): camera raw files.
#include "platform/imaging/decoders/raw_decoder.h"
#include "platform/imaging/module_entry.h"

QUENMOOR_MODULE_EXPORT const quenmoor::imaging::ModuleTable* quenmoor_decoder_module() {
  using namespace quenmoor::imaging;
  return ModuleTableOf<RawDecoder>();
}
