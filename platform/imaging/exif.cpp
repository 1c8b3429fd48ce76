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

}  // namespace

std::uint8_t ExifOrientation(std::span<const std::uint8_t> block) {
  constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};
  if (block.size() >= kExifHeader.size() &&
      std::equal(kExifHeader.begin(), kExifHeader.end(), block.begin()))
    block = block.subspan(kExifHeader.size());
  if (block.size() < 8) return 1;
  bool big = false;
  if (block[0] == 'M' && block[1] == 'M') {
    big = true;
  } else if (!(block[0] == 'I' && block[1] == 'I')) {
    return 1;
  }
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
