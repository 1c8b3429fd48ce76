/*
 * Finds the single full-resolution CFA image in a DNG's TIFF structure and streams it out one row
 * at a time, each sample mapped through the caller's linearisation curve. TiffFile reads the
 * header and IFDs in the file's byte order. Open walks IFD0's chain and up to two levels of
 * SubIFDs, keeps the one image of LibRaw's size, checks its strips or tiles and stores their
 * offsets and lengths. Next may only follow a successful Open: at the first row of each row of
 * tiles it calls StartTileRow, which opens one bounded reader (and, for lossless JPEG, one
 * decoder) per tile across, and it drops them after that tile row's last row.
 */
#include "platform/imaging/decoders/dng_raw.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoders/lossless_jpeg.h"

namespace quenmoor::imaging {
namespace {

// Guards against files that describe more than any camera writes.
constexpr unsigned kMaxIfdEntries = 4096;
// The most IFDs Open parses in total, counted over the main chain and all SubIFDs together.
constexpr unsigned kMaxIfds = 64;
// The most strips or tiles accepted; it is also the limit passed to Values, so offsets_ and
// lengths_ never hold more entries than this.
constexpr std::uint64_t kMaxTiles = 1u << 20;
// Samples in one row of lossless JPEG tiles' row buffers (each tile keeps two rows).
constexpr std::uint64_t kMaxJpegRowSamples = 1u << 22;
// Read buffers of one row of tiles together.
constexpr std::size_t kReadBudget = 2u << 20;
// Tiles side by side, each with a reader (and a JPEG decoder's tables) while their row is read:
// more than any camera writes are left to LibRaw.
constexpr std::uint64_t kMaxTilesAcross = 256;

// TIFF tag numbers of the fields this reader consults; kMaskedAreas is only tested for presence.
enum Tag : std::uint16_t {
  kSubfileType = 254,
  kWidth = 256,
  kHeight = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kSubIfds = 330,
  kSampleFormat = 339,
  kMaskedAreas = 50830,
};
// TiffFile::Read keeps only entries whose tag is in this list and skips all others without looking
// at their values.
constexpr std::uint16_t kInteresting[] = {
    kSubfileType,  kWidth,           kHeight,       kBitsPerSample,   kCompression, kPhotometric,
    kStripOffsets, kSamplesPerPixel, kRowsPerStrip, kStripByteCounts, kTileWidth,   kTileLength,
    kTileOffsets,  kTileByteCounts,  kSubIfds,      kSampleFormat,    kMaskedAreas};
// The photometric value Open requires of the raw image; IFDs with any other photometric value are
// never chosen.
constexpr unsigned kCfa = 32803;

// One IFD entry as stored: its type and count, and the file offset where its values begin, which
// is inside the entry itself when they fit in 4 bytes.
struct Entry {
  std::uint16_t type;
  std::uint32_t count;
  std::uint64_t at;  // file offset of the values
};

using Ifd = std::map<std::uint16_t, Entry>;

// Its only state is the byte order, which Header sets; Read, Values and First all decode with it,
// so Header has to run before them.
class TiffFile {
 public:
  explicit TiffFile(ByteSource& source) : source_(source) {}

  // Accepts "II" as little-endian and "MM" as big-endian, requires the magic number 42 in that
  // order, and returns the first IFD's offset through `first`.
  bool Header(std::uint64_t* first) {
    std::uint8_t head[8];
    if (!source_.Seek(0) || !ReadExact(source_, head, 8)) return false;
    if (head[0] == 'I' && head[1] == 'I') {
      big_ = false;
    } else if (head[0] == 'M' && head[1] == 'M') {
      big_ = true;
    } else {
      return false;
    }
    if (U16(head + 2) != 42) return false;
    *first = U32(head + 4);
    return true;
  }

