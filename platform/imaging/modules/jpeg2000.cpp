// The entry of quenmoor-jpeg2000.so (decoder_module.h): JPEG 2000 files and code streams.
#include "platform/imaging/decoders/jpeg2000_decoder.h"
#include "platform/imaging/module_entry.h"

QUENMOOR_MODULE_EXPORT const quenmoor::imaging::ModuleTable* quenmoor_decoder_module() {
  using namespace quenmoor::imaging;
  return ModuleTableOf<Jp2Decoder, JpcDecoder>();
}
