// GIF through giflib (type 2): the first frame, with its transparency and interlacing.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder GifDecoder();

}  // namespace quenmoor::imaging