  // Reads the entries this needs; false when the IFD itself lies outside the file.
  bool Read(std::uint64_t offset, Ifd& ifd, std::uint64_t* next) {
    std::uint8_t countBytes[2];
    // An IFD cannot start inside the 8-byte header; a failed seek or short read makes Open skip
    // this IFD and everything reachable only through it.
    if (offset < 8 || !source_.Seek(offset) || !ReadExact(source_, countBytes, 2)) return false;
    const unsigned count = U16(countBytes);
    // An empty IFD, or one with more entries than kMaxIfdEntries, counts as unreadable.
    if (count == 0 || count > kMaxIfdEntries) return false;
    // The 12-byte entries and the 4-byte next-IFD offset after them are read in one go: 20 entries
    // take 244 bytes.
    std::vector<std::uint8_t> entries(std::size_t{count} * 12 + 4);
    if (!ReadExact(source_, entries.data(), entries.size())) return false;
    for (unsigned i = 0; i < count; ++i) {
      const std::uint8_t* e = &entries[std::size_t{i} * 12];
      const std::uint16_t tag = U16(e);
      if (std::find(std::begin(kInteresting), std::end(kInteresting), tag) ==
          std::end(kInteresting))
        continue;
      Entry entry{U16(e + 2), U32(e + 4), 0};
      // Entries of unknown type are dropped, since their value size, and so where their values
      // lie, cannot be worked out.
      const unsigned size = TypeSize(entry.type);
      if (size == 0) continue;
      const std::uint64_t bytes = std::uint64_t{size} * entry.count;
      // Values of at most 4 bytes sit at byte 8 of the entry itself, which starts at offset + 2 +
      // 12 i: for entry 3 of an IFD at 100 they start at 146.
      entry.at = bytes <= 4 ? offset + 2 + std::uint64_t{i} * 12 + 8 : U32(e + 8);
      if (entry.count == 0 || entry.at + bytes > source_.Size())
        continue;  // unusable: as if absent
      // Should a tag appear twice, the later entry replaces the earlier one.
      ifd[tag] = entry;
    }
    *next = U32(&entries[std::size_t{count} * 12]);
    return true;
  }

  // Integer values of an entry (BYTE, SHORT or LONG), at most `limit` of them.
  bool Values(const Entry& entry, std::vector<std::uint64_t>& out, std::uint64_t limit) {
    const unsigned size = TypeSize(entry.type);
    if (entry.type == 5 || entry.type == 10 || entry.count > limit) return false;  // not integers
    out.resize(entry.count);
    std::vector<std::uint8_t> bytes(std::size_t{size} * entry.count);
    if (!source_.Seek(entry.at) || !ReadExact(source_, bytes.data(), bytes.size())) return false;
    for (std::size_t k = 0; k < out.size(); ++k) {
      const std::uint8_t* p = &bytes[k * size];
      // Four-byte types, the signed ones included, are taken as unsigned.
      out[k] = size == 1 ? *p : size == 2 ? U16(p) : U32(p);
    }
    return true;
  }

  // The entry's first value only, whatever its count; false when the tag is absent or unreadable,
  // which leaves `*value` unchanged, so callers preset their defaults.
  bool First(const Ifd& ifd, std::uint16_t tag, std::uint64_t* value) {
    auto it = ifd.find(tag);
    if (it == ifd.end()) return false;
    Entry first = it->second;
    first.count = 1;  // inline or not, the first value is where the values start
    std::vector<std::uint64_t> values;
    if (!Values(first, values, 1) || values.empty()) return false;
    *value = values[0];
    return true;
  }

