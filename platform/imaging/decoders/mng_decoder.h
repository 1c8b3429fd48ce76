// MNG and JNG through libmng (type 17): the first frame, at the canvas size the file declares.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder MngDecoder();

}  // namespace quenmoor::imaging
