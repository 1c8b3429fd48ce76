// JPEG through libjpeg-turbo (type 3), decoded at a reduced size by DCT scaling where that keeps
// enough pixels. Large progressive files go to the reduced reader (jpeg_dc.h).
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder JpegDecoder();

}  // namespace quenmoor::imaging
