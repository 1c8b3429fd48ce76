// JPEG XL through libjxl (type 23): the first frame, as stored (the sink turns it). For the
// preview the pixels are averaged down while libjxl hands them over, so no full-size copy is kept.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder JpegXlDecoder();

}  // namespace quenmoor::imaging
