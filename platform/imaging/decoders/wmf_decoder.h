// Windows and enhanced metafiles (type 10). They are recognised, so that a metafile fails as a
// metafile, but not rendered: the only renderer in the distribution (libwmf 0.2.12, WMF only)
// is not safe on untrusted files, and there is none for EMF.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

Decoder WmfDecoder();

}  // namespace quenmoor::imaging
