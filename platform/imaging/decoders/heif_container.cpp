/*
 * Reads the box structure of a HEIF-family file far enough to describe its primary picture without
 * decoding it: item type, coded size, orientation and crop, colour, bit depth, alpha, EXIF and,
 * for simple grids, where each HEVC tile lies. ReadHeifContainer reads the first top-level meta
 * box whole, splits it into child boxes and fills an Items map from iinf, iref, iloc and ipma
 * while ipco's property boxes are gathered into one list; every later step looks properties up by
 * each item's 1-based indexes into that list. Transforms composes irot, imir and clap in
 * association order into one orientation and a crop in coded coordinates, using Unturn,
 * CleanAperture and ComposeOrientations. Damage returns false with a reason; features this cannot
 * handle only set `unsupported`.
 */
#include "platform/imaging/decoders/heif_container.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/colour.h"

namespace quenmoor::imaging {

namespace {

// The meta box of a phone picture is a few KB, of a large grid some tens; far larger ones are
// refused before they are read.
constexpr std::uint64_t kMaxMetaBytes = 4ull << 20;
// The most top-level boxes scanned while looking for meta.
constexpr int kMaxTopLevelBoxes = 4096;
// Real files derive at most a grid of coded tiles, with its alpha; deeper nesting is refused
// before a library recurses through it.
constexpr std::uint32_t kMaxDerivationDepth = 4;

using Bytes = std::span<const std::uint8_t>;

// Reads n big-endian bytes at `at` with no bounds check: callers make sure they are there.
std::uint32_t Be(Bytes b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
  return v;
}

// `body` points into the buffer the box was split from, so it is valid only while that buffer
// lives; `type` is the 4-character type NUL-terminated.
struct Box {
  char type[5] = {};
  Bytes body;  // after the header
};

// The boxes within `data`, in order; false when one overruns it.
bool Children(Bytes data, std::vector<Box>& out) {
  std::size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 8) return false;
    std::uint64_t size = Be(data, at, 4);
    std::size_t header = 8;
    if (size == 1) {
      if (data.size() - at < 16) return false;
      size = (std::uint64_t{Be(data, at + 8, 4)} << 32) | Be(data, at + 12, 4);
      header = 16;
    } else if (size == 0) {
      size = data.size() - at;
    }
    // A box smaller than its own header or longer than what is left fails the whole list; boxes
    // already found stay in `out`.
    if (size < header || size > data.size() - at) return false;
    Box box;
    std::memcpy(box.type, data.data() + at + 4, 4);
    box.body = data.subspan(at + header, static_cast<std::size_t>(size) - header);
    out.push_back(box);
    at += static_cast<std::size_t>(size);
  }
  return true;
}

bool Is(const Box& box, const char* type) {
  return std::memcmp(box.type, type, 4) == 0;
}

// A reader over a box's body that fails instead of reading past it.
struct Cursor {
  Bytes b;
  std::size_t at = 0;
  bool ok = true;
  std::uint32_t Get(int n) {
    if (!ok || b.size() - at < static_cast<std::size_t>(n)) {
      ok = false;
      return 0;
    }
    const std::uint32_t v = Be(b, at, n);
    at += static_cast<std::size_t>(n);
    return v;
  }
};

// One item, collected from several boxes in any order; fields no box mentions keep their defaults.
struct Item {
  std::uint32_t id = 0;
  char type[5] = {};
  // Where the item's first bytes lie: in the file, or (construction method 1) in idat.
  bool located = false;
  bool inIdat = false;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::vector<std::uint32_t> inputs;       // dimg references
  std::vector<std::uint32_t> auxiliaryOf;  // auxl references: the pictures this one belongs to
  std::vector<std::uint32_t> describes;    // cdsc references: the pictures this metadata is of
  // How many extents iloc lists; only the first one's position and length are kept.
  std::uint32_t extents = 0;
  std::vector<std::uint16_t> properties;  // ipco indexes from 1, in association order
};

using Items = std::unordered_map<std::uint32_t, Item>;

const Item* Find(const Items& items, std::uint32_t id) {
  const auto found = items.find(id);
  return found == items.end() ? nullptr : &found->second;
}

// Creates the item on its first mention, so iinf, iref, iloc and ipma can name ids in any order.
Item& Ensure(Items& items, std::uint32_t id) {
  Item& item = items[id];
  item.id = id;
  return item;
}

