// AVIF (type 21) through libavif: the primary picture, cropped by its clean aperture (clap), with
// its rotation (irot) and mirroring (imir) told to the sink as an EXIF orientation, so the rows
// come as stored and the sink turns them.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder AvifDecoder();

}  // namespace quenmoor::imaging
