// The entry of quenmoor-avif.so (decoder_module.h): AVIF pictures.
#include "platform/imaging/decoders/avif_decoder.h"
#include "platform/imaging/module_entry.h"

QUENMOOR_MODULE_EXPORT const quenmoor::imaging::ModuleTable* quenmoor_decoder_module() {
  using namespace quenmoor::imaging;
  return ModuleTableOf<AvifDecoder>();
}
