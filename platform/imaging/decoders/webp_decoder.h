// WebP through libwebp (type 22): lossy, lossless and with alpha; an animation gives its first
// frame. Large pictures are decoded straight at the reduced size the preview needs.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder WebpDecoder();

}  // namespace quenmoor::imaging