// Takes each item's type from iinf; the entry count (2 bytes in version 0, else 4) is skipped and
// the child boxes are walked instead.
bool ReadItemInfo(Bytes body, Items& items) {
  Cursor c{body};
  const std::uint32_t version = c.Get(1);
  c.Get(3);
  c.Get(version == 0 ? 2 : 4);
  if (!c.ok) return false;
  std::vector<Box> entries;
  if (!Children(body.subspan(c.at), entries)) return false;
  for (const Box& entry : entries) {
    if (!Is(entry, "infe")) continue;
    Cursor e{entry.body};
    const std::uint32_t v = e.Get(1);
    e.Get(3);
    if (v < 2) continue;  // the first versions name no item type
    // Version 2 entries have 16-bit item ids, later versions 32-bit ones.
    const std::uint32_t id = e.Get(v == 2 ? 2 : 4);
    e.Get(2);  // protection index
    // The item type's 4 bytes must follow the protection index.
    if (!e.ok || e.b.size() - e.at < 4) return false;
    Item& item = Ensure(items, id);
    std::memcpy(item.type, e.b.data() + e.at, 4);
  }
  return true;
}

// Keeps the dimg, auxl and cdsc references, appended to the referring item's list, so repeated
// references accumulate; ids are 2 bytes in version 0, else 4.
bool ReadReferences(Bytes body, Items& items) {
  Cursor c{body};
  const std::uint32_t version = c.Get(1);
  c.Get(3);
  if (!c.ok) return false;
  std::vector<Box> refs;
  if (!Children(body.subspan(c.at), refs)) return false;
  const int idBytes = version == 0 ? 2 : 4;
  for (const Box& ref : refs) {
    // Points at the member list this reference type fills.
    std::vector<std::uint32_t> Item::*list = nullptr;
    if (Is(ref, "dimg")) {
      list = &Item::inputs;
    } else if (Is(ref, "auxl")) {
      list = &Item::auxiliaryOf;
    } else if (Is(ref, "cdsc")) {
      list = &Item::describes;
    } else {
      continue;
    }
    Cursor r{ref.body};
    const std::uint32_t from = r.Get(idBytes);
    const std::uint32_t count = r.Get(2);
    Item& item = Ensure(items, from);
    for (std::uint32_t i = 0; i < count && r.ok; ++i) (item.*list).push_back(r.Get(idBytes));
    if (!r.ok) return false;
  }
  return true;
}

// Records each item's first extent from iloc; any malformed field fails the whole box.
bool ReadLocations(Bytes body, Items& items) {
  Cursor c{body};
  const std::uint32_t version = c.Get(1);
  c.Get(3);
  const std::uint32_t sizes = c.Get(2);
  // Four 4-bit sizes packed in 16 bits: 0x4400 gives offset and length sizes of 4 and no base
  // offset, and the index size exists only from version 1.
  const int offsetSize = static_cast<int>(sizes >> 12), lengthSize = (sizes >> 8) & 15;
  const int baseSize = (sizes >> 4) & 15, indexSize = version >= 1 ? sizes & 15 : 0;
  const auto valid = [](int n) { return n == 0 || n == 4 || n == 8; };
  if (!c.ok || version > 2 || !valid(offsetSize) || !valid(lengthSize) || !valid(baseSize) ||
      !valid(indexSize)) {
    return false;
  }
  // A field of size 0 is absent and reads as 0; 8-byte fields are two 4-byte reads.
  const auto get = [&c](int n) -> std::uint64_t {
    if (n <= 4) return n == 0 ? 0 : c.Get(n);
    const std::uint64_t high = c.Get(4);
    return (high << 32) | c.Get(4);
  };
  const std::uint32_t count = c.Get(version < 2 ? 2 : 4);
  for (std::uint32_t i = 0; i < count && c.ok; ++i) {
    const std::uint32_t id = c.Get(version < 2 ? 2 : 4);
    // The construction method is the low 4 bits of a 16-bit field, present from version 1; before
    // that it is 0, data in the file.
    const std::uint32_t method = version >= 1 ? c.Get(2) & 15 : 0;
    c.Get(2);  // data reference index
    const std::uint64_t base = get(baseSize);
    const std::uint32_t extents = c.Get(2);
    for (std::uint32_t e = 0; e < extents && c.ok; ++e) {
      get(indexSize);
      const std::uint64_t offset = get(offsetSize);
      const std::uint64_t length = get(lengthSize);
      // All extents are read to keep the cursor in step, but only the first is kept, and only for
      // method 0 (file) or 1 (idat).
      if (e != 0 || !c.ok || method > 1) continue;
      Item& item = Ensure(items, id);
      item.extents = extents;
      // When base + offset wraps, the item stays unlocated and is not read.
      item.located = base + offset >= base;  // no wrap
      item.inIdat = method == 1;
      item.offset = base + offset;
      item.length = length;
    }
  }
  return c.ok;
}

