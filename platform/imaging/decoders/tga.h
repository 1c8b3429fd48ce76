// Truevision TGA reader: colour-mapped, true-colour and grey pictures, uncompressed and RLE.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// TGA has no signature; the sniff accepts only headers whose every field is consistent.
Decoder TgaDecoder();

}  // namespace quenmoor::imaging
