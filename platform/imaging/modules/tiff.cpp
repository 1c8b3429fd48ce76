// The entry of quenmoor-tiff.so (decoder_module.h): TIFF pictures.
#include "platform/imaging/decoders/tiff_decoder.h"
#include "platform/imaging/module_entry.h"

QUENMOOR_MODULE_EXPORT const quenmoor::imaging::ModuleTable* quenmoor_decoder_module() {
  using namespace quenmoor::imaging;
  return ModuleTableOf<TiffDecoder>();
}
