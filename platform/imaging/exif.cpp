#include "platform/imaging/exif.h"

#include <algorithm>
#include <array>

namespace quenmoor::imaging {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> data, bool bigEndian) : data_(data), big_(bigEndian) {}
  bool U16(std::size_t at, std::uint16_t& out) const {
    if (at > data_.size() || data_.size() - at < 2) return false;
    out = big_ ? static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1])
               : static_cast<std::uint16_t>(data_[at + 1] << 8 | data_[at]);
    return true;
  }
  bool U32(std::size_t at, std::uint32_t& out) const {
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    if (!U16(at, a) || !U16(at + 2, b)) return false;
    out = big_ ? (std::uint32_t{a} << 16 | b) : (std::uint32_t{b} << 16 | a);
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  bool big_;
};

// The block without JPEG's "Exif\0\0" header, and its byte order; false when it is no TIFF
// structure.
bool OpenBlock(std::span<const std::uint8_t>& block, bool& big) {
  constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};
  if (block.size() >= kExifHeader.size() &&
      std::equal(kExifHeader.begin(), kExifHeader.end(), block.begin()))
    block = block.subspan(kExifHeader.size());
  if (block.size() < 8) return false;
  big = block[0] == 'M' && block[1] == 'M';
  return big || (block[0] == 'I' && block[1] == 'I');
}

// Where the entry of `tag` in the directory at `ifd` starts; 0 when there is none.
std::size_t FindEntry(const TiffReader& tiff, std::uint32_t ifd, std::uint16_t tag) {
  std::uint16_t entries = 0;
  if (!tiff.U16(ifd, entries)) return 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
    std::uint16_t found = 0;
    if (!tiff.U16(entry, found)) return 0;
    if (found == tag) return entry;
  }
  return 0;
}

}  // namespace

bool ExifAdobeRgb(std::span<const std::uint8_t> block) {
  constexpr std::uint16_t kExifIfdTag = 0x8769, kColourSpaceTag = 0xA001;
  constexpr std::uint16_t kInteropIfdTag = 0xA005, kInteropIndexTag = 0x0001;
  bool big = false;
  if (!OpenBlock(block, big)) return false;
  const TiffReader tiff(block, big);
  std::uint32_t ifd0 = 0, exifIfd = 0, interopIfd = 0;
  std::uint16_t space = 0, magic = 0;
  if (!tiff.U16(2, magic) || magic != 42 || !tiff.U32(4, ifd0)) return false;
  const std::size_t exifEntry = FindEntry(tiff, ifd0, kExifIfdTag);
  if (exifEntry == 0 || !tiff.U32(exifEntry + 8, exifIfd)) return false;
  const std::size_t spaceEntry = FindEntry(tiff, exifIfd, kColourSpaceTag);
  if (spaceEntry == 0 || !tiff.U16(spaceEntry + 8, space)) return false;
  if (space == 2) return true;
  if (space != 0xFFFF) return false;
  const std::size_t interopEntry = FindEntry(tiff, exifIfd, kInteropIfdTag);
  if (interopEntry == 0 || !tiff.U32(interopEntry + 8, interopIfd)) return false;
  const std::size_t index = FindEntry(tiff, interopIfd, kInteropIndexTag);
  // "R03" and its terminator fit in the entry itself.
  return index != 0 && index + 12 <= block.size() && block[index + 8] == 'R' &&
         block[index + 9] == '0' && block[index + 10] == '3';
}

std::uint8_t ExifOrientation(std::span<const std::uint8_t> block) {
  bool big = false;
  if (!OpenBlock(block, big)) return 1;
  const TiffReader tiff(block, big);
  std::uint16_t magic = 0;
  std::uint32_t ifd = 0;
  std::uint16_t entries = 0;
  if (!tiff.U16(2, magic) || magic != 42 || !tiff.U32(4, ifd) || !tiff.U16(ifd, entries)) return 1;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint16_t value = 0;
    if (!tiff.U16(entry, tag)) return 1;
    if (tag != kOrientationTag) continue;
    if (!tiff.U16(entry + 2, type) || !tiff.U32(entry + 4, count) || !tiff.U16(entry + 8, value))
      return 1;
    if (type != kTypeShort || count < 1 || value < 1 || value > 8) return 1;
    return static_cast<std::uint8_t>(value);
  }
  return 1;
}

}  // namespace quenmoor::imaging
