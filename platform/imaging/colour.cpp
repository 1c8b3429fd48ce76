/*
 * Checks embedded ICC colour profiles before a colour library reads them, names a picture's colour
 * space for display, and decides whether its pixels need converting for the screen.
 * CheckIccProfile validates the header and tag table and hands each tag to CheckTag, which bounds
 * every size a table or curve claims against the bytes actually present. A picture's colour is
 * taken, in order of precedence, from an ICC profile, the CMYK flag, a stated primaries and
 * transfer pair, an sRGB flag, then chromaticities or gamma; ColourName and NeedsConversion follow
 * that same order. The display profile is held behind a mutex as a shared pointer, so a reader
 * keeps its copy alive while another thread replaces it. ConvertToDisplay hands the actual
 * conversion to a separately loaded module.
 */
#include "platform/imaging/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/imaging/decoder_module.h"

namespace quenmoor::imaging {

namespace {

// The profile header, after which come the four-byte tag count and the tag table.
constexpr std::size_t kHeaderBytes = 128;
// Each tag entry is signature, offset and size, four bytes each.
constexpr std::size_t kTagEntryBytes = 12;
// Real profiles have a dozen or two tags.
constexpr std::uint32_t kMaxTags = 256;
// lcms2 takes at most 15 channels into or out of a lookup table.
constexpr std::uint32_t kMaxTableChannels = 15;

// ICC numbers are big-endian, whatever the machine's order.
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
// The signature literal carries a terminating zero; only its four characters are compared.
bool Is(const std::uint8_t* p, const char (&signature)[5]) {
  return std::memcmp(p, signature, 4) == 0;
}

// A tag's bytes, checked to lie inside the profile.
using Tag = std::span<const std::uint8_t>;

// The samples of a grid of `points` per input over `in` inputs and `out` outputs, or more than
// kMaxTableSamples when larger (never overflows).
std::uint64_t GridSamples(const std::uint8_t* points, std::uint32_t in, std::uint32_t out,
                          bool samePoints) {
  // The product starts from the output count and multiplies in one input at a time; with 3 inputs
  // of 17 points and 3 outputs it is 3×17×17×17 = 14739.
  std::uint64_t samples = out;
  for (std::uint32_t i = 0; i < in; ++i) {
    const std::uint32_t n = samePoints ? points[0] : points[i];
    samples *= n;
    // Returning as soon as the cap is passed keeps later multiplies from running on an already
    // large product.
    if (samples > kMaxTableSamples) return kMaxTableSamples + 1;
  }
  return samples;
}

// The lut8 and lut16 types: a grid with the same points on every input, between curve tables.
const char* CheckLut(Tag tag, bool sixteen) {
  // Both types have the channel counts at 8 and 9 and the grid points at 10; lut16 adds its two
  // curve sizes at 48 and 50, hence the longer head.
  const std::size_t head = sixteen ? 52 : 48;
  if (tag.size() < head) return "a lookup table is cut short";
  const std::uint32_t in = tag[8], out = tag[9];
  if (in == 0 || out == 0 || in > kMaxTableChannels || out > kMaxTableChannels)
    return "a lookup table has an impossible number of channels";
  // One grid point count serves every input, so only tag[10] is checked.
  if (tag[10] < 2) return "a lookup table's grid has fewer than two points";
  const std::uint64_t grid = GridSamples(&tag[10], in, out, true);
  if (grid > kMaxTableSamples) return "a lookup table's grid is too large";
  // A lut8 always has 256-entry curves; only lut16 states its own sizes.
  const std::uint64_t inEntries = sixteen ? Be16(&tag[48]) : 256;
  const std::uint64_t outEntries = sixteen ? Be16(&tag[50]) : 256;
  if (sixteen && (inEntries < 2 || inEntries > 4096 || outEntries < 2 || outEntries > 4096))
    return "a lookup table's curves have an impossible size";
  // For a lut8 with 3 inputs, 3 outputs and 2 grid points: (256×3 + 24 + 256×3) × 1 = 1560 bytes;
  // lut16 entries are two bytes each.
  const std::uint64_t bytes = (inEntries * in + grid + outEntries * out) * (sixteen ? 2 : 1);
  if (bytes > tag.size() - head) return "a lookup table claims more data than the profile holds";
  return nullptr;
}

// A curve ('curv' or 'para') at `offset` of `tag`, as lutAtoB and lutBtoA keep them.
const char* CheckCurve(Tag tag, std::uint64_t offset, std::uint64_t* end);

// The lutAtoB and lutBtoA types: each part at its own offset, the grid with points per input.
const char* CheckLutAB(Tag tag) {
  // The head is the channel counts at 8 and 9 and five part offsets from 12: B curves, matrix, M
  // curves, grid, A curves.
  if (tag.size() < 32) return "a lookup table is cut short";
  const std::uint32_t in = tag[8], out = tag[9];
  if (in == 0 || out == 0 || in > kMaxTableChannels || out > kMaxTableChannels)
    return "a lookup table has an impossible number of channels";
  for (int part = 0; part < 5; ++part) {
    // A zero offset means the part is absent; others must start inside the tag, which later checks
    // rely on before subtracting.
    const std::uint32_t at = Be32(&tag[12 + part * 4]);
    if (at == 0) continue;
    if (at >= tag.size()) return "a lookup table's part lies outside it";
  }
  if (const std::uint32_t clut = Be32(&tag[24]); clut != 0) {
    // The grid head is 16 point counts (one byte per input), the precision at 16 and padding, 20
    // bytes in all, before the samples.
    if (tag.size() - clut < 20) return "a lookup table's grid is cut short";
    const std::uint8_t* points = &tag[clut];
    for (std::uint32_t i = 0; i < in; ++i) {
      if (points[i] < 2) return "a lookup table's grid has fewer than two points";
    }
    // The precision is the bytes per grid sample, one or two.
    const std::uint32_t precision = tag[clut + 16];
    if (precision != 1 && precision != 2) return "a lookup table's grid has an unknown precision";
    const std::uint64_t grid = GridSamples(points, in, out, false);
    if (grid > kMaxTableSamples) return "a lookup table's grid is too large";
    // The subtraction cannot wrap because the grid head was found to fit.
    if (grid * precision > tag.size() - clut - 20)
      return "a lookup table claims more data than the profile holds";
  }
  // The curves of the B, M and A parts: as many as the channels they stand on.
  const std::uint32_t counts[3] = {Be32(&tag[12]) != 0 ? (Is(tag.data(), "mAB ") ? out : in) : 0,
                                   Be32(&tag[20]) != 0 ? (Is(tag.data(), "mAB ") ? out : in) : 0,
                                   Be32(&tag[28]) != 0 ? (Is(tag.data(), "mAB ") ? in : out) : 0};
  // The B, M and A curve offsets; each set of curves is packed one after another from its offset.
  const int offsets[3] = {12, 20, 28};
  for (int part = 0; part < 3; ++part) {
    std::uint64_t at = Be32(&tag[offsets[part]]);
    for (std::uint32_t i = 0; i < counts[part]; ++i) {
      if (const char* bad = CheckCurve(tag, at, &at)) return bad;
      // The next curve starts on a four-byte boundary: a curve ending at 13 is followed by one at
      // 16.
      at = (at + 3) & ~std::uint64_t{3};
    }
  }
  return nullptr;
}

const char* CheckCurve(Tag tag, std::uint64_t offset, std::uint64_t* end) {
  // The first test keeps the subtraction from wrapping when the offset lies past the end.
  if (offset > tag.size() || tag.size() - offset < 12) return "a curve is cut short";
  const std::uint8_t* p = tag.data() + offset;
  std::uint64_t bytes = 0;
  if (Is(p, "curv")) {
    // A 'curv' holds its entry count at 8 and two bytes per entry: 256 entries make 524 bytes.
    bytes = 12 + std::uint64_t{Be32(p + 8)} * 2;
  } else if (Is(p, "para")) {
    // The parameter counts of function types 0 to 4, each parameter four bytes: type 3 makes 12 +
    // 20 = 32 bytes.
    static constexpr std::uint64_t kParameters[] = {1, 3, 4, 5, 7};
    const std::uint16_t function = Be16(p + 8);
    if (function > 4) return "a curve has an unknown function";
    bytes = 12 + kParameters[function] * 4;
  } else {
    return "a curve has an unknown type";
  }
  if (bytes > tag.size() - offset) return "a curve claims more data than the profile holds";
  if (end != nullptr) *end = offset + bytes;
  return nullptr;
}

// The tag types whose claimed sizes a colour library would allocate before reading them.
const char* CheckTag(Tag tag) {
  if (tag.size() < 8) return "a tag is too short";
  const std::uint8_t* p = tag.data();
  // A tag that is itself a curve starts at offset 0 and needs no end.
  if (Is(p, "curv") || Is(p, "para")) return CheckCurve(tag, 0, nullptr);
  if (Is(p, "mft1")) return CheckLut(tag, false);
  if (Is(p, "mft2")) return CheckLut(tag, true);
  if (Is(p, "mAB ") || Is(p, "mBA ")) return CheckLutAB(tag);
  // Multi-process elements (floating-point tables, segmented curves) come first when lcms2 reads
  // a profile; photo files never need them, and their nested counts are not worth trusting.
  if (Is(p, "mpet")) return "the profile uses floating-point tables";
  // A multilingual text: record count at 8, record size at 12, records from 16.
  if (Is(p, "mluc")) {
    if (tag.size() < 16) return "a text tag is cut short";
    const std::uint64_t records = Be32(p + 8), recordSize = Be32(p + 12);
    // The product cannot overflow: both factors are 32-bit values held in 64 bits.
    if (recordSize < 12 || records * recordSize > tag.size() - 16)
      return "a text tag claims more records than it holds";
  }
  if (Is(p, "desc")) {
    if (tag.size() < 12 || Be32(p + 8) > tag.size() - 12)
      return "a text tag claims more text than it holds";
  }
  // Tag types not listed here pass unchecked.
  return nullptr;
}

// The tag with `signature`, inside the profile, or empty. The profile has passed the table's
// checks (or the caller reads defensively: every size is checked here again).
Tag FindTag(std::span<const std::uint8_t> icc, const char (&signature)[5]) {
  if (icc.size() < kHeaderBytes + 4) return {};
  const std::uint64_t count = Be32(&icc[kHeaderBytes]);
  // The count is bounded by the entries the data can hold, so every entry read below lies inside.
  if (count > (icc.size() - kHeaderBytes - 4) / kTagEntryBytes) return {};
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = &icc[kHeaderBytes + 4 + i * kTagEntryBytes];
    if (!Is(entry, signature)) continue;
    const std::uint64_t offset = Be32(entry + 4), size = Be32(entry + 8);
    // Only the first entry with the signature counts; if its offset or size falls outside, the
    // result is empty without searching further.
    if (offset > icc.size() || size > icc.size() - offset) return {};
    return icc.subspan(offset, size);
  }
  return {};
}

void AppendUtf8(std::string& out, char32_t c) {
  // C0 controls, DEL and C1 controls are dropped; everything else is encoded as UTF-8 by its
  // value.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return;  // no control characters
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Names longer than this are cut: they end up in a dialog and in reports.
constexpr std::size_t kMaxNameCharacters = 120;

std::string Trim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Only spaces are trimmed, at both ends.
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

// A number with at most two decimals (halves away from zero), without trailing zeros.
std::string Number(double value) {
  char text[32];
  // Rounding before formatting gives halves away from zero, which printf's rounding of the binary
  // value need not.
  std::snprintf(text, sizeof text, "%.2f", std::round(value * 100) / 100);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  // "2.20" becomes "2.2" and "2.00" becomes "2."; the dot then goes, leaving "2".
  if (out.back() == '.') out.pop_back();
  return out;
}

const char* PrimariesName(std::uint8_t primaries) {
  // Codes 0, 1 and 2 share one name; DescriptionIsSrgb treats the same three as sRGB primaries.
  switch (primaries) {
    case 0:
    case 1:
    case 2:
      return "BT.709";
    case 4:
      return "BT.470 M";
    case 5:
      return "BT.601 625";
    case 6:
    case 7:
      return "BT.601 525";
    case 8:
      return "generic film";
    case 9:
      return "BT.2020";
    case 11:
      return "DCI-P3";
    case 12:
      return "Display P3";
    case 22:
      return "EBU 3213";
    default:
      return nullptr;
  }
}

const char* TransferName(std::uint8_t transfer) {
  switch (transfer) {
    case 1:
    case 6:
    case 14:
    case 15:
      return "BT.709 transfer";
    case 4:
      return "gamma 2.2";
    case 5:
      return "gamma 2.8";
    case 8:
      return "linear";
    case 0:
    case 2:
    case 13:
      return "sRGB transfer";
    case 16:
      return "PQ";
    case 18:
      return "HLG";
    default:
      return nullptr;
  }
}

bool DescriptionStated(const ColourInfo& c) {
  // Zero in both fields means nothing was stated; a stated zero cannot be told from a missing one.
  return c.primaries != 0 || c.transfer != 0;
}

bool DescriptionKnown(const ColourInfo& c) {
  return PrimariesName(c.primaries) != nullptr && TransferName(c.transfer) != nullptr;
}

bool DescriptionIsSrgb(const ColourInfo& c) {
  // Primaries 0 to 2 with transfer 0 to 2 or 13 count as sRGB, the same codes the name tables give
  // the BT.709 primaries and sRGB transfer.
  return (c.primaries <= 2) && (c.transfer <= 2 || c.transfer == 13);
}

// The gAMA chunk's value when it is usable (1/10 to 10 as a display gamma).
bool GammaUsable(const ColourInfo& c) {
  return c.gamma >= 0.1 && c.gamma <= 10;
}

bool ProfileUsable(const ColourInfo& c) {
  // An embedded profile that fails the checks is not usable, and the callers below then treat the
  // picture as sRGB.
  return !c.icc.empty() && CheckIccProfile(c.icc).empty();
}

// Whether an RGB profile is sRGB by name and by its primaries (as XYZ in the D50 connection
// space): most cameras and phones embed one, and converting sRGB to sRGB changes nothing.
bool SrgbProfile(std::span<const std::uint8_t> icc) {
  // Callers pass only profiles that passed CheckIccProfile, which guarantees the header bytes read
  // here; rfind at position 0 tests that the description starts with "sRGB".
  if (!Is(&icc[16], "RGB ") || IccDescription(icc).rfind("sRGB", 0) != 0) return false;
  static constexpr struct {
    char tag[5];
    double xyz[3];
  } kColorants[] = {{"rXYZ", {0.4361, 0.2225, 0.0139}},
                    {"gXYZ", {0.3851, 0.7169, 0.0971}},
                    {"bXYZ", {0.1431, 0.0606, 0.7141}}};
  for (const auto& colorant : kColorants) {
    const Tag tag = FindTag(icc, colorant.tag);
    if (tag.size() < 20 || !Is(tag.data(), "XYZ ")) return false;
    for (int i = 0; i < 3; ++i) {
      // Each XYZ component is signed 16.16 fixed point: 0x0000DF3B is 57147/65536, about 0.8720.
      const double value = static_cast<std::int32_t>(Be32(&tag[8 + i * 4])) / 65536.0;
      if (std::abs(value - colorant.xyz[i]) > 0.003) return false;
    }
  }
  return true;
}

}  // namespace

// An empty string means the profile passed; any other value says what is wrong.
std::string CheckIccProfile(std::span<const std::uint8_t> icc) {
  if (icc.size() < kHeaderBytes + 4) return "the colour profile is cut short";
  if (icc.size() > kMaxProfileBytes) return "the colour profile is too large";
  // The declared size may be smaller than the data, and only the declared bytes are checked and
  // read after this.
  const std::uint64_t size = Be32(&icc[0]);
  if (size < kHeaderBytes + 4 || size > icc.size())
    return "the colour profile's size does not match its data";
  icc = icc.first(size);
  if (!Is(&icc[36], "acsp")) return "the colour profile has no profile signature";
  // Byte 8 holds the major version; only 2, 3 and 4 are accepted.
  if (icc[8] < 2 || icc[8] > 4) return "the colour profile has an unknown version";
  const std::uint8_t* kind = &icc[12];
  if (!Is(kind, "mntr") && !Is(kind, "scnr") && !Is(kind, "prtr") && !Is(kind, "spac"))
    return "the colour profile is not one for pictures";
  const std::uint8_t* space = &icc[16];
  if (!Is(space, "RGB ") && !Is(space, "GRAY") && !Is(space, "CMYK"))
    return "the colour profile is for an unsupported colour space";
  if (!Is(&icc[20], "XYZ ") && !Is(&icc[20], "Lab "))
    return "the colour profile's connection space is unknown";

  // Ten tags need 128 + 4 + 10×12 = 252 bytes of declared size.
  const std::uint64_t count = Be32(&icc[kHeaderBytes]);
  if (count > kMaxTags || count > (size - kHeaderBytes - 4) / kTagEntryBytes)
    return "the colour profile claims more tags than it holds";
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = &icc[kHeaderBytes + 4 + i * kTagEntryBytes];
    const std::uint64_t offset = Be32(entry + 4), length = Be32(entry + 8);
    // A tag may not start inside the header or the tag count.
    if (offset < kHeaderBytes + 4 || offset > size || length > size - offset)
      return "a tag of the colour profile lies outside it";
    if (const char* bad = CheckTag(icc.subspan(offset, length)))
      return std::string("the colour profile is damaged (") + bad + ")";
  }
  return {};
}

