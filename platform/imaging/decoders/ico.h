// ICO and CUR reader: decodes the largest picture of the file (the deepest among equals).
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder IcoDecoder();  // sniffs the icon or cursor directory

}  // namespace quenmoor::imaging
