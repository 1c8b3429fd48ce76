// JPEG 2000 through OpenJPEG: JP2 files (type 11) and bare code streams (type 12).
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// Both decode by content: a ".j2k" file is usually a bare code stream and a ".jpc" may be a JP2
// file, so the extension only picks which sniff claims the file.
Decoder Jp2Decoder();  // sniffs the JP2 signature box
Decoder JpcDecoder();  // sniffs the SOC and SIZ markers

}  // namespace quenmoor::imaging
