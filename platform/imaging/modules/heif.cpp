// The entry of quenmoor-heif.so (decoder_module.h): HEIF pictures.
#include "platform/imaging/decoders/heif_decoder.h"
#include "platform/imaging/module_entry.h"

QUENMOOR_MODULE_EXPORT const quenmoor::imaging::ModuleTable* quenmoor_decoder_module() {
  using namespace quenmoor::imaging;
  return ModuleTableOf<HeifDecoder>();
}