std::string IccDescription(std::span<const std::uint8_t> icc) {
  const Tag tag = FindTag(icc, "desc");
  std::string out;
  if (tag.size() >= 12 && Is(tag.data(), "desc")) {
    // The length at 8 is bounded by the bytes the tag holds; the loop also stops at the first
    // zero.
    const std::size_t length = std::min<std::size_t>(Be32(&tag[8]), tag.size() - 12);
    for (std::size_t i = 0; i < length && tag[12 + i] != 0; ++i) {
      // The version 2 description is ASCII; other bytes are read as Latin-1.
      AppendUtf8(out, tag[12 + i]);
      // The check comes after appending, so the text is cut just after kMaxNameCharacters bytes.
      if (i >= kMaxNameCharacters) break;
    }
  } else if (tag.size() >= 16 && Is(tag.data(), "mluc")) {
    const std::uint64_t records = Be32(&tag[8]), recordSize = Be32(&tag[12]);
    if (recordSize < 12 || records == 0 || records * recordSize > tag.size() - 16) return {};
    // English when there is an English text, else the first.
    std::uint64_t chosen = 0;
    for (std::uint64_t i = 0; i < records; ++i) {
      // Each record begins with a two-letter language code, compared here with "en".
      if (tag[16 + i * recordSize] == 'e' && tag[17 + i * recordSize] == 'n') {
        chosen = i;
        break;
      }
    }
    const std::uint8_t* record = &tag[16 + chosen * recordSize];
    // A record's text length is at 4 and its offset at 8, both counted from the start of the tag.
    const std::uint64_t length = Be32(record + 4), offset = Be32(record + 8);
    if (offset > tag.size() || length > tag.size() - offset) return {};
    std::size_t characters = 0;
    // The text is UTF-16 big-endian; i + 1 < length keeps a last odd byte from being read.
    for (std::uint64_t i = 0; i + 1 < length && characters < kMaxNameCharacters; i += 2) {
      char32_t c = Be16(&tag[offset + i]);
      if (c == 0) break;
      // A high surrogate followed in range by a low one joins it: 0xD83D, 0xDE00 give 0x1F600.
      if (c >= 0xD800 && c < 0xDC00 && i + 3 < length) {
        const char32_t low = Be16(&tag[offset + i + 2]);
        if (low >= 0xDC00 && low < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      // A surrogate left unpaired becomes the replacement character.
      if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
      AppendUtf8(out, c);
      ++characters;
    }
  }
  return Trim(std::move(out));
}

std::string ColourName(const ColourInfo& c) {
  if (!c.icc.empty()) {
    // A damaged profile is shown as sRGB, matching NeedsConversion, which leaves such pictures
    // unconverted.
    if (!ProfileUsable(c)) return "sRGB";
    std::string name = IccDescription(c.icc);
    return name.empty() ? "ICC profile" : name;
  }
  if (c.cmyk) return "CMYK";
  if (DescriptionStated(c)) {
    // Codes the tables cannot name are shown as sRGB; NeedsConversion leaves them unconverted too.
    if (!DescriptionKnown(c)) return "sRGB";
    if (DescriptionIsSrgb(c)) return "sRGB";
    if (c.primaries == 9 && c.transfer == 16) return "BT.2100 PQ";
    if (c.primaries == 9 && c.transfer == 18) return "BT.2100 HLG";
    if (c.primaries == 12 && (c.transfer == 13 || c.transfer <= 2)) return "Display P3";
    const bool videoTransfer =
        c.transfer == 1 || c.transfer == 6 || c.transfer == 14 || c.transfer == 15;
    if (c.primaries == 1 && videoTransfer) return "BT.709";
    if (c.primaries == 9 && videoTransfer) return "BT.2020";
    // Both names are non-null here, since DescriptionKnown passed.
    return std::string(PrimariesName(c.primaries)) + ", " + TransferName(c.transfer);
  }
  if (c.srgbChunk) return "sRGB";
  if (c.hasChromaticities || GammaUsable(c)) {
    // The value is inverted to show a display gamma: 0.45455 gives 1/0.45455 ≈ 2.2, shown as
    // "gamma 2.2".
    const std::string gamma = GammaUsable(c) ? "gamma " + Number(1 / c.gamma) : "sRGB transfer";
    return c.hasChromaticities ? "chromaticities, " + gamma : gamma;
  }
  return "sRGB";
}

// Follows ColourName's order of precedence, so each name shown agrees with whether the pixels are
// converted.
bool NeedsConversion(const ColourInfo& c) {
  if (c.cmyk) return false;  // the decoder converted its inks itself
  if (!c.icc.empty()) return ProfileUsable(c) && !SrgbProfile(c.icc);
  if (DescriptionStated(c)) return DescriptionKnown(c) && !DescriptionIsSrgb(c);
  if (c.srgbChunk) return false;
  return c.hasChromaticities || GammaUsable(c);
}

std::vector<std::uint8_t> AdobeRgbProfile() {
  // Adobe's published matrix (adapted to the D50 connection space) and gamma 563/256.
  static constexpr char kName[] = "Adobe RGB (1998)";
  static constexpr double kXyz[4][3] = {{0.6097559, 0.3111145, 0.0194702},
                                        {0.2052401, 0.6256714, 0.0608902},
                                        {0.1492240, 0.0632141, 0.7445396},
                                        {0.9504547, 1.0, 1.0890503}};
  // The header is filled in place and everything after it is appended, so offsets below are
  // positions in `p`.
  std::vector<std::uint8_t> p(kHeaderBytes, 0);
  const auto put32 = [&p](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) p.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  const auto fixed = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 65536)); };
  std::memcpy(&p[12], "mntr", 4);
  std::memcpy(&p[16], "RGB ", 4);
  std::memcpy(&p[20], "XYZ ", 4);
  std::memcpy(&p[36], "acsp", 4);
  // Version 2.1: major 2, minor and bug-fix nibbles 1 and 0.
  p[8] = 2, p[9] = 0x10;
  // The header's illuminant at 68, in 16.16 fixed point: 0.9642 becomes lround(63189.8) = 63190.
  const std::uint32_t d50[3] = {fixed(0.9642), fixed(1.0), fixed(0.8249)};
  for (int i = 0; i < 3; ++i) {
    for (int b = 0; b < 4; ++b)
      p[68 + i * 4 + b] = static_cast<std::uint8_t>(d50[i] >> (24 - 8 * b));
  }
  // Tags: desc, rXYZ, gXYZ, bXYZ, wtpt, then one curve for all three channels.
  const std::uint32_t descSize = 12 + sizeof kName + 78;
  // Eight entries: 128 + 4 + 96 = 228, where the desc tag starts.
  const std::uint32_t tableEnd = kHeaderBytes + 4 + 8 * kTagEntryBytes;
  // The desc size is 12 + 17 + 78 = 107, rounded up to 108, so the XYZ tags start at 336.
  const std::uint32_t descAt = tableEnd, xyzAt = descAt + ((descSize + 3) & ~3u);
  // Four XYZ tags of 20 bytes put the curve at 416.
  const std::uint32_t curveAt = xyzAt + 4 * 20;
  // The tag count.
  put32(8);
  const auto entry = [&](const char* tag, std::uint32_t at, std::uint32_t size) {
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(tag[i]));
    put32(at), put32(size);
  };
  entry("desc", descAt, descSize);
  entry("rXYZ", xyzAt, 20), entry("gXYZ", xyzAt + 20, 20), entry("bXYZ", xyzAt + 40, 20);
  entry("wtpt", xyzAt + 60, 20);
  // The three channels point at one shared 14-byte curve.
  entry("rTRC", curveAt, 14), entry("gTRC", curveAt, 14), entry("bTRC", curveAt, 14);
  p.insert(p.end(), {'d', 'e', 's', 'c', 0, 0, 0, 0});
  put32(sizeof kName);
  p.insert(p.end(), kName, kName + sizeof kName);
  // The name ends at 228 + 12 + 17 = 257; zeros fill to 336, covering the 78 bytes and one byte of
  // padding.
  p.resize(xyzAt, 0);  // the Unicode and ScriptCode parts, empty, and padding
  for (const auto& xyz : kXyz) {
    p.insert(p.end(), {'X', 'Y', 'Z', ' ', 0, 0, 0, 0});
    for (double v : xyz) put32(fixed(v));
  }
  p.insert(p.end(), {'c', 'u', 'r', 'v', 0, 0, 0, 0});
  put32(1);
  // 2×256 + 51 = 563.
  p.insert(p.end(), {2, 51, 0, 0});  // 563 / 256 as u8Fixed8, and padding
  const auto size = static_cast<std::uint32_t>(p.size());
  // The total size, 432 bytes, is written into the header last, once everything is appended.
  for (int b = 0; b < 4; ++b) p[b] = static_cast<std::uint8_t>(size >> (24 - 8 * b));
  return p;
}

