// HEIF (HEIC, type 20) through libheif: the primary picture, with the rotation, mirroring and
// cropping the file asks for applied by the library, so the rows come as the picture is shown.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder HeifDecoder();

}  // namespace quenmoor::imaging
