/*
 * Reads a few tags from an Exif block: the orientation, the resolution in dots per inch, and
 * whether the colours are marked as Adobe RGB. The block may begin with JPEG's "Exif\0\0" prefix,
 * which is skipped before the TIFF header (byte order mark, the magic 42, the offset of the first
 * directory) is read. TiffReader does bounds-checked reads in the block's byte order at offsets
 * counted from that header. FirstIfd finds entries in the first directory, and ExifAdobeRgb
 * follows pointer tags from it with FindEntry. Damaged or missing data gives a default, nullopt or
 * false, never an error.
 */
#include "platform/imaging/exif.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quenmoor::imaging {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kXResolutionTag = 0x011A;
constexpr std::uint16_t kYResolutionTag = 0x011B;
constexpr std::uint16_t kResolutionUnitTag = 0x0128;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeRational = 5;
constexpr std::uint16_t kUnitInch = 2;
constexpr std::uint16_t kUnitCentimetre = 3;

class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> data, bool bigEndian) : data_(data), big_(bigEndian) {}
  bool U16(std::size_t at, std::uint16_t& out) const {
    // Written as a subtraction so that an offset near the top of size_t, taken from the file,
    // cannot wrap around when 2 is added.
    if (at > data_.size() || data_.size() - at < 2) return false;
    out = big_ ? static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1])
               : static_cast<std::uint16_t>(data_[at + 1] << 8 | data_[at]);
    return true;
  }
  bool U32(std::size_t at, std::uint32_t& out) const {
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    if (!U16(at, a) || !U16(at + 2, b)) return false;
    // Bytes 12 34 56 78 give 0x12345678 big-endian; little-endian the halves read as 0x3412 and
    // 0x7856, giving 0x78563412.
    out = big_ ? (std::uint32_t{a} << 16 | b) : (std::uint32_t{b} << 16 | a);
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  bool big_;
};

struct Entry {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  // Values of four bytes or fewer sit here directly; larger ones, such as a RATIONAL, leave an
  // offset here instead.
  std::size_t at = 0;  // the entry's value field
};

// The first IFD of the block: the image's own tags.
class FirstIfd {
 public:
  // The reader starts on the unstripped block only because it needs some value; on every early
  // return valid_ stays false, so Find finds nothing.
  explicit FirstIfd(std::span<const std::uint8_t> block) : tiff_(block, false) {
    constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};
    if (block.size() >= kExifHeader.size() &&
        std::equal(kExifHeader.begin(), kExifHeader.end(), block.begin()))
      block = block.subspan(kExifHeader.size());
    if (block.size() < 8) return;
    bool big = false;
    if (block[0] == 'M' && block[1] == 'M') {
      big = true;
    } else if (!(block[0] == 'I' && block[1] == 'I')) {
      return;
    }
    tiff_ = TiffReader(block, big);
    std::uint16_t magic = 0;
    // Each read depends on the one before: the entry count is read at the directory offset that
    // the header gives.
    valid_ = tiff_.U16(2, magic) && magic == 42 && tiff_.U32(4, ifd_) && tiff_.U16(ifd_, entries_);
  }

  const TiffReader& Reader() const { return tiff_; }

  // The entry of `tag`; nullopt when there is none or the directory is damaged before it.
  std::optional<Entry> Find(std::uint16_t tag) const {
    if (!valid_) return std::nullopt;
    for (std::uint32_t i = 0; i < entries_; ++i) {
      // A 2-byte count comes first, then 12-byte entries (tag, type, count, value): with ifd_ at
      // 8, entry 1 starts at 8 + 2 + 12 = 22.
      const std::size_t at = std::size_t{ifd_} + 2 + std::size_t{i} * 12;
      Entry entry;
      std::uint16_t entryTag = 0;
      // A count larger than the block allows ends the search at the first entry that cannot be
      // read.
      if (!tiff_.U16(at, entryTag)) return std::nullopt;
      if (entryTag != tag) continue;
      if (!tiff_.U16(at + 2, entry.type) || !tiff_.U32(at + 4, entry.count)) return std::nullopt;
      entry.at = at + 8;
      return entry;
    }
    return std::nullopt;
  }

  // A RATIONAL tag's first value (stored at the offset its value field gives); nullopt when it
  // is missing, damaged or has a zero denominator.
  std::optional<double> Rational(std::uint16_t tag) const {
    const std::optional<Entry> entry = Find(tag);
    std::uint32_t offset = 0;
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
    if (!entry || entry->type != kTypeRational || entry->count < 1 ||
        !tiff_.U32(entry->at, offset) || !tiff_.U32(offset, numerator) ||
        !tiff_.U32(std::size_t{offset} + 4, denominator) || denominator == 0) {
      return std::nullopt;
    }
    // A stored 300/1 gives 300.0.
    return static_cast<double>(numerator) / denominator;
  }

 private:
  TiffReader tiff_;
  bool valid_ = false;
  std::uint32_t ifd_ = 0;
  std::uint16_t entries_ = 0;
};

