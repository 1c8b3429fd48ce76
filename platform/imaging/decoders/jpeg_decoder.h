// JPEG through libjpeg-turbo (type 3), decoded at a reduced size by DCT scaling where that keeps
// enough pixels. Large progressive files that 1/8 scale serves go to the DC reader (jpeg_dc.h).
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder JpegDecoder();

// Whether this thread's last JPEG decode went to the DC reader (for tests and benchmarks).
bool LastJpegReadDcOnly();

}  // namespace quenmoor::imaging
