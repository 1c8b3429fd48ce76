// PNG through libpng (type 4): every colour type and depth, transparency and interlacing.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder PngDecoder();

}  // namespace quenmoor::imaging
