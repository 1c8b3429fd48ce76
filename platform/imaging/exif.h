// The EXIF orientation and resolution tags, read from the TIFF-structured block that JPEG (APP1),
// PNG (eXIf), WebP (EXIF) and HEIF carry. Bounds-checked; any damage reads as "not stated".
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// 1 to 8 as EXIF defines them (1: as stored; 6: turn 90 degrees clockwise to show; 5 to 8 swap
// width and height); 1 when the block has no valid orientation. The block may start with the
// "Exif\0\0" header of JPEG's APP1 segment.
std::uint8_t ExifOrientation(std::span<const std::uint8_t> block);

// XResolution and YResolution in dots per inch (ResolutionUnit 2, inches, the default; 3,
// centimetres, is converted); nullopt when either is missing, zero or damaged, or the unit is
// another (1 says the values are only an aspect ratio).
struct Resolution {
  double xDpi = 0.0;
  double yDpi = 0.0;
};
std::optional<Resolution> ExifResolution(std::span<const std::uint8_t> block);

// Tells the sink the block's resolution, when it states one.
void TellExifResolution(std::span<const std::uint8_t> block, RowSink& sink);

// Whether the block says the picture is in Adobe RGB without a profile, as cameras set to Adobe
// RGB write it (the DCF rule): colour space "uncalibrated" (or 2, which some write) and the
// interoperability index "R03".
bool ExifAdobeRgb(std::span<const std::uint8_t> block);

}  // namespace quenmoor::imaging