// Appends each item's property indexes; flag bit 0 selects 15-bit indexes in 2 bytes over 7-bit
// ones in 1 byte, and the top bit of each is masked off. Ids are 2 bytes in version 0, else 4.
bool ReadAssociations(Bytes body, Items& items) {
  Cursor c{body};
  const std::uint32_t version = c.Get(1);
  const std::uint32_t flags = c.Get(3);
  const std::uint32_t count = c.Get(4);
  for (std::uint32_t i = 0; i < count && c.ok; ++i) {
    const std::uint32_t id = c.Get(version < 1 ? 2 : 4);
    const std::uint32_t n = c.Get(1);
    if (!c.ok) break;
    Item& item = Ensure(items, id);
    for (std::uint32_t k = 0; k < n && c.ok; ++k) {
      const std::uint32_t v = (flags & 1) ? c.Get(2) & 0x7FFF : c.Get(1) & 0x7F;
      item.properties.push_back(static_cast<std::uint16_t>(v));
    }
  }
  return c.ok;
}

// Where displayed position (u, v) of a picture stored as w x h with `orientation` lies as stored.
void Unturn(std::uint8_t orientation, std::int64_t w, std::int64_t h, std::int64_t u,
            std::int64_t v, std::int64_t& x, std::int64_t& y) {
  switch (orientation) {
    case 2:
      x = w - 1 - u, y = v;
      break;
    case 3:
      x = w - 1 - u, y = h - 1 - v;
      break;
    case 4:
      x = u, y = h - 1 - v;
      break;
    case 5:
      x = v, y = u;
      break;
    case 6:
      x = v, y = h - 1 - u;
      break;
    case 7:
      x = w - 1 - v, y = h - 1 - u;
      break;
    case 8:
      x = w - 1 - v, y = u;
      break;
    default:
      x = u, y = v;
      break;
  }
}

// The clean aperture's fractions have 32-bit parts: their sums need more than 64 bits.
__extension__ typedef __int128 Wide;

// floor(n / d) for d > 0.
Wide FloorDiv(Wide n, Wide d) {
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

}  // namespace

// `values` holds the crop's width, height, horizontal offset and vertical offset, each as
// numerator then denominator; outputs the crop's left, top, width and height, and fails on a zero
// denominator or a crop not wholly inside the picture.
bool CleanAperture(const std::uint32_t values[8], std::int64_t width, std::int64_t height,
                   std::int64_t& left, std::int64_t& top, std::int64_t& cw, std::int64_t& ch) {
  std::int64_t v[8];
  for (int i = 0; i < 8; ++i) v[i] = values[i];
  if (v[1] == 0 || v[3] == 0 || v[5] == 0 || v[7] == 0) return false;
  // Offsets are signed; sizes and denominators are not.
  const auto sign = [](std::int64_t u) { return u >= (1ll << 31) ? u - (1ll << 32) : u; };
  const auto edge = [&](std::int64_t sizeN, std::int64_t sizeD, std::int64_t offN,
                        std::int64_t offD, std::int64_t full, std::int64_t& start,
                        std::int64_t& size) {
    if (offD >= (1ll << 31)) return false;
    // start = off + (full - 1) / 2 - (size - 1) / 2, over the denominator 2 * offD * sizeD.
    const Wide d = Wide{2} * offD * sizeD;
    const Wide n =
        Wide{2} * sign(offN) * sizeD + Wide{full - 1} * offD * sizeD - (Wide{sizeN} - sizeD) * offD;
    start = static_cast<std::int64_t>(FloorDiv(n, d));
    // The size rounded to the nearest whole pixel, halves upward: 801/2 gives 1604 / 4 = 401.
    size = static_cast<std::int64_t>((Wide{2} * sizeN + sizeD) / (Wide{2} * sizeD));
    return size >= 1 && start >= 0 && start + size <= full;
  };
  return edge(v[0], v[1], v[4], v[5], width, left, cw) &&
         edge(v[2], v[3], v[6], v[7], height, top, ch);
}

