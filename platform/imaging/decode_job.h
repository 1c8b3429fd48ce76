// One load as the kit runs it, wherever it runs: the decoders to try in turn, and what the load
// answers. A file's load runs these steps in decoder processes (confined.h), handing the trial
// on to another process when the next decoder lives in a family module that the current one has
// not loaded; a load from memory runs them all in the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/imaging/decoder.h"
#include "platform/imaging/pixel_store.h"

namespace quenmoor::imaging {

struct LoadControl;

// What a load asks for.
struct DecodeJob {
  std::uint32_t type = kTypeUnknown;  // the type the file's name asks for
  // The store keeps at least this many pixels on its long side; 0 keeps every pixel.
  std::uint32_t minLongSide = 0;
  bool keepPixels = true;
  // The size from the header alone: each decoder stops before its pixels (probe.h).
  bool headerOnly = false;
};

// What a load answers. One more field is one line here and one in each of the channel's
// PutAnswer and GetAnswer (decode_channel.cpp).
struct DecodeAnswer {
  bool ok = false;
  std::string reason;                 // why it failed; empty on success
  std::uint32_t type = kTypeUnknown;  // the decoder that accepted the picture
  // The full size as displayed (orientations 5 to 8 swap the stored sides).
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t orientation = 0;  // the EXIF orientation applied, 1 to 8
  // The resolution the file states for printing, as displayed; 0 when it states none.
  double xDpi = 0;
  double yDpi = 0;
  // The colour the file states, by name (ColourName), and its bits per sample as stored.
  std::string colourProfile;
  std::uint8_t bitDepth = 0;
  // What the kit needs to turn the store to sRGB; left empty when no conversion is needed.
  ColourInfo colour;
  PixelStore store;  // the reduced store; empty for a header
  DecodeRoute route;
};

// The decoders a load tries, in order, and how far it got.
struct Trial {
  std::vector<const Decoder*> order;
  std::size_t next = 0;  // the decoder to try next
  bool failed = false;   // some decoder failed; `firstReason` says why the first did
  std::string firstReason;
};

// The order for a file of the asked `type`, from its first bytes (DecodersToTry).
Trial StartTrial(ByteSource& source, std::uint32_t type);

// Tries the trial's decoders from `next` on until one accepts the picture, a stop is asked, or
// the next one cannot run here (`runsHere` says no; null runs every decoder here). True when the
// load ended and `answer` says how; false when `trial.next` is a decoder for another process.
bool RunTrial(ByteSource& source, const DecodeJob& job, LoadControl* control, Trial& trial,
              DecodeAnswer& answer, const std::function<bool(const Decoder&)>& runsHere = nullptr);

// The whole load in this process.
DecodeAnswer DecodeHere(ByteSource& source, const DecodeJob& job, LoadControl* control = nullptr);

}  // namespace quenmoor::imaging
