// What a picture's colour information means, and the conversion of a finished store to sRGB or
// to the display's profile.
//
// Everything here but ConvertToDisplay reads bytes only: naming a profile or checking it maps no
// colour library, so a process that never shows a converted picture (quenmoor-info, the probe)
// never loads lcms2. ConvertToDisplay loads the colour module (quenmoor-colour.so, which links
// lcms2) on first use, as the decoder modules are loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/imaging/decoder.h"
#include "platform/imaging/pixel_store.h"

namespace quenmoor::imaging {

// Largest embedded profile the kit reads. Real ones are a few KiB (matrix profiles) to a few MiB
// (printers' CMYK tables); a JPEG can carry at most about 16 MiB in its APP2 segments.
inline constexpr std::size_t kMaxProfileBytes = 8u << 20;
// Most samples one lookup table of a profile may hold: a CMYK table with a 33-point grid, the
// finest real printer profiles use, holds 3.6 million; lcms2 keeps two bytes (or four) per sample.
inline constexpr std::uint64_t kMaxTableSamples = 1ull << 23;

// Checks an ICC profile that came from a file before a colour library sees it: its size, header,
// tag table (count and every tag inside the profile) and the sizes its tags claim (curves, lookup
// tables and their grids), so that no claim makes the library allocate more than the profile
// itself could fill. Empty when the profile may be used, else why not.
std::string CheckIccProfile(std::span<const std::uint8_t> icc);

// The profile's description tag ("Display P3", "Adobe RGB (1998)"), as UTF-8 without control
// characters; empty when the profile has none that can be read.
std::string IccDescription(std::span<const std::uint8_t> icc);

// The name shown for the colour a file states: the profile's description, a name for a
// description without a profile ("BT.2100 PQ", "Display P3", "gamma 2.2"), "sRGB" when the file
// states nothing. A profile that fails its check is named as shown: sRGB.
std::string ColourName(const ColourInfo& colour);

// Whether the stored values must be converted to show the picture as it means them in sRGB.
bool NeedsConversion(const ColourInfo& colour);

// Converts `store` (premultiplied ARGB32, as ShrinkSink finishes it) in place from the colour the
// file states to `display`'s profile (checked by SetDisplayProfile), or to sRGB when `display`
// is empty. Nothing is done when they are the same. False, with `why` set, when the file's colour
// cannot be used (a profile lcms2 refuses, code points it cannot describe, the colour module
// missing): the picture then shows as sRGB would on that display. A display profile lcms2
// refuses means sRGB.
bool ConvertToDisplay(const ColourInfo& colour, std::span<const std::uint8_t> display,
                      PixelStore& store, std::string* why = nullptr);
inline bool ConvertToSrgb(const ColourInfo& colour, PixelStore& store, std::string* why = nullptr) {
  return ConvertToDisplay(colour, {}, store, why);
}

// The profile of the screen previews are shown on, as the desktop states it (the host reads it at
// start). It is checked as a file's profile is; one that fails, that is not an RGB display's, or
// that is sRGB's itself leaves the display at sRGB. Empty when it was taken or `icc` is empty,
// else why it was not. Safe from any thread; loads already finished keep their colours.
std::string SetDisplayProfile(std::vector<std::uint8_t> icc);
// The profile set, null for sRGB.
std::shared_ptr<const std::vector<std::uint8_t>> DisplayProfile();

// An ICC profile of Adobe RGB (1998), for files that state it without one (EXIF's DCF rule).
std::vector<std::uint8_t> AdobeRgbProfile();

// What the colour module hands the kit (first member as in every module: the interface's build).
struct ColourTable {
  const char* interface;
  bool (*Convert)(const ColourInfo& colour, std::span<const std::uint8_t> display,
                  std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                  std::string& why);
};
inline constexpr char kColourModuleEntry[] = "quenmoor_colour_module";

}  // namespace quenmoor::imaging
