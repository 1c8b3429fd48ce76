// Camera raw files through LibRaw (type 19). The full size is the processed picture's, as a
// user sees it (turned as the camera says); the pixels come from the embedded preview when it
// is large enough, else straight from the sensor mosaic (2 x 2 or 3 x 3 cells to a pixel) for
// Bayer and X-Trans sensors, else from LibRaw's half-size or full processing. The mosaic of an
// uncompressed or lossless-JPEG DNG is read from the file a row at a time (dng_raw.h); other
// files' raw data is unpacked whole by LibRaw first.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// LibRaw crashes on some hostile files inside its own parser; like every decoder, it runs in a
// confined decoder process when a file is loaded (confined.h).
Decoder RawDecoder();

// The same, always through LibRaw's unpacked raw data: for tests that compare it with the
// streamed reading of DNG files.
Decoder RawDecoderUnpacked();

// Where the pixels came from is told in the result's route.

}  // namespace quenmoor::imaging
