// The signature checks of the decoders that live in loadable modules (decoder_module.h). The kit
// tries decoders by their content before it loads any, so these stay in the kit itself and need
// no codec library. Each answers from the first bytes of a file (up to 64), as Decoder::Sniff.
#pragma once

#include <cstdint>
#include <span>

namespace quenmoor::imaging {

bool SniffPng(std::span<const std::uint8_t> head);
bool SniffGif(std::span<const std::uint8_t> head);  // GIF87a and GIF89a
bool SniffTiff(std::span<const std::uint8_t> head);
bool SniffJp2(std::span<const std::uint8_t> head);  // the JP2 signature box
bool SniffJpc(std::span<const std::uint8_t> head);  // a code stream's SOC and SIZ markers
bool SniffMng(std::span<const std::uint8_t> head);  // MNG and JNG
// Only raw formats with a signature of their own: TIFF-based raws (NEF, CR2, DNG, ARW, ...) look
// like any TIFF and are left to the TIFF decoder unless the extension says raw.
bool SniffRaw(std::span<const std::uint8_t> head);
bool SniffHeif(std::span<const std::uint8_t> head);
bool SniffAvif(std::span<const std::uint8_t> head);
bool SniffWebp(std::span<const std::uint8_t> head);
bool SniffJxl(std::span<const std::uint8_t> head);  // a bare code stream or the container

}  // namespace quenmoor::imaging