namespace {

// The size of the picture before its transforms: a grid's own output size, as libheif takes it
// (its writer has put the turned size in a grid's ispe), else the ispe.
bool CodedSize(const Item& item, const std::vector<Box>& properties, const std::uint8_t* grid,
               std::size_t gridLength, std::uint32_t& width, std::uint32_t& height) {
  // The grid descriptor has a version byte, a flags byte whose bit 0 selects 32-bit output sizes
  // over 16-bit, 1-byte row and column counts, then the width and height.
  if (grid != nullptr) {
    Cursor c{Bytes(grid, gridLength)};
    c.Get(1);
    const int n = (c.Get(1) & 1) ? 4 : 2;
    c.Get(2);  // rows and columns
    width = c.Get(n);
    height = c.Get(n);
    return c.ok;
  }
  // Without a grid, the first ispe associated with the item gives the size, after the box's 4
  // bytes of version and flags.
  for (const std::uint16_t index : item.properties) {
    if (index == 0 || index > properties.size() || !Is(properties[index - 1], "ispe")) continue;
    Cursor c{properties[index - 1].body};
    c.Get(4);
    width = c.Get(4);
    height = c.Get(4);
    return c.ok;
  }
  return false;
}

// Walks the item's properties in association order, composing each irot and imir onto the
// orientation so far, and narrowing the shown part at each clap; false with a reason only when a
// crop is malformed or falls outside the part shown so far.
bool Transforms(const Item& item, const std::vector<Box>& properties, HeifContainer& out,
                std::string& reason, const std::string& name) {
  std::uint8_t orientation = 1;
  // The shown part, in coded coordinates.
  std::int64_t cx = 0, cy = 0, cw = out.codedWidth, ch = out.codedHeight;
  for (const std::uint16_t index : item.properties) {
    if (index == 0 || index > properties.size()) continue;
    const Box& p = properties[index - 1];
    if (Is(p, "irot")) {
      if (p.body.empty()) continue;
      static constexpr std::uint8_t kTurn[4] = {1, 8, 3, 6};  // anticlockwise quarter turns
      orientation = ComposeOrientations(orientation, kTurn[p.body[0] & 3]);
    } else if (Is(p, "imir")) {
      if (p.body.empty()) continue;
      // 1 exchanges left and right, 0 top and bottom.
      orientation = ComposeOrientations(orientation, (p.body[0] & 1) ? 2 : 4);
    } else if (Is(p, "clap")) {
      // Orientations 5 to 8 exchange width and height, so the crop is measured against the sides
      // as displayed at this point.
      const bool swapped = orientation >= 5;
      std::int64_t left = 0, top = 0, w = 0, h = 0;
      Cursor c{p.body};
      std::uint32_t values[8];
      for (std::uint32_t& v : values) v = c.Get(4);
      if (!c.ok || !CleanAperture(values, swapped ? ch : cw, swapped ? cw : ch, left, top, w, h)) {
        reason = "the " + name + " file's crop lies outside its picture";
        return false;
      }
      // The crop's corners as stored.
      std::int64_t x0, y0, x1, y1;
      // A turn or mirror can make either corner the first one as stored, hence the minimum and
      // absolute difference: at orientation 3 with cw = 100, a crop at left 10 of width 80 maps to
      // x0 = 89 and x1 = 10, giving cx += 10 and cw = 80.
      Unturn(orientation, cw, ch, left, top, x0, y0);
      Unturn(orientation, cw, ch, left + w - 1, top + h - 1, x1, y1);
      cx += std::min(x0, x1), cy += std::min(y0, y1);
      cw = std::abs(x1 - x0) + 1, ch = std::abs(y1 - y0) + 1;
    }
  }
  out.orientation = orientation;
  out.cropX = static_cast<std::uint32_t>(cx), out.cropY = static_cast<std::uint32_t>(cy);
  out.cropWidth = static_cast<std::uint32_t>(cw), out.cropHeight = static_cast<std::uint32_t>(ch);
  return true;
}

// How deep the derivations under `primary` nest, counted up to one past the limit.
std::uint32_t Depth(const Items& items, const Item& primary) {
  std::vector<std::uint32_t> level = primary.inputs, next;
  std::unordered_set<std::uint32_t> seen;
  std::uint32_t depth = level.empty() ? 0 : 1;
  while (!level.empty() && depth <= kMaxDerivationDepth) {
    next.clear();
    seen.clear();
    for (const std::uint32_t id : level) {
      const Item* item = Find(items, id);
      if (item == nullptr) continue;
      for (const std::uint32_t input : item->inputs) {
        // Duplicates are dropped within one level only, since `seen` is cleared for each level.
        if (seen.insert(input).second) next.push_back(input);
      }
    }
    if (!next.empty()) ++depth;
    level.swap(next);
  }
  return depth;
}

// The grid's tiles when each is an HEVC picture stored in one piece in the file, all of one size
// and decoder configuration, with no transform of their own: the grids phones write. Leaves
// `out` empty for any other grid.
void SimpleTiles(const Items& items, const Item& primary, const std::vector<Box>& properties,
                 const std::uint8_t* grid, std::size_t gridLength, std::uint64_t fileSize,
                 HeifContainer::Grid& out) {
  // Fewer than 8 bytes cannot hold even 16-bit output sizes.
  if (gridLength < 8) return;
  // Bytes 2 and 3 hold one less than the rows and the columns, so 0 and 0 make a single tile; the
  // primary must reference exactly rows x columns tiles.
  const std::uint32_t rows = grid[2] + 1u, columns = grid[3] + 1u;
  if (primary.inputs.size() != std::size_t{rows} * columns) return;
  HeifContainer::Grid g;
  g.rows = rows;
  g.columns = columns;
  const Box* config = nullptr;
  for (const std::uint32_t id : primary.inputs) {
    const Item* tile = Find(items, id);
    // Every tile must be an HEVC item in a single extent in the file, lying wholly inside it.
    if (tile == nullptr || std::memcmp(tile->type, "hvc1", 4) != 0 || !tile->located ||
        tile->inIdat || tile->extents != 1 || tile->length == 0 || tile->offset > fileSize ||
        tile->length > fileSize - tile->offset) {
      return;
    }
    const Box* hvcc = nullptr;
    std::uint32_t width = 0, height = 0;
    for (const std::uint16_t index : tile->properties) {
      if (index == 0 || index > properties.size()) continue;
      const Box& p = properties[index - 1];
      if (Is(p, "hvcC")) {
        hvcc = &p;
      } else if (Is(p, "ispe")) {
        Cursor c{p.body};
        c.Get(4);
        width = c.Get(4);
        height = c.Get(4);
        if (!c.ok) return;
      } else if (!Is(p, "colr") && !Is(p, "pixi")) {
        return;  // a transform or feature of the tile's own: libheif's to read
      }
    }
    if (hvcc == nullptr || width == 0 || height == 0) return;
    // The first tile sets the configuration and size; every later tile must match them, its hvcC
    // byte for byte.
    if (config == nullptr) {
      config = hvcc;
      g.tileWidth = width;
      g.tileHeight = height;
    } else if (width != g.tileWidth || height != g.tileHeight ||
               !std::equal(hvcc->body.begin(), hvcc->body.end(), config->body.begin(),
                           config->body.end())) {
      return;
    }
    // Tiles are kept in the primary's dimg order.
    g.tiles.push_back({tile->offset, tile->length});
  }
  g.hvcc.assign(config->body.begin(), config->body.end());
  // `out` is written only after every tile has passed, so a partial grid is never reported.
  out = std::move(g);
}

// The property of `type` associated with `item`, or null.
const Box* Property(const Item& item, const std::vector<Box>& properties, const char* type) {
  for (const std::uint16_t index : item.properties) {
    if (index != 0 && index <= properties.size() && Is(properties[index - 1], type))
      return &properties[index - 1];
  }
  return nullptr;
}

// The coded picture a derived one starts from: a grid's first tile, as libheif asks it for the
// bits per sample.
const Item* FirstCoded(const Items& items, const Item* item) {
  for (std::uint32_t hops = 0; item != nullptr && !item->inputs.empty(); ++hops) {
    if (hops > kMaxDerivationDepth) return nullptr;
    item = Find(items, item->inputs.front());
  }
  return item;
}

// Fills in what one colr box states; a damaged one states nothing.
void ReadColour(const Box& colr, ColourInfo& colour) {
  if (colr.body.size() < 4) return;
  const Bytes kind = colr.body.first(4);
  const Bytes rest = colr.body.subspan(4);
  if (std::memcmp(kind.data(), "nclx", 4) == 0) {
    Cursor c{rest};
    colour.primaries = static_cast<std::uint8_t>(std::min<std::uint32_t>(c.Get(2), 255));
    colour.transfer = static_cast<std::uint8_t>(std::min<std::uint32_t>(c.Get(2), 255));
    colour.matrix = static_cast<std::uint8_t>(std::min<std::uint32_t>(c.Get(2), 255));
    const std::uint32_t range = c.Get(1);
    if (!c.ok) {
      colour.primaries = colour.transfer = colour.matrix = 0;
      return;
    }
    colour.fullRange = (range & 0x80) != 0;
    return;
  }
  if ((std::memcmp(kind.data(), "prof", 4) == 0 || std::memcmp(kind.data(), "rICC", 4) == 0) &&
      !rest.empty() && rest.size() <= kMaxProfileBytes) {
    colour.icc.assign(rest.begin(), rest.end());
  }
}

// hvcC byte 17 keeps the luma bit depth minus 8 in its low 3 bits, e.g. 0xFA gives 10; av1C byte 2
// has a high-bit-depth flag (0x40) and a twelve-bit flag (0x20). Anything else gives 8.
std::uint8_t LumaBits(const Item& coded, const std::vector<Box>& properties) {
  if (const Box* hvcc = Property(coded, properties, "hvcC"); hvcc != nullptr) {
    if (hvcc->body.size() > 17) return static_cast<std::uint8_t>((hvcc->body[17] & 7) + 8);
  } else if (const Box* av1c = Property(coded, properties, "av1C"); av1c != nullptr) {
    if (av1c->body.size() > 2) {
      const std::uint8_t flags = av1c->body[2];
      return (flags & 0x40) ? ((flags & 0x20) ? 12 : 10) : 8;
    }
  }
  return 8;
}

// auxC holds 4 bytes of version and flags, then a NUL-terminated URN; either alpha URN counts, but
// only as an exact match ending at the box's end or at a NUL.
bool IsAlpha(const Item& item, const std::vector<Box>& properties) {
  const Box* auxc = Property(item, properties, "auxC");
  if (auxc == nullptr || auxc->body.size() < 4) return false;
  const Bytes urn = auxc->body.subspan(4);
  const auto named = [urn](const char* name) {
    const std::size_t n = std::strlen(name);
    return urn.size() >= n && std::memcmp(urn.data(), name, n) == 0 &&
           (urn.size() == n || urn[n] == 0);
  };
  return named("urn:mpeg:hevc:2015:auxid:1") ||
         named("urn:mpeg:mpegB:cicp:systems:auxiliary:alpha");
}

// The EXIF block of `primary`, from its TIFF header on (the item starts with that header's
// offset); left empty when it cannot be read whole from one piece.
void ReadExif(ByteSource& source, const Items& items, std::uint32_t primary, Bytes idat,
              std::vector<std::uint8_t>& exif) {
  constexpr std::uint64_t kMaxExifBytes = 4u << 20;
  for (const auto& [id, item] : items) {
    if (std::memcmp(item.type, "Exif", 4) != 0 || !item.located || item.extents != 1 ||
        item.length <= 4 || item.length > kMaxExifBytes ||
        std::find(item.describes.begin(), item.describes.end(), primary) == item.describes.end()) {
      continue;
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(item.length));
    if (item.inIdat) {
      if (item.offset > idat.size() || block.size() > idat.size() - item.offset) return;
      std::memcpy(block.data(), idat.data() + item.offset, block.size());
    } else if (!ReadAt(source, item.offset, block.data(), block.size())) {
      return;
    }
    // The item begins with a big-endian count of bytes before the TIFF header: 6 drops the six
    // bytes after the count, and a count running past the block leaves `exif` empty.
    const std::uint32_t skip = Be(block, 0, 4);
    if (skip > block.size() - 4) return;
    exif.assign(block.begin() + 4 + skip, block.end());
    return;
  }
}

}  // namespace

