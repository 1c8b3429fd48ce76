// The entry of quenmoor-jxl.so (decoder_module.h): JPEG XL pictures.
#include "platform/imaging/decoders/jxl_decoder.h"
#include "platform/imaging/module_entry.h"

QUENMOOR_MODULE_EXPORT const quenmoor::imaging::ModuleTable* quenmoor_decoder_module() {
  using namespace quenmoor::imaging;
  return ModuleTableOf<JpegXlDecoder>();
}