namespace {

// Function statics are created on first use, avoiding any order of initialization between files.
std::mutex& DisplayLock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<const std::vector<std::uint8_t>>& DisplayHeld() {
  static std::shared_ptr<const std::vector<std::uint8_t>> held;
  return held;
}

}  // namespace

// Returns why a profile was refused, or an empty string; an empty, refused or sRGB profile all
// leave no display profile held.
std::string SetDisplayProfile(std::vector<std::uint8_t> icc) {
  std::string why;
  if (!icc.empty()) {
    why = CheckIccProfile(icc);
    if (why.empty()) {
      // Safe because CheckIccProfile has bounded the declared size by the data's size.
      icc.resize(Be32(icc.data()));  // the property may carry padding after the profile
      if (!Is(&icc[12], "mntr") || !Is(&icc[16], "RGB "))
        why = "the colour profile is not one for an RGB display";
    }
    // An sRGB display needs no conversion, so it is held as none.
    if (!why.empty() || SrgbProfile(icc)) icc.clear();
  }
  // The shared pointer is built outside the lock, keeping the locked part to a pointer swap; the
  // old profile is freed when its last reader lets go.
  auto held =
      icc.empty() ? nullptr : std::make_shared<const std::vector<std::uint8_t>>(std::move(icc));
  const std::lock_guard<std::mutex> guard(DisplayLock());
  DisplayHeld() = std::move(held);
  return why;
}

