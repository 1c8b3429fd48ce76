// The decoders that live in loadable modules (decoder_module.h), as the kit knows them before it
// loads any: their signature checks, which need no codec library, and each decoder's module, type,
// name and check, written once here for the kit's registry and for the family's own source. Each
// check answers from the first bytes of a file (up to 64), as Decoder::Sniff.
#pragma once

#include <cstdint>
#include <span>

#include "platform/imaging/decoder_module.h"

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

inline constexpr ModuleDecoder kPngModule{"png", kTypePng, "png", SniffPng};
inline constexpr ModuleDecoder kGifModule{"gif", kTypeGif, "gif", SniffGif};
inline constexpr ModuleDecoder kTiffModule{"tiff", kTypeTiff, "tiff", SniffTiff};
inline constexpr ModuleDecoder kJp2Module{"jpeg2000", kTypeJp2, "JPEG 2000 file", SniffJp2};
inline constexpr ModuleDecoder kJpcModule{"jpeg2000", kTypeJpc, "JPEG 2000 code stream", SniffJpc};
inline constexpr ModuleDecoder kMngModule{"mng", kTypeMng, "MNG/JNG", SniffMng};
inline constexpr ModuleDecoder kRawModule{"raw", kTypeRaw, "camera raw", SniffRaw};
inline constexpr ModuleDecoder kHeifModule{"heif", kTypeHeif, "heif", SniffHeif};
inline constexpr ModuleDecoder kAvifModule{"avif", kTypeAvif, "avif", SniffAvif};
inline constexpr ModuleDecoder kWebpModule{"webp", kTypeWebp, "webp", SniffWebp};
inline constexpr ModuleDecoder kJxlModule{"jxl", kTypeJxl, "jxl", SniffJxl};

inline constexpr const ModuleDecoder* kModuleDecoders[] = {
    &kPngModule, &kGifModule,  &kTiffModule, &kJp2Module,  &kJpcModule, &kMngModule,
    &kRawModule, &kHeifModule, &kAvifModule, &kWebpModule, &kJxlModule};

// The family module of the decoder of `type`; null for the kit's own decoders.
inline const char* ModuleFamilyOf(std::uint32_t type) {
  for (const ModuleDecoder* d : kModuleDecoders) {
    if (d->type == type) return d->family;
  }
  return nullptr;
}

}  // namespace quenmoor::imaging