 private:
  // Bytes per value of each TIFF field type; 0 marks a type whose entries Read drops.
  static unsigned TypeSize(std::uint16_t type) {
    switch (type) {
      case 1:
      case 2:
      case 6:
      case 7:
        return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
      case 3:
      case 8:
        return 2;  // SHORT, SSHORT
      case 4:
      case 9:
      case 13:
        return 4;  // LONG, SLONG, IFD
      case 5:
      case 10:
        return 8;  // RATIONAL, SRATIONAL
      default:
        return 0;
    }
  }
  // Both readers decode in the byte order that Header found.
  std::uint16_t U16(const std::uint8_t* p) const {
    return static_cast<std::uint16_t>(big_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
  }
  std::uint32_t U32(const std::uint8_t* p) const {
    return big_ ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
                      p[3]
                : std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 |
                      p[0];
  }

  ByteSource& source_;
  bool big_ = false;

 public:
  bool BigEndian() const { return big_; }
};

}  // namespace

// One strip or tile of the current row of tiles, read a row at a time.
struct DngRaw::Tile {
  Tile(ByteSource& source, std::uint64_t offset, std::uint64_t length, std::size_t buffer)
      : window(source, offset, length), reader(window, buffer) {}
  small::SubSource window;
  small::Reader reader;
  std::unique_ptr<LosslessJpeg> jpeg;
  const std::uint16_t* samples = nullptr;  // what is left of the JPEG row last decoded
  std::size_t left = 0;
  std::vector<std::uint8_t> bytes;  // one packed row
};

DngRaw::DngRaw() = default;
DngRaw::~DngRaw() = default;

// On kOk the reader stands before row 0. Only the curve pointer is kept from `expect`, so that
// table must outlive every later call to Next.
DngRaw::Status DngRaw::Open(ByteSource& source, const DngExpect& expect) {
  source_ = &source;
  expect_ = expect;
  TiffFile tiff(source);
  std::uint64_t first = 0;
  // A zero expected size, no curve or a header that is not TIFF all give kUnsupported before any
  // IFD is read.
  if (expect.width == 0 || expect.height == 0 || expect.curve == nullptr || !tiff.Header(&first))
    return Status::kUnsupported;
  bigEndian_ = tiff.BigEndian();

  // The raw image: the full-resolution CFA image of LibRaw's size, in IFD0's chain or its
  // SubIFDs. Several such (or none) and this cannot tell which one LibRaw reads.
  std::vector<std::pair<std::uint64_t, unsigned>> pending{{first, 0}};
  // Offsets already visited are skipped, so IFDs that point back at each other are parsed once.
  std::set<std::uint64_t> seen;
  std::vector<Ifd> found;
  unsigned parsed = 0;
  while (!pending.empty() && parsed < kMaxIfds) {
    auto [offset, depth] = pending.back();
    pending.pop_back();
    if (offset == 0 || !seen.insert(offset).second) continue;
    Ifd ifd;
    std::uint64_t next = 0;
    if (!tiff.Read(offset, ifd, &next)) continue;
    ++parsed;
    // Only the top-level chain follows next-IFD pointers; a SubIFD's own next pointer is ignored.
    if (depth == 0) pending.emplace_back(next, 0);
    std::vector<std::uint64_t> subs;
    // SubIFDs are followed two levels down, at most 32 per IFD; with more, Values fails and none
    // of them are followed.
    if (depth < 2 && ifd.count(kSubIfds) && tiff.Values(ifd[kSubIfds], subs, 32))
      for (std::uint64_t sub : subs) pending.emplace_back(sub, depth + 1);
    std::uint64_t subfile = 0, width = 0, height = 0, photometric = 0;
    // A missing subfile type counts as 0, the full-resolution image; a failed read leaves
    // `subfile` at 0 as well.
    tiff.First(ifd, kSubfileType, &subfile);
    // A candidate must be a CFA image of exactly the expected width and height; its other fields
    // are checked only once it is the single match.
    if (subfile == 0 && tiff.First(ifd, kWidth, &width) && tiff.First(ifd, kHeight, &height) &&
        tiff.First(ifd, kPhotometric, &photometric) && photometric == kCfa &&
        width == expect.width && height == expect.height)
      found.push_back(std::move(ifd));
  }
  // No match, or several that this cannot choose between, leaves the file to LibRaw.
  if (found.size() != 1) return Status::kUnsupported;
  Ifd& ifd = found[0];

  // Absent tags default to one sample per pixel and sample format 1; bit depth and compression
  // have no default and must be present.
  std::uint64_t bits = 0, compression = 0, samples = 1, format = 1;
  tiff.First(ifd, kSamplesPerPixel, &samples);
  tiff.First(ifd, kSampleFormat, &format);
  // Only single-sample unsigned images of 1 to 16 bits whose compression equals LibRaw's are read
  // here.
  if (!tiff.First(ifd, kBitsPerSample, &bits) || bits < 1 || bits > 16 || samples != 1 ||
      format != 1 || !tiff.First(ifd, kCompression, &compression) ||
      compression != expect.compression)
    return Status::kUnsupported;
  // LibRaw measures the black level from masked areas while it unpacks.
  if (ifd.count(kMaskedAreas)) return Status::kUnsupported;
  bits_ = static_cast<unsigned>(bits);

  const std::uint32_t width = expect.width, height = expect.height;
  // Without tile tags the image is a list of strips that each span the full width; without
  // RowsPerStrip it is one strip of the whole height.
  std::uint64_t tileWidth = width, tileHeight = height;
  Tag offsetsTag = kStripOffsets, lengthsTag = kStripByteCounts;
  if (ifd.count(kTileOffsets)) {
    offsetsTag = kTileOffsets;
    lengthsTag = kTileByteCounts;
    if (!tiff.First(ifd, kTileWidth, &tileWidth) || !tiff.First(ifd, kTileLength, &tileHeight)) {
      reason_ = "the raw file's tiles have no size";
      return Status::kBroken;
    }
  } else {
    tiff.First(ifd, kRowsPerStrip, &tileHeight);
  }
  // A RowsPerStrip larger than the picture, as some writers store, becomes one strip covering the
  // full height.
  tileHeight = std::min<std::uint64_t>(tileHeight, height);
  // A tile may reach past the picture's edge, but not by more than a picture.
  if (tileWidth == 0 || tileHeight == 0 || tileWidth > std::uint64_t{width} * 2 + 16) {
    reason_ = "the raw file's tiles have a damaged size";
    return Status::kBroken;
  }
  // For a 6000 x 4000 picture in 256 x 256 tiles: across = 24 and down = 16, so both tile lists
  // must hold exactly 384 entries.
  const std::uint64_t across = (width + tileWidth - 1) / tileWidth;
  const std::uint64_t down = (height + tileHeight - 1) / tileHeight;
  // Too many tiles side by side is a layout this does not read, not damage, so the file goes back
  // to LibRaw.
  if (across > kMaxTilesAcross) return Status::kUnsupported;
  if (across * down > kMaxTiles) {
    reason_ = "the raw file has too many tiles";
    return Status::kBroken;
  }
  // The tile lists must match the grid exactly; Values is only called once the counts are known to
  // be right.
  if (!ifd.count(offsetsTag) || !ifd.count(lengthsTag) || ifd[offsetsTag].count != across * down ||
      ifd[lengthsTag].count != across * down) {
    reason_ = "the raw file's tiles do not match the picture";
    return Status::kBroken;
  }
  if (!tiff.Values(ifd[offsetsTag], offsets_, kMaxTiles) ||
      !tiff.Values(ifd[lengthsTag], lengths_, kMaxTiles)) {
    reason_ = "the raw file's tile list cannot be read";
    return Status::kBroken;
  }
  tileWidth_ = static_cast<std::uint32_t>(tileWidth);
  tileHeight_ = static_cast<std::uint32_t>(tileHeight);
  across_ = static_cast<std::uint32_t>(across);
  // Packed bytes per tile row, rounded up to whole bytes: 256 samples at 12 bits take 384 bytes,
  // 100 at 14 bits take 175.
  const std::uint64_t rowBytes = (tileWidth * bits_ + 7) / 8;
  for (std::size_t t = 0; t < offsets_.size(); ++t) {
    // Written as a subtraction so that offset + length cannot overflow: each tile must lie wholly
    // inside the file.
    if (offsets_[t] > source.Size() || lengths_[t] > source.Size() - offsets_[t]) {
      reason_ = "the raw file's tiles would lie past the end of the file";
      return Status::kBroken;
    }
    // The first picture row the tile covers; the bottom row of tiles covers only what is left,
    // e.g. 4000 - 15 x 256 = 160 rows, and uncompressed data has to hold at least those rows.
    const std::uint64_t top = t / across * tileHeight;
    const std::uint64_t rows = std::min<std::uint64_t>(tileHeight, height - top);
    if (compression == 1 && lengths_[t] < rows * rowBytes) {
      reason_ = "the raw file's data ends early";
      return Status::kBroken;
    }
  }
  // One tile row of decoded samples; its size is at least 1 so that data() is never null.
  scratch_.resize(std::max<std::size_t>(tileWidth_, 1));
  row_ = 0;
  rowInTiles_ = 0;
  return Status::kOk;
}

// Replaces the tiles with those of the tile row holding row_, found at index (row_ / tileHeight_)
// x across_ in the lists; false with a reason when a JPEG tile cannot start or the row's JPEG
// samples exceed the limit.
bool DngRaw::StartTileRow() {
  tiles_.clear();
  const std::size_t first = std::size_t{row_ / tileHeight_} * across_;
  // The read budget is shared among the tiles of a row, each between 2 KiB and 256 KiB: 24 tiles
  // get 87381 bytes each.
  const std::size_t buffer = std::clamp<std::size_t>(kReadBudget / across_, 2u << 10, 256u << 10);
  const std::size_t rowBytes = (std::size_t{tileWidth_} * bits_ + 7) / 8;
  std::uint64_t jpegSamples = 0;
  for (std::uint32_t t = 0; t < across_; ++t) {
    auto tile = std::make_unique<Tile>(
        *source_, offsets_[first + t], lengths_[first + t],
        expect_.compression == 1 ? std::min(buffer, rowBytes * tileHeight_ + 16) : buffer);
    if (expect_.compression == 1) {
      tile->bytes.resize(rowBytes);
    } else {
      tile->jpeg = std::make_unique<LosslessJpeg>(tile->reader);
      // Start reads the tile's JPEG header, so the JPEG row width below is known only after it.
      if (const char* failure = tile->jpeg->Start()) return Fail(failure);
      jpegSamples += std::uint64_t{tile->jpeg->Width()} * tile->jpeg->Components();
      // The summed JPEG row widths of all tiles across are limited, since each decoder keeps two
      // rows of that width.
      if (jpegSamples > kMaxJpegRowSamples) return Fail("the raw file's tiles are too large");
    }
    tiles_.push_back(std::move(tile));
  }
  return true;
}

// Writes expect_.width samples to `out`; asking for a row past the last one fails.
bool DngRaw::Next(std::uint16_t* out) {
  if (row_ >= expect_.height) return Fail("the raw file's data is damaged");
  // The first row of each tile row opens that row's tiles.
  if (rowInTiles_ == 0 && !StartTileRow()) return false;
  const std::uint16_t* curve = expect_.curve;
  for (std::uint32_t t = 0; t < across_; ++t) {
    Tile& tile = *tiles_[t];
    std::uint16_t* samples = scratch_.data();
    if (expect_.compression == 1) {
      // Tells a read failure (the bytes were there) apart from data that ends before the row is
      // complete.
      const bool there = tile.bytes.size() <= tile.reader.Remaining();
      if (!tile.reader.Bytes(tile.bytes.data(), tile.bytes.size()))
        return Fail(there ? "the raw file cannot be read" : "the raw file's data ends early");
      const std::uint8_t* p = tile.bytes.data();
      // Sixteen-bit samples are stored in the file's byte order.
      if (bits_ == 16) {
        for (std::uint32_t x = 0; x < tileWidth_; ++x, p += 2)
          samples[x] = static_cast<std::uint16_t>(bigEndian_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
      } else if (bits_ == 8) {
        for (std::uint32_t x = 0; x < tileWidth_; ++x) samples[x] = p[x];
      } else {
        // Packed from the most significant bit down, each row starting on a byte.
        std::uint32_t buffer = 0;
        unsigned have = 0;
        for (std::uint32_t x = 0; x < tileWidth_; ++x) {
          while (have < bits_) {
            buffer = (buffer << 8) | *p++;
            have += 8;
          }
          have -= bits_;
          // At 12 bits the bytes AB CD EF give 0xABC, after which 4 bits are left, then 0xDEF once
          // EF is added; fewer than 24 bits are ever held, so the 32-bit buffer loses none that
          // are still needed.
          samples[x] = static_cast<std::uint16_t>((buffer >> have) & ((1u << bits_) - 1));
        }
      }
    } else {
      // The JPEG's samples fill the tile row by row, whatever its own row width.
      std::size_t need = tileWidth_;
      while (need > 0) {
        if (tile.left == 0) {
          // A new JPEG row is decoded only when the previous one is used up, so a JPEG row may
          // fill several tile rows or part of one.
          tile.samples = tile.jpeg->NextRow();
          if (tile.samples == nullptr)
            return Fail(tile.jpeg->Error() != nullptr
                            ? tile.jpeg->Error()
                            : "the raw file's data is damaged (a tile is too small)");
          // The samples in one JPEG row: a 128-wide two-component JPEG gives 256, exactly one row
          // of a 256-wide tile.
          tile.left = std::size_t{tile.jpeg->Width()} * tile.jpeg->Components();
        }
        const std::size_t n = std::min(need, tile.left);
        std::memcpy(samples, tile.samples, n * sizeof *samples);
        samples += n;
        tile.samples += n;
        tile.left -= n;
        need -= n;
      }
    }
    const std::uint32_t left = t * tileWidth_;
    // Tiles reaching past the right edge contribute only their part inside the picture: with width
    // 6000 and 256-wide tiles, tile 23 starts at 5888 and gives 112 samples.
    const std::uint32_t count = std::min(tileWidth_, expect_.width - left);
    // Every sample is at most 16 bits, so it always indexes inside the curve's 0x10000 entries.
    for (std::uint32_t x = 0; x < count; ++x) out[left + x] = curve[scratch_[x]];
  }
  ++row_;
  // After the tile row's last row its tiles are freed and the next call opens the row below.
  if (++rowInTiles_ == tileHeight_) {
    rowInTiles_ = 0;
    tiles_.clear();
  }
  return true;
}

}  // namespace quenmoor::imaging