// The copy of the pointer keeps the profile alive for the caller even if it is replaced meanwhile.
std::shared_ptr<const std::vector<std::uint8_t>> DisplayProfile() {
  const std::lock_guard<std::mutex> guard(DisplayLock());
  return DisplayHeld();
}

bool ConvertToDisplay(const ColourInfo& colour, std::span<const std::uint8_t> display,
                      PixelStore& store, std::string* why) {
  // No display profile and a picture already fine for sRGB need no work.
  if (display.empty() && !NeedsConversion(colour)) return true;
  // A picture made for this very display is shown as stored.
  if (!display.empty() && !colour.cmyk &&
      std::equal(display.begin(), display.end(), colour.icc.begin(), colour.icc.end()))
    return true;
  std::string problem;
  // The conversion lives in a module loaded by name; a load failure reports its problem.
  const auto* table =
      static_cast<const ColourTable*>(LoadModuleTable("colour", kColourModuleEntry, problem));
  if (table == nullptr || store.Empty()) {
    if (why != nullptr) *why = table == nullptr ? problem : "there is no picture";
    return false;
  }
  // When `why` is null, any message from the conversion goes into the local string and is dropped.
  return table->Convert(colour, display, store.Data(), store.Width(), store.Height(),
                        why != nullptr ? *why : problem);
}

}  // namespace quenmoor::imaging