// Finds by trial the single orientation with the effect of applying `first` and then `then`; a 2 x
// 3 picture is used because it is not square, so each of the eight orientations moves its corners
// differently. Falls back to 1 when none matches.
std::uint8_t ComposeOrientations(std::uint8_t first, std::uint8_t then) {
  // The orientation that takes the corners of a 2 x 3 picture where the two steps take them.
  const auto turn = [](std::uint8_t o, std::int64_t w, std::int64_t h, std::int64_t x,
                       std::int64_t y, std::int64_t& u, std::int64_t& v) {
    // The inverse of Unturn: try each displayed corner.
    const std::int64_t dw = o >= 5 ? h : w, dh = o >= 5 ? w : h;
    // Steps of dw - 1 visit only 0 and dw - 1, the corners.
    for (std::int64_t a = 0; a < dw; a += dw - 1) {
      for (std::int64_t b = 0; b < dh; b += dh - 1) {
        std::int64_t sx, sy;
        Unturn(o, w, h, a, b, sx, sy);
        if (sx == x && sy == y) u = a, v = b;
      }
    }
  };
  const std::int64_t w = 2, h = 3;
  for (std::uint8_t c = 1; c <= 8; ++c) {
    bool same = true;
    for (std::int64_t x = 0; x < w; x += w - 1) {
      for (std::int64_t y = 0; y < h; y += h - 1) {
        std::int64_t u1 = 0, v1 = 0, u2 = 0, v2 = 0, u = 0, v = 0;
        turn(first, w, h, x, y, u1, v1);
        // The second step acts on the picture as the first step displays it, with its sides
        // exchanged when `first` is 5 or more.
        turn(then, first >= 5 ? h : w, first >= 5 ? w : h, u1, v1, u2, v2);
        turn(c, w, h, x, y, u, v);
        same = same && u == u2 && v == v2;
      }
    }
    if (same) return c;
  }
  return 1;
}

