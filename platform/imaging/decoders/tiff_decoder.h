// TIFF through libtiff (type 6), read strip by strip or tile by tile so that memory stays bounded.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder TiffDecoder();

}  // namespace quenmoor::imaging
