// Wireless bitmap (WBMP type 0) reader: one bit per pixel, 1 = white.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// WBMP has no signature; the sniff accepts only a well-formed type-0 header.
Decoder WbmpDecoder();

}  // namespace quenmoor::imaging
