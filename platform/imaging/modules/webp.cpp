// The entry of quenmoor-webp.so (decoder_module.h): WebP pictures.
#include "platform/imaging/decoders/webp_decoder.h"
#include "platform/imaging/module_entry.h"

QUENMOOR_MODULE_EXPORT const quenmoor::imaging::ModuleTable* quenmoor_decoder_module() {
  using namespace quenmoor::imaging;
  return ModuleTableOf<WebpDecoder>();
}
