// PGX reader: the one-component test format of JPEG 2000 ("PG ML +8 w h"), signed or unsigned
// samples of 1 to 16 bits, either byte order.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder PgxDecoder();  // sniffs "PG ML" / "PG LM"

}  // namespace quenmoor::imaging
