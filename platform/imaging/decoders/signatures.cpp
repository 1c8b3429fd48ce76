/*
 * Recognises file formats from the first bytes of a file, so that a decoder can be chosen by
 * content. Most checks compare fixed signatures at known offsets through At and StartsWith. HEIF,
 * AVIF and Canon CR3 are told instead by the brand list of a leading ftyp box, read by Brands and
 * matched by HasBrand. Every check returns false for a head too short to hold what it compares, so
 * none reads past the bytes given.
 */
#include "platform/imaging/decoders/signatures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace quenmoor::imaging {

namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::span<const std::uint8_t> magic) {
  return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
}

// memcmp with an explicit length lets a magic contain NUL bytes, as the Minolta one does. The size
// test comes first so that a short head is never read past its end.
bool At(std::span<const std::uint8_t> head, std::size_t offset, const char* magic,
        std::size_t length) {
  return head.size() >= offset + length && std::memcmp(head.data() + offset, magic, length) == 0;
}

// The brands of the ftyp box at the start of the file (major, then compatible), as far as `head`
// holds them.
std::vector<std::string> Brands(std::span<const std::uint8_t> head) {
  std::vector<std::string> brands;
  if (head.size() < 16 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return brands;
  // The box size is the big-endian 32-bit count held in bytes 0..3.
  const std::size_t boxSize =
      std::size_t{head[0]} << 24 | std::size_t{head[1]} << 16 | std::size_t{head[2]} << 8 | head[3];
  // A box smaller than 16 bytes cannot hold its size, type, major brand and minor version, so no
  // brand is read from it.
  if (boxSize < 16) return brands;
  brands.emplace_back(reinterpret_cast<const char*>(head.data() + 8), 4);
  const std::size_t end = std::min(boxSize, head.size());
  // Compatible brands start after the 4-byte minor version. The walk stops at the box's end or the
  // head's, whichever comes first: a 24-byte box in a 64-byte head gives brands at offsets 8, 16
  // and 20.
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    brands.emplace_back(reinterpret_cast<const char*>(head.data() + at), 4);
  }
  return brands;
}

// Brands compare as whole 4-character strings, trailing spaces included, as in "crx ".
bool HasBrand(const std::vector<std::string>& brands, std::initializer_list<const char*> wanted) {
  for (const std::string& b : brands) {
    for (const char* w : wanted) {
      if (b == w) return true;
    }
  }
  return false;
}

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 12> kJp2Signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                        0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::array<std::uint8_t, 4> kCodeStreamStart = {0xFF, 0x4F, 0xFF, 0x51};
constexpr std::array<std::uint8_t, 8> kMngSignature = {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 8> kJngSignature = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 2> kJxlCodeStream = {0xFF, 0x0A};
constexpr std::array<std::uint8_t, 12> kJxlContainer = {0x00, 0x00, 0x00, 0x0C, 'J',  'X',
                                                        'L',  ' ',  0x0D, 0x0A, 0x87, 0x0A};

}  // namespace

bool SniffPng(std::span<const std::uint8_t> head) {
  return StartsWith(head, kPngSignature);
}

bool SniffGif(std::span<const std::uint8_t> head) {
  return At(head, 0, "GIF87a", 6) || At(head, 0, "GIF89a", 6);
}

bool SniffTiff(std::span<const std::uint8_t> head) {
  if (head.size() < 4) return false;
  // The byte-order mark II or MM is followed by 42 (classic TIFF) or 43 (BigTIFF) in that byte
  // order, so II 42 0 and MM 0 42 both match.
  const bool little =
      head[0] == 'I' && head[1] == 'I' && head[3] == 0 && (head[2] == 42 || head[2] == 43);
  const bool big =
      head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
  return little || big;
}

bool SniffJp2(std::span<const std::uint8_t> head) {
  return StartsWith(head, kJp2Signature);
}

bool SniffJpc(std::span<const std::uint8_t> head) {
  return StartsWith(head, kCodeStreamStart);
}

bool SniffMng(std::span<const std::uint8_t> head) {
  return StartsWith(head, kMngSignature) || StartsWith(head, kJngSignature);
}

bool SniffRaw(std::span<const std::uint8_t> head) {
  return (At(head, 0, "II", 2) && At(head, 6, "HEAPCCDR", 8)) ||  // Canon CRW
         At(head, 0, "FUJIFILMCCD-RAW ", 16) ||                   // Fuji RAF
         At(head, 0, "\0MRM", 4) ||                               // Minolta MRW
         At(head, 0, "FOVb", 4) ||                                // Sigma X3F
         At(head, 0, "IIRO", 4) || At(head, 0, "IIRS", 4) ||      // Olympus ORF
         At(head, 0, "MMOR", 4) ||                                // Olympus ORF, big-endian
         At(head, 0, "IIU\0", 4) ||                               // Panasonic RW2
         HasBrand(Brands(head), {"crx "});                        // Canon CR3
}

// The HEIC-family brands win outright, even in a file that also lists avif; only the generic image
// brands defer to AVIF.
bool SniffHeif(std::span<const std::uint8_t> head) {
  const std::vector<std::string> brands = Brands(head);
  if (HasBrand(brands, {"heic", "heix", "heim", "heis", "hevc", "hevx"})) return true;
  // AVIF shares the container; it has its own decoder.
  return HasBrand(brands, {"mif1", "msf1"}) && !HasBrand(brands, {"avif", "avis"});
}

bool SniffAvif(std::span<const std::uint8_t> head) {
  return HasBrand(Brands(head), {"avif", "avis"});
}

bool SniffWebp(std::span<const std::uint8_t> head) {
  // Only the two tags are compared; the RIFF chunk size in bytes 4..7 is not checked.
  return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
         std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

bool SniffJxl(std::span<const std::uint8_t> head) {
  return StartsWith(head, kJxlCodeStream) || StartsWith(head, kJxlContainer);
}

}  // namespace quenmoor::imaging
