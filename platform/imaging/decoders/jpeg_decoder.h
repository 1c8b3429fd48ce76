// JPEG through libjpeg-turbo (type 3), decoded at a reduced size by DCT scaling where that keeps
// enough pixels. Large progressive files go to the reduced reader (jpeg_dc.h).
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder JpegDecoder();

// The scale (8 or 4) at which this thread's last JPEG decode went to the reduced reader, 0 when
// libjpeg read it (for tests and benchmarks).
unsigned LastJpegReducedScale();

}  // namespace quenmoor::imaging
