// Picture types by file name, and the file's size on disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// A file name extension the kit loads: lower case, without the dot; the desktop's MIME type for
// such files, or null where the desktop has none.
struct KnownExtension {
  const wchar_t* ext;
  ImageTypeId type;
  const char* mime;
  bool whole = false;  // matched only as the name's whole extension, not as its last three letters
};

// Every extension the kit loads, in the order the open-file dialog lists them.
std::span<const KnownExtension> KnownExtensions();

// The type named by the first three characters of `ext` (letter case ignored), kTypeUnknown when
// none matches or `ext` is null or shorter.
ImageTypeId TypeFromExtension(const wchar_t* ext);

// What the preview takes from a path: the type and the extension text shown as the Format.
struct PathType {
  ImageTypeId type = kTypeUnknown;
  std::wstring extension;
};

// The last three characters of `path` decide, as typed. Where they name no type and the file
// name's extension (after its last dot) is "jpeg", "tiff", "jfif", "heic", "heif", "hif", "avif",
// "webp" or "jxl" in any case, that extension decides instead (and is shown as typed).
PathType PathTypeOf(std::wstring_view path);

// The byte count of the file at `path` (64-bit, so files of 2 GiB and more measure right); 0 when
// it cannot be opened or measured.
std::int64_t FileByteCount(const wchar_t* path);

}  // namespace quenmoor::imaging
