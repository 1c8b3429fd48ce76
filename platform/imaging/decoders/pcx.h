// ZSoft PCX reader: 1, 2, 4 and 8 bits in one to four planes, RLE or stored.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// PCX's signature is one byte; the sniff also checks every header field it depends on.
Decoder PcxDecoder();

}  // namespace quenmoor::imaging
