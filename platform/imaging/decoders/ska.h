// SKA: no public description of this format could be found, so it is not decoded; the decoder
// claims no file by content and fails with its reason.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder SkaDecoder();

}  // namespace quenmoor::imaging
