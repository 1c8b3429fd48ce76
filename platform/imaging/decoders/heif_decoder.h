// HEIF (HEIC, type 20): the primary picture as coded, its rotation and mirroring told to the sink
// and its crop applied. Grids of HEVC tiles as phones write them are decoded with libde265 a row
// of tiles at a time; everything else through libheif.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder HeifDecoder();

}  // namespace quenmoor::imaging
