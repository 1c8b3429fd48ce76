// JPEG XL through libjxl (type 23): the first frame, turned upright by the library. For the
// preview the pixels are averaged down while libjxl hands them over, so no full-size copy is kept.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder JpegXlDecoder();

}  // namespace quenmoor::imaging
