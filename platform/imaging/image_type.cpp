#include "platform/imaging/image_type.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/text/wide_text.h"

namespace quenmoor::imaging {

namespace {

struct ExtensionType {
  const wchar_t* ext;
  ImageTypeId type;
};

constexpr ExtensionType kExtensions[] = {
    {L"bmp", kTypeBmp},  {L"gif", kTypeGif},  {L"jpg", kTypeJpeg}, {L"jpe", kTypeJpeg},
    {L"jfi", kTypeJpeg}, {L"png", kTypePng},  {L"ico", kTypeIco},  {L"cur", kTypeIco},
    {L"tif", kTypeTiff}, {L"tga", kTypeTga},  {L"pcx", kTypePcx},  {L"wbm", kTypeWbmp},
    {L"wmf", kTypeWmf},  {L"emf", kTypeWmf},  {L"jp2", kTypeJp2},  {L"j2k", kTypeJp2},
    {L"jpc", kTypeJpc},  {L"j2c", kTypeJpc},  {L"pgx", kTypePgx},  {L"pnm", kTypePnm},
    {L"pgm", kTypePnm},  {L"ppm", kTypePnm},  {L"ras", kTypeRas},  {L"mng", kTypeMng},
    {L"jng", kTypeMng},  {L"ska", kTypeSka},  {L"nef", kTypeRaw},  {L"crw", kTypeRaw},
    {L"cr2", kTypeRaw},  {L"dng", kTypeRaw},  {L"arw", kTypeRaw},  {L"erf", kTypeRaw},
    {L"3fr", kTypeRaw},  {L"dcr", kTypeRaw},  {L"raw", kTypeRaw},  {L"x3f", kTypeRaw},
    {L"mef", kTypeRaw},  {L"raf", kTypeRaw},  {L"mrw", kTypeRaw},  {L"pef", kTypeRaw},
    {L"sr2", kTypeRaw},  {L"orf", kTypeRaw},
};

// Extensions that decide by the whole name's extension (after its last dot) where the last three
// characters name no type: longer spellings of old formats, and the formats added since.
constexpr ExtensionType kNameExtensions[] = {
    {L"jpeg", kTypeJpeg}, {L"jfif", kTypeJpeg}, {L"tiff", kTypeTiff}, {L"heic", kTypeHeif},
    {L"heif", kTypeHeif}, {L"hif", kTypeHeif},  {L"avif", kTypeAvif}, {L"webp", kTypeWebp},
    {L"jxl", kTypeJxl},
};

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

bool SameLetters(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

ImageTypeId TypeFromExtension(const wchar_t* ext) {
  if (ext == nullptr) return kTypeUnknown;
  wchar_t first[3];
  for (int i = 0; i < 3; ++i) {
    if (ext[i] == L'\0') return kTypeUnknown;
    first[i] = ext[i];
  }
  for (const ExtensionType& e : kExtensions) {
    if (SameLetters({first, 3}, e.ext)) return e.type;
  }
  return kTypeUnknown;
}

PathType PathTypeOf(std::wstring_view path) {
  PathType result;
  if (path.size() < 3) return result;
  const std::wstring last3(path.substr(path.size() - 3));
  result.type = TypeFromExtension(last3.c_str());
  if (result.type != kTypeUnknown) {
    result.extension = last3;
    return result;
  }
  const std::size_t slash = path.find_last_of(L'/');
  const std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring_view::npos) return result;
  const std::wstring_view ext = name.substr(dot + 1);
  for (const ExtensionType& e : kNameExtensions) {
    if (SameLetters(ext, e.ext)) {
      result.type = e.type;
      result.extension = ext;
      return result;
    }
  }
  return result;
}

std::int64_t FileByteCount(const wchar_t* path) {
  if (path == nullptr) return 0;
  // O_NONBLOCK: a named pipe must not stall the measurement (it measures 0).
  const int fd = open(BytesFromWide(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  const off_t end = lseek(fd, 0, SEEK_END);
  close(fd);
  return end < 0 ? 0 : static_cast<std::int64_t>(end);
}

}  // namespace quenmoor::imaging