// Fills `out` from the meta box. Returns false with `reason` on damage or when there is no
// picture; a file that only holds an image sequence, or a picture this cannot handle, returns true
// with `unsupported` set.
bool ReadHeifContainer(ByteSource& source, const char* format, HeifContainer& out,
                       std::string& reason) {
  const std::string name(format);
  std::vector<std::uint8_t> meta;
  bool sawMovie = false;
  bool sawMeta = false;
  std::uint64_t at = 0;
  const std::uint64_t size = source.Size();
  // Scanning stops at the first meta box, after kMaxTopLevelBoxes, or at a box that cannot be
  // read.
  for (int count = 0; at < size && count < kMaxTopLevelBoxes && !sawMeta; ++count) {
    std::uint8_t head[16];
    if (size - at < 8 || !ReadAt(source, at, head, 8)) break;
    std::uint64_t boxSize = Be(head, 0, 4);
    std::uint64_t header = 8;
    if (boxSize == 1) {
      if (size - at < 16 || !ReadAt(source, at + 8, head + 8, 8)) break;
      boxSize = (std::uint64_t{Be(head, 8, 4)} << 32) | Be(head, 12, 4);
      header = 16;
    } else if (boxSize == 0) {
      boxSize = size - at;
    }
    // A box claiming to be smaller than its own header ends the scan.
    if (boxSize < header) break;
    if (std::memcmp(head + 4, "moov", 4) == 0) sawMovie = true;
    if (std::memcmp(head + 4, "meta", 4) == 0) {
      // A meta box claiming to run past the file's end is cut at the end of the file.
      const std::uint64_t body = std::min(boxSize, size - at) - header;
      if (body > kMaxMetaBytes) {
        reason = "the " + name + " file's header is too large";
        return false;
      }
      meta.resize(static_cast<std::size_t>(body));
      if (!ReadAt(source, at + header, meta.data(), meta.size())) {
        reason = "the " + name + " data ends early";
        return false;
      }
      sawMeta = true;
    }
    // A box past the file's end ends the scan, but only after a meta box inside it has been read.
    if (boxSize > size - at) break;
    at += boxSize;
  }
  if (!sawMeta) {
    // A movie box with no meta box is an image sequence without a still picture, reported as
    // unsupported, not broken.
    if (sawMovie) {
      out.sequenceOnly = true;
      out.unsupported = "image sequences without a still picture";
      return true;
    }
    reason = "the " + name + " file holds no picture";
    return false;
  }

  std::vector<Box> boxes;
  // meta carries 4 bytes of version and flags before its children.
  if (meta.size() < 4 || !Children(Bytes(meta).subspan(4), boxes)) {
    reason = "the " + name + " file's header is damaged";
    return false;
  }
  Items items;
  std::vector<Box> properties;
  Bytes idat;
  bool primarySeen = false;
  // Child boxes may come in any order; several ipco boxes append to one property list, shifting
  // the indexes of later ones.
  for (const Box& box : boxes) {
    bool ok = true;
    if (Is(box, "pitm")) {
      Cursor c{box.body};
      const std::uint32_t version = c.Get(1);
      c.Get(3);
      out.primaryId = c.Get(version == 0 ? 2 : 4);
      ok = c.ok;
      primarySeen = c.ok;
    } else if (Is(box, "iinf")) {
      ok = ReadItemInfo(box.body, items);
    } else if (Is(box, "iref")) {
      ok = ReadReferences(box.body, items);
    } else if (Is(box, "iloc")) {
      ok = ReadLocations(box.body, items);
    } else if (Is(box, "idat")) {
      idat = box.body;
    } else if (Is(box, "iprp")) {
      std::vector<Box> parts;
      ok = Children(box.body, parts);
      for (const Box& part : parts) {
        if (!ok) break;
        if (Is(part, "ipco")) {
          ok = Children(part.body, properties);
        } else if (Is(part, "ipma")) {
          ok = ReadAssociations(part.body, items);
        }
      }
    }
    if (!ok) {
      reason = "the " + name + " file's header is damaged";
      return false;
    }
  }
  // The primary must have been named in some item box as well as in pitm.
  const Item* primary = primarySeen ? Find(items, out.primaryId) : nullptr;
  if (primary == nullptr) {
    reason = "the " + name + " file holds no picture";
    return false;
  }
  std::memcpy(out.primaryType, primary->type, 4);
  out.inputCount = static_cast<std::uint32_t>(primary->inputs.size());
  out.derivationDepth = Depth(items, *primary);
  // Pictures this cannot handle are marked, but the rest of the header is still read.
  if (std::memcmp(primary->type, "iden", 4) == 0) {
    out.unsupported = "derived 'iden' pictures";
  } else if (std::memcmp(primary->type, "avc1", 4) == 0) {
    out.unsupported = "pictures coded in AVC";
  } else if (out.derivationDepth > kMaxDerivationDepth) {
    out.unsupported =
        "derived pictures nested more than " + std::to_string(kMaxDerivationDepth) + " deep";
  }
  // A grid's descriptor: its version, flags, rows, columns and output size (at most 12 bytes).
  std::uint8_t grid[12] = {};
  std::size_t gridLength = 0;
  // Reads at most 12 bytes of the grid descriptor, either from the file or from idat.
  if (std::memcmp(primary->type, "grid", 4) == 0 && primary->located) {
    gridLength = static_cast<std::size_t>(std::min<std::uint64_t>(primary->length, sizeof grid));
    // For idat the bounds are only checked here; the copy follows once they pass.
    const bool read = primary->inIdat ? primary->offset <= idat.size() &&
                                            gridLength <= idat.size() - primary->offset
                                      : ReadAt(source, primary->offset, grid, gridLength);
    if (!read) {
      reason = "the " + name + " data ends early";
      return false;
    }
    if (primary->inIdat) std::memcpy(grid, idat.data() + primary->offset, gridLength);
  }
  const bool isGrid = std::memcmp(primary->type, "grid", 4) == 0;
  // Whether the grid has its own ispe, kept apart from the grid's output size that sets the coded
  // size below.
  out.gridIspe =
      isGrid && CodedSize(*primary, properties, nullptr, 0, out.ispeWidth, out.ispeHeight);
  if (!CodedSize(*primary, properties, isGrid ? grid : nullptr, gridLength, out.codedWidth,
                 out.codedHeight)) {
    reason = "the " + name + " picture has no size";
    return false;
  }
  if (!Transforms(*primary, properties, out, reason, name)) return false;

  // Null when the chain of first inputs is broken or too deep, which leaves the bit depth at its
  // default.
  const Item* coded = FirstCoded(items, primary);
  // A profile and a description may both be stated, in two colr boxes.
  const Item* described = Property(*primary, properties, "colr") != nullptr ? primary : coded;
  for (const std::uint16_t index :
       described != nullptr ? described->properties : std::vector<std::uint16_t>()) {
    if (index != 0 && index <= properties.size() && Is(properties[index - 1], "colr"))
      ReadColour(properties[index - 1], out.colour);
  }
  if (coded != nullptr) out.bitDepth = LumaBits(*coded, properties);
  // Any auxiliary item of the primary that is an alpha plane marks the picture as having alpha.
  for (const auto& [id, item] : items) {
    if (std::find(item.auxiliaryOf.begin(), item.auxiliaryOf.end(), out.primaryId) !=
            item.auxiliaryOf.end() &&
        IsAlpha(item, properties)) {
      out.hasAlpha = true;
    }
  }
  ReadExif(source, items, out.primaryId, idat, out.exif);
  // Grid tiles are checked against the file's size, so every tile reported lies inside the file.
  if (isGrid) SimpleTiles(items, *primary, properties, grid, gridLength, size, out.grid);
  return true;
}

}  // namespace quenmoor::imaging
