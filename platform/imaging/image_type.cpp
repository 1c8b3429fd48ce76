/*
 * Maps file names to picture types through one table of extensions, and measures a file's byte
 * count. PathTypeOf first passes the last three characters of the path to TypeFromExtension, which
 * compares them only with the table's entries not marked whole. Only when that finds nothing does
 * PathTypeOf take the text after the name's last dot and compare it with the whole entries. Both
 * comparisons ignore ASCII letter case through SameLetters. KnownExtensions hands out this same
 * table, so an entry added here also appears wherever that list is shown, in table order.
 */
#include "platform/imaging/image_type.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/text/wide_text.h"

namespace quenmoor::imaging {

namespace {

// Entries marked whole are matched only as a file name's whole extension (after its last dot);
// the others against the last three characters of a path.
constexpr KnownExtension kExtensions[] = {
    {L"bmp", kTypeBmp, "image/bmp"},
    {L"gif", kTypeGif, "image/gif"},
    {L"jpg", kTypeJpeg, "image/jpeg"},
    {L"jpe", kTypeJpeg, "image/jpeg"},
    {L"jfi", kTypeJpeg, "image/jpeg"},
    {L"png", kTypePng, "image/png"},
    {L"ico", kTypeIco, "image/vnd.microsoft.icon"},
    {L"cur", kTypeIco, "image/x-win-bitmap"},
    {L"tif", kTypeTiff, "image/tiff"},
    {L"tga", kTypeTga, "image/x-tga"},
    {L"pcx", kTypePcx, "image/vnd.zbrush.pcx"},
    {L"wbm", kTypeWbmp, nullptr},
    {L"wmf", kTypeWmf, "image/wmf"},
    {L"emf", kTypeWmf, "image/emf"},
    {L"jp2", kTypeJp2, "image/jp2"},
    {L"j2k", kTypeJp2, "image/x-jp2-codestream"},
    {L"jpc", kTypeJpc, "image/x-jp2-codestream"},
    {L"j2c", kTypeJpc, "image/x-jp2-codestream"},
    {L"pgx", kTypePgx, nullptr},
    {L"pnm", kTypePnm, "image/x-portable-anymap"},
    {L"pgm", kTypePnm, "image/x-portable-graymap"},
    {L"ppm", kTypePnm, "image/x-portable-pixmap"},
    {L"pam", kTypePnm, "image/x-portable-arbitrarymap"},
    {L"ras", kTypeRas, "image/x-cmu-raster"},
    {L"mng", kTypeMng, "video/x-mng"},
    {L"jng", kTypeMng, "image/x-jng"},
    {L"ska", kTypeSka, nullptr},
    {L"nef", kTypeRaw, "image/x-nikon-nef"},
    {L"crw", kTypeRaw, "image/x-canon-crw"},
    {L"cr2", kTypeRaw, "image/x-canon-cr2"},
    {L"dng", kTypeRaw, "image/x-adobe-dng"},
    {L"arw", kTypeRaw, "image/x-sony-arw"},
    {L"erf", kTypeRaw, nullptr},
    {L"3fr", kTypeRaw, nullptr},
    {L"dcr", kTypeRaw, "image/x-kodak-dcr"},
    {L"raw", kTypeRaw, "image/x-panasonic-rw"},
    {L"x3f", kTypeRaw, "image/x-sigma-x3f"},
    {L"mef", kTypeRaw, nullptr},
    {L"raf", kTypeRaw, "image/x-fuji-raf"},
    {L"mrw", kTypeRaw, "image/x-minolta-mrw"},
    {L"pef", kTypeRaw, "image/x-pentax-pef"},
    {L"sr2", kTypeRaw, "image/x-sony-sr2"},
    {L"orf", kTypeRaw, "image/x-olympus-orf"},
    // The raw files of newer cameras, all read by LibRaw.
    {L"cr3", kTypeRaw, "image/x-canon-cr3"},
    {L"rw2", kTypeRaw, "image/x-panasonic-rw2"},
    {L"nrw", kTypeRaw, "image/x-nikon-nrw"},
    {L"srw", kTypeRaw, nullptr},
    {L"iiq", kTypeRaw, nullptr},
    {L"mos", kTypeRaw, nullptr},
    {L"kdc", kTypeRaw, "image/x-kodak-kdc"},
    // Longer spellings of old formats, and the formats added since.
    {L"jpeg", kTypeJpeg, "image/jpeg", true},
    {L"jfif", kTypeJpeg, "image/jpeg", true},
    {L"tiff", kTypeTiff, "image/tiff", true},
    {L"heic", kTypeHeif, "image/heic", true},
    {L"heif", kTypeHeif, "image/heif", true},
    {L"hif", kTypeHeif, "image/heif", true},
    {L"avif", kTypeAvif, "image/avif", true},
    {L"avifs", kTypeAvif, "image/avif-sequence", true},
    {L"webp", kTypeWebp, "image/webp", true},
    {L"jxl", kTypeJxl, "image/jxl", true},
};

// Folds only A to Z, so other letters compare as they stand; L'J' becomes L'j' by adding 32.
wchar_t AsciiLower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
}

// Lengths must agree first, so "JPEG" matches "jpeg" but never "jpg", and "jp" never matches
// "jpg".
bool SameLetters(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::span<const KnownExtension> KnownExtensions() {
  return kExtensions;
}

// Reads at most three characters. "jpeg" matches the "jpe" entry, and "tiffany" matches "tif". A
// terminator among the first three returns early, so a shorter string is never read past its end.
ImageTypeId TypeFromExtension(const wchar_t* ext) {
  if (ext == nullptr) return kTypeUnknown;
  wchar_t first[3];
  for (int i = 0; i < 3; ++i) {
    if (ext[i] == L'\0') return kTypeUnknown;
    first[i] = ext[i];
  }
  // Whole entries are skipped here. A path ending "hif" or "jxl" is typed only by the dot step in
  // PathTypeOf.
  for (const KnownExtension& e : kExtensions) {
    if (!e.whole && SameLetters({first, 3}, e.ext)) return e.type;
  }
  return kTypeUnknown;
}

PathType PathTypeOf(std::wstring_view path) {
  PathType result;
  // A path shorter than three characters gets kTypeUnknown and an empty extension.
  if (path.size() < 3) return result;
  // No dot is looked for here. "a.cr3" gives "cr3", and "xpng" with no dot still gives kTypePng.
  // The extension is kept in the path's own letter case.
  const std::wstring last3(path.substr(path.size() - 3));
  result.type = TypeFromExtension(last3.c_str());
  if (result.type != kTypeUnknown) {
    result.extension = last3;
    return result;
  }
  // Only '/' ends a folder name. In "a.heic/b" the name is "b", which has no dot, so the result
  // stays unknown.
  const std::size_t slash = path.find_last_of(L'/');
  const std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring_view::npos) return result;
  // "photo.JPEG" reaches this point because "PEG" names no type. Its whole extension "JPEG" then
  // matches "jpeg" and is shown as typed. After a trailing dot the extension is empty, and nothing
  // matches it.
  const std::wstring_view ext = name.substr(dot + 1);
  for (const KnownExtension& e : kExtensions) {
    if (e.whole && SameLetters(ext, e.ext)) {
      result.type = e.type;
      result.extension = ext;
      return result;
    }
  }
  return result;
}

// A null path, a failed open and an empty file all give 0.
std::int64_t FileByteCount(const wchar_t* path) {
  if (path == nullptr) return 0;
  // O_NONBLOCK: a named pipe must not stall the measurement (it measures 0).
  const int fd = open(BytesFromWide(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  // The size comes from seeking to the end of the file. The descriptor is closed before the result
  // is checked, so every path that opened it also closes it.
  const off_t end = lseek(fd, 0, SEEK_END);
  close(fd);
  // A failed seek (-1) becomes 0.
  return end < 0 ? 0 : static_cast<std::int64_t>(end);
}

}  // namespace quenmoor::imaging
