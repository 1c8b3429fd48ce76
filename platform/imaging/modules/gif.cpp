// The entry of quenmoor-gif.so (decoder_module.h): GIF pictures.
#include "platform/imaging/decoders/gif_decoder.h"
#include "platform/imaging/module_entry.h"

QUENMOOR_MODULE_EXPORT const quenmoor::imaging::ModuleTable* quenmoor_decoder_module() {
  using namespace quenmoor::imaging;
  return ModuleTableOf<GifDecoder>();
}
