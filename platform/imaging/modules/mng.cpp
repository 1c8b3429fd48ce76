// The entry of quenmoor-mng.so (decoder_module.h): MNG and JNG pictures.
#include "platform/imaging/decoders/mng_decoder.h"
#include "platform/imaging/module_entry.h"

QUENMOOR_MODULE_EXPORT const quenmoor::imaging::ModuleTable* quenmoor_decoder_module() {
  using namespace quenmoor::imaging;
  return ModuleTableOf<MngDecoder>();
}
