// Camera raw files through LibRaw (type 19). The full size is the processed picture's, as a
// user sees it (turned as the camera says); the pixels come from the embedded preview when it
// is large enough, else from a half-size or full decode.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder RawDecoder();

}  // namespace quenmoor::imaging
