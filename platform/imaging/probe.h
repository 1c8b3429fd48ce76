// The size of a picture from its header alone: the decoders run until they announce the picture
// and stop there, before any pixel is decoded.
#pragma once

#include <cstdint>
#include <string>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

struct ProbeResult {
  bool ok = false;
  // The size as the picture is shown: turned when its orientation asks for a quarter turn.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t orientation = 1;  // EXIF orientation, 1 when the file tells none
  // The resolution the file states for printing, as shown (CxImage::XDpi); 0 when none.
  double xDpi = 0.0;
  double yDpi = 0.0;
  std::uint32_t type = kTypeUnknown;  // the decoder that announced the picture
  std::string colourProfile;          // as CxImage::ColourProfile names it
  std::uint8_t bitDepth = 8;          // bits per sample as stored
  std::string reason;                 // why no decoder announced one; empty on success
};

// Tries the decoders in the order a full load does (`type` first, then by content), in this
// process. The first one that announces a picture answers.
ProbeResult ProbeSource(ByteSource& source, std::uint32_t type);
// The same for the file at `path` (its name's bytes), read in a confined decoder process
// (confined.h); fails when the file cannot be opened.
ProbeResult ProbeFile(const std::string& path, std::uint32_t type);

}  // namespace quenmoor::imaging
