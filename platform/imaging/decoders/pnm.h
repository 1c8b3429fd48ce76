// Netpbm reader: P1-P6 (bitmap, grey and colour, plain text and raw), maxval up to 65535.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder PnmDecoder();  // sniffs "P1".."P7" (P7: PAM)

}  // namespace quenmoor::imaging