// The block without JPEG's "Exif\0\0" header, and its byte order; false when it is no TIFF
// structure.
bool OpenBlock(std::span<const std::uint8_t>& block, bool& big) {
  constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};
  if (block.size() >= kExifHeader.size() &&
      std::equal(kExifHeader.begin(), kExifHeader.end(), block.begin()))
    block = block.subspan(kExifHeader.size());
  if (block.size() < 8) return false;
  // Unlike FirstIfd this does not check the magic number; ExifAdobeRgb does that itself.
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

std::uint8_t ExifOrientation(std::span<const std::uint8_t> block) {
  const FirstIfd ifd(block);
  const std::optional<Entry> entry = ifd.Find(kOrientationTag);
  std::uint16_t value = 0;
  // A wrong type, an unreadable value or one outside the eight Exif orientations all give 1, the
  // unrotated orientation.
  if (!entry || entry->type != kTypeShort || entry->count < 1 ||
      !ifd.Reader().U16(entry->at, value) || value < 1 || value > 8) {
    return 1;
  }
  return static_cast<std::uint8_t>(value);
}

std::optional<Resolution> ExifResolution(std::span<const std::uint8_t> block) {
  const FirstIfd ifd(block);
  // A missing unit tag means inches, as in Exif; a unit tag that is present but unreadable refuses
  // the resolution.
  std::uint16_t unit = kUnitInch;
  if (const std::optional<Entry> entry = ifd.Find(kResolutionUnitTag)) {
    if (entry->type != kTypeShort || !ifd.Reader().U16(entry->at, unit)) return std::nullopt;
  }
  if (unit != kUnitInch && unit != kUnitCentimetre) return std::nullopt;
  const std::optional<double> x = ifd.Rational(kXResolutionTag);
  const std::optional<double> y = ifd.Rational(kYResolutionTag);
  if (!x || !y || *x <= 0.0 || *y <= 0.0) return std::nullopt;
  // 28.35 dots per centimetre times 2.54 gives about 72 dpi.
  const double perInch = unit == kUnitCentimetre ? 2.54 : 1.0;
  return Resolution{*x * perInch, *y * perInch};
}

void TellExifResolution(std::span<const std::uint8_t> block, RowSink& sink) {
  if (const std::optional<Resolution> dpi = ExifResolution(block)) {
    sink.SetResolution(dpi->xDpi, dpi->yDpi);
  }
}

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
  // The Exif pointer's value field holds the offset of the Exif sub-directory, read here as a
  // 32-bit value.
  if (exifEntry == 0 || !tiff.U32(exifEntry + 8, exifIfd)) return false;
  const std::size_t spaceEntry = FindEntry(tiff, exifIfd, kColourSpaceTag);
  if (spaceEntry == 0 || !tiff.U16(spaceEntry + 8, space)) return false;
  // A colour space of 2 is accepted at once; only 0xFFFF (uncalibrated) goes on to the
  // interoperability directory.
  if (space == 2) return true;
  if (space != 0xFFFF) return false;
  // The interoperability directory is searched by the pointer found in the Exif sub-directory, not
  // in the first directory.
  const std::size_t interopEntry = FindEntry(tiff, exifIfd, kInteropIfdTag);
  if (interopEntry == 0 || !tiff.U32(interopEntry + 8, interopIfd)) return false;
  const std::size_t index = FindEntry(tiff, interopIfd, kInteropIndexTag);
  // "R03" and its terminator fit in the entry itself.
  return index != 0 && index + 12 <= block.size() && block[index + 8] == 'R' &&
         block[index + 9] == '0' && block[index + 10] == '3';
}

}  // namespace quenmoor::imaging
