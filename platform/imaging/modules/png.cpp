// The entry of quenmoor-png.so (decoder_module.h): PNG pictures.
#include "platform/imaging/decoders/png_decoder.h"
#include "platform/imaging/module_entry.h"

QUENMOOR_MODULE_EXPORT const quenmoor::imaging::ModuleTable* quenmoor_decoder_module() {
  using namespace quenmoor::imaging;
  return ModuleTableOf<PngDecoder>();
}
