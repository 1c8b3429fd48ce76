// Camera raw files through LibRaw (type 19). The full size is the processed picture's, as a
// user sees it (turned as the camera says); the pixels come from the embedded preview when it
// is large enough, else straight from the sensor mosaic (2 x 2 or 3 x 3 cells to a pixel) for
// Bayer and X-Trans sensors, else from LibRaw's half-size or full processing. The mosaic of an
// uncompressed or lossless-JPEG DNG is read from the file a row at a time (dng_raw.h); other
// files' raw data is unpacked whole by LibRaw first.
#pragma once

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// Runs LibRaw in a child process (see child_decode.h).
Decoder RawDecoder();
// The same in this process: for fuzzing, where a crash must be seen.
Decoder RawDecoderInProcess();

// The same, always through LibRaw's unpacked raw data: for tests that compare it with the
// streamed reading of DNG files.
Decoder RawDecoderUnpackedInProcess();

// Where the pixels of this thread's last raw decode came from (for tests and benchmarks).
enum class RawSource { kNone, kPreview, kMosaic, kLibRaw };
RawSource LastRawSource();
// Whether that mosaic was read from the file as it went (DNG) rather than unpacked whole.
bool LastRawStreamed();

}  // namespace quenmoor::imaging
