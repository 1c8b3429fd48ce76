// Sun raster reader: depths 1, 8, 24 and 32; standard, byte-encoded (RLE) and RGB-ordered
// pictures; RGB colour maps.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder RasDecoder();  // sniffs the 0x59A66A95 magic number

}  // namespace quenmoor::imaging
