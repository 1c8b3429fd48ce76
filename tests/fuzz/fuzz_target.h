// Shared body of the fuzz targets: decode the bytes with one decoder (or the whole kit) under a
// small budget, and stop the process when a decoder breaks its contract.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging::fuzz {

// Largest picture a fuzz run decodes: larger ones are refused at Begin, so that each input runs
// in milliseconds. The header parsing before Begin is still exercised.
inline constexpr std::uint64_t kBudgetPixels = 1u << 22;

// Decodes `data` with `decoder` into a shrinking sink; aborts when the decoder reports success
// without a picture or delivers a row outside the picture.
void DecodeOne(const Decoder& decoder, const std::uint8_t* data, std::size_t size);

// Loads `data` with the whole kit, as the preview loads a file of `type`.
void LoadOne(std::uint32_t type, const std::uint8_t* data, std::size_t size);

}  // namespace quenmoor::imaging::fuzz
