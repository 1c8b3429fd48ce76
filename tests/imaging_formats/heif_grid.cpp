/*
 * Builds a HEIF grid file by hand from an RGB picture. The picture is cut into square tiles, and
 * each tile is coded as its own one-picture file through libheif. TileParts then walks that file's
 * boxes and its iloc to pull out the hvcC box and the coded bytes. WriteHeifGrid writes ftyp, a
 * meta box (hdlr, pitm, iloc, iinf, iref, iprp) and one mdat that holds every tile's bytes
 * followed by the grid descriptors, in item id order. Tiles whose pixels are equal share a single
 * coding.
 */
#include "tests/imaging_formats/heif_grid.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quenmoor::imaging::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

// `v` as n big-endian bytes; those past its eight are zero (shifting by 64 or more is undefined).
void Put(Bytes& b, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(i < 8 ? v >> (8 * i) : 0));
}
void PutType(Bytes& b, const char* type) {
  b.insert(b.end(), type, type + 4);
}
// The 32-bit size counts the 8-byte header too, so an empty body gives a box of size 8.
Bytes MakeBox(const char* type, const Bytes& body) {
  Bytes b;
  Put(b, body.size() + 8, 4);
  PutType(b, type);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
// A full box's body opens with one version byte and three flag bytes, so an empty body gives a
// 12-byte box.
Bytes FullBox(const char* type, int version, std::uint32_t flags, const Bytes& body) {
  Bytes b;
  Put(b, static_cast<std::uint64_t>(version), 1);
  Put(b, flags, 3);
  b.insert(b.end(), body.begin(), body.end());
  return MakeBox(type, b);
}
void Append(Bytes& to, const Bytes& b) {
  to.insert(to.end(), b.begin(), b.end());
}

// Reads n bytes big-endian with no bounds check, so callers must keep at + n within b.
std::uint64_t Get(const Bytes& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
  return v;
}

// The boxes in b[from, to): (type, start of header, start of body, end).
struct Span {
  std::string type;
  std::size_t start, body, end;
};
// Stops at the first box whose size is under 8 or runs past `to`, so a size of 0 (to end of file)
// or 1 (64-bit size) ends the list there.
std::vector<Span> Boxes(const Bytes& b, std::size_t from, std::size_t to) {
  std::vector<Span> out;
  while (from + 8 <= to) {
    const std::size_t size = static_cast<std::size_t>(Get(b, from, 4));
    if (size < 8 || from + size > to) break;
    out.push_back(
        {std::string(b.begin() + from + 4, b.begin() + from + 8), from, from + 8, from + size});
    from += size;
  }
  return out;
}
// Returns the first box of that type; the pointer is valid only while `boxes` lives.
const Span* Find(const std::vector<Span>& boxes, const char* type) {
  for (const Span& s : boxes) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

// The hvcC box and the coded bytes of the single picture of a file libheif wrote.
bool TileParts(const Bytes& file, Bytes& hvcc, Bytes& coded) {
  const auto top = Boxes(file, 0, file.size());
  const Span* meta = Find(top, "meta");
  if (meta == nullptr) return false;
  // meta is a full box, so its children start four bytes past its header.
  const auto inner = Boxes(file, meta->body + 4, meta->end);
  const Span* iprp = Find(inner, "iprp");
  const Span* iloc = Find(inner, "iloc");
  if (iprp == nullptr || iloc == nullptr) return false;
  // The box lists stay alive while pointers into them are used.
  const auto inIprp = Boxes(file, iprp->body, iprp->end);
  const Span* ipco = Find(inIprp, "ipco");
  if (ipco == nullptr) return false;
  const auto inIpco = Boxes(file, ipco->body, ipco->end);
  const Span* h = Find(inIpco, "hvcC");
  if (h == nullptr) return false;
  // The whole box is kept, header included, so it can be appended to the grid's ipco unchanged.
  hvcc.assign(file.begin() + h->start, file.begin() + h->end);
  // iloc: the one item's extents.
  std::size_t at = iloc->body;
  const int version = file[at];
  at += 4;
  // One byte holds offset_size and length_size as nibbles; the next holds base_offset_size and,
  // from version 1, index_size.
  const int offsetSize = file[at] >> 4, lengthSize = file[at] & 15;
  const int baseSize = file[at + 1] >> 4, indexSize = version >= 1 ? file[at + 1] & 15 : 0;
  at += 2;
  // Version 2 widens the item count and item ids to four bytes.
  const int countSize = version < 2 ? 2 : 4;
  const std::uint64_t items = Get(file, at, countSize);
  at += countSize;
  // Any file with other than exactly one item returns false.
  if (items != 1) return false;
  at += countSize;            // item id
  if (version >= 1) at += 2;  // construction method
  at += 2;                    // data reference index
  const std::uint64_t base = Get(file, at, baseSize);
  at += baseSize;
  const std::uint64_t extents = Get(file, at, 2);
  at += 2;
  for (std::uint64_t e = 0; e < extents; ++e) {
    at += indexSize;
    const std::uint64_t offset = Get(file, at, offsetSize);
    at += offsetSize;
    const std::uint64_t length = Get(file, at, lengthSize);
    at += lengthSize;
    // The extents are concatenated in order; one that reaches past the file fails the whole call.
    if (base + offset + length > file.size()) return false;
    coded.insert(coded.end(), file.begin() + static_cast<std::ptrdiff_t>(base + offset),
                 file.begin() + static_cast<std::ptrdiff_t>(base + offset + length));
  }
  return true;
}

// libheif writer callback: appends each chunk to the Bytes passed as userdata and reports success
// every time.
heif_error WriteToBytes(heif_context*, const void* data, std::size_t size, void* userdata) {
  auto* out = static_cast<Bytes*>(userdata);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// One tile's pixels as RGB; the picture's edge pixels repeat past its right and bottom.
Bytes TilePixels(const GridPicture& picture, std::uint32_t x0, std::uint32_t y0,
                 std::uint32_t tile) {
  // With width 200 and tile 64, the last column of tiles starts at x 192, so its columns 8..63 all
  // copy picture column 199.
  Bytes out(std::size_t{tile} * tile * 3);
  for (std::uint32_t y = 0; y < tile; ++y) {
    const std::uint32_t sy = std::min<std::uint32_t>(y0 + y, picture.height - 1);
    for (std::uint32_t x = 0; x < tile; ++x) {
      const std::uint32_t sx = std::min<std::uint32_t>(x0 + x, picture.width - 1);
      std::memcpy(&out[(std::size_t{y} * tile + x) * 3],
                  picture.rgb.data() + (std::size_t{sy} * picture.width + sx) * 3, 3);
    }
  }
  return out;
}

// One tile coded on its own.
bool CodeTile(const Bytes& pixels, int tile, int quality, Bytes& file, std::string& error) {
  heif_image* image = nullptr;
  // Edge tiles are also full tile x tile images, padded by TilePixels.
  heif_image_create(tile, tile, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, tile, tile, 8);
  int stride = 0;
  std::uint8_t* p = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  // Rows are copied one at a time because libheif's stride may be wider than tile * 3.
  for (int y = 0; y < tile; ++y)
    std::memcpy(p + y * stride, &pixels[std::size_t(y) * tile * 3], std::size_t(tile) * 3);
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_error e = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  if (e.code == heif_error_Ok) {
    heif_encoder_set_lossy_quality(encoder, quality);
    e = heif_context_encode_image(context, image, encoder, nullptr, nullptr);
  }
  if (e.code == heif_error_Ok) {
    heif_writer writer{1, WriteToBytes};
    e = heif_context_write(context, &writer, &file);
  }
  // error is written only on failure, so it stays as the caller left it on success.
  if (e.code != heif_error_Ok) error = e.message;
  if (encoder != nullptr) heif_encoder_release(encoder);
  heif_image_release(image);
  heif_context_free(context);
  return e.code == heif_error_Ok;
}

}  // namespace

std::vector<std::uint8_t> WriteHeifGrid(const GridPicture& picture, const GridOptions& options,
                                        std::string& error) {
  const std::uint32_t t = options.tile;
  // Rounded up: width 200 with tile 64 gives 4 columns, and the last one holds only 8 real pixels.
  const std::uint32_t columns = (picture.width + t - 1) / t;
  const std::uint32_t rows = (picture.height + t - 1) / t;
  const std::uint32_t tiles = columns * rows;
  Bytes hvcc;
  std::vector<Bytes> coded(tiles);
  // Tiles of equal pixels are coded once: a large picture that repeats is quick to write.
  std::unordered_map<std::size_t, std::uint32_t> codedAs;  // by a hash of their pixels
  // Recomputes a tile's pixels rather than storing them, so at most two tiles' pixels are held at
  // once.
  const auto pixelsOf = [&](std::uint32_t i) {
    return TilePixels(picture, (i % columns) * t, (i / columns) * t, t);
  };
  for (std::uint32_t i = 0; i < tiles; ++i) {
    const Bytes pixels = pixelsOf(i);
    const std::size_t hash = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
    // A hash match is confirmed by comparing pixels with the first tile that had that hash. On a
    // collision with different pixels, the tile is coded fresh and the map keeps the earlier tile.
    const auto [same, fresh] = codedAs.try_emplace(hash, i);
    if (!fresh && pixelsOf(same->second) == pixels) {
      coded[i] = coded[same->second];
      continue;
    }
    Bytes file, tileHvcc;
    // On failure, error holds libheif's message, or the fallback below when only TileParts failed.
    if (!CodeTile(pixels, static_cast<int>(t), options.quality, file, error) ||
        !TileParts(file, tileHvcc, coded[i])) {
      if (error.empty()) error = "a tile's boxes were not found";
      return {};
    }
    // Tiles of one size and quality share their parameter sets, as a phone's do.
    if (i == 0) hvcc = tileHvcc;
  }

  // Items: tiles 1..tiles, the grid of tiles next, then the nesting grids; the last is primary.
  const std::uint32_t gridId = tiles + 1;
  // With 12 tiles and extraNesting 2, the grid of tiles is 13, the nesting grids are 14 and 15,
  // and 15 is primary.
  const std::uint32_t primaryId = gridId + static_cast<std::uint32_t>(options.extraNesting);
  // The grid descriptors: version 0, 32-bit sizes, then rows - 1 and columns - 1.
  const auto descriptor = [&](std::uint32_t r, std::uint32_t c) {
    Bytes d;
    Put(d, 0, 1);
    Put(d, 1, 1);
    // Each count is stored minus one in a single byte, so rows and columns must each be at most
    // 256.
    Put(d, r - 1, 1);
    Put(d, c - 1, 1);
    Put(d, picture.width, 4);
    Put(d, picture.height, 4);
    return d;
  };
  // data[id - 1] holds item id's bytes; the iloc lambda relies on this order.
  std::vector<Bytes> data = coded;
  data.push_back(descriptor(rows, columns));
  // Each nesting grid is 1 x 1 yet declares the full picture size, as its one input does.
  for (int i = 0; i < options.extraNesting; ++i) data.push_back(descriptor(1, 1));

  // Properties: 1 hvcC, 2 tile ispe, 3 picture ispe, then colr and irot when asked for.
  Bytes ipco;
  Append(ipco, hvcc);
  Bytes ispe;
  Put(ispe, t, 4);
  Put(ispe, t, 4);
  Append(ipco, FullBox("ispe", 0, 0, ispe));
  ispe.clear();
  Put(ispe, picture.width, 4);
  Put(ispe, picture.height, 4);
  Append(ipco, FullBox("ispe", 0, 0, ispe));
  // Property indices are 1-based in ipco order, so the first free one after the three fixed
  // properties is 4.
  int next = 4;
  int colrIndex = 0, irotIndex = 0;
  if (!options.icc.empty()) {
    Bytes colr;
    PutType(colr, "prof");
    Append(colr, options.icc);
    Append(ipco, MakeBox("colr", colr));
    colrIndex = next++;
  }
  if (options.irot != 0) {
    // irot is a plain box whose single byte keeps the turns in its low two bits.
    Append(ipco, MakeBox("irot", Bytes{static_cast<std::uint8_t>(options.irot & 3)}));
    irotIndex = next++;
  }
  Bytes ipma;
  // ipma version 0, flags 0: a 4-byte entry count, 2-byte item ids, and 1-byte associations of an
  // essential bit plus a 7-bit index.
  Put(ipma, primaryId, 4);
  for (std::uint32_t id = 1; id <= primaryId; ++id) {
    Put(ipma, id, 2);
    if (id <= tiles) {
      Put(ipma, 2, 1);
      Put(ipma, 0x80 | 1, 1);  // hvcC, essential
      // The tile's ispe, not marked essential.
      Put(ipma, 2, 1);
      continue;
    }
    const bool primary = id == primaryId;
    // Every grid gets the picture ispe; only the primary adds colr and an essential irot. With
    // both, the primary lists three associations: 3, 4 and 0x80 | 5.
    Put(ipma, 1 + (primary && colrIndex) + (primary && irotIndex), 1);
    Put(ipma, 3, 1);
    if (primary && colrIndex) Put(ipma, static_cast<std::uint64_t>(colrIndex), 1);
    if (primary && irotIndex) Put(ipma, static_cast<std::uint64_t>(0x80 | irotIndex), 1);
  }
  Bytes iprp = MakeBox("ipco", ipco);
  Append(iprp, FullBox("ipma", 0, 0, ipma));

  Bytes iinf;
  // iinf version 0 uses a 2-byte entry count.
  Put(iinf, primaryId, 2);
  for (std::uint32_t id = 1; id <= primaryId; ++id) {
    Bytes infe;
    Put(infe, id, 2);
    // infe version 2: item id, protection index 0, item type, then an empty name.
    Put(infe, 0, 2);
    PutType(infe, id <= tiles ? "hvc1" : "grid");
    infe.push_back(0);
    Append(iinf, FullBox("infe", 2, id == primaryId ? 0 : 1, infe));  // all but one hidden
  }
  Bytes iref;
  Bytes dimg;
  // The grid of tiles references every tile in index order, which is row by row because tile i
  // sits at column i % columns.
  Put(dimg, gridId, 2);
  Put(dimg, tiles, 2);
  for (std::uint32_t id = 1; id <= tiles; ++id) Put(dimg, id, 2);
  Append(iref, MakeBox("dimg", dimg));
  // Each nesting grid references only the grid just inside it.
  for (std::uint32_t id = gridId + 1; id <= primaryId; ++id) {
    dimg.clear();
    Put(dimg, id, 2);
    Put(dimg, 1, 2);
    Put(dimg, id - 1, 2);
    Append(iref, MakeBox("dimg", dimg));
  }

  Bytes hdlr;
  // pre_defined 0, handler pict, three reserved words, then an empty name.
  Put(hdlr, 0, 4);
  PutType(hdlr, "pict");
  Put(hdlr, 0, 12);
  hdlr.push_back(0);
  Bytes pitm;
  Put(pitm, primaryId, 2);

  Bytes ftyp;
  // Major brand heic, minor version 0, compatible brands mif1 and heic.
  PutType(ftyp, "heic");
  Put(ftyp, 0, 4);
  PutType(ftyp, "mif1");
  PutType(ftyp, "heic");
  ftyp = MakeBox("ftyp", ftyp);

  // iloc version 0: 4-byte offsets and lengths into the mdat that follows the meta box.
  const auto meta = [&](std::uint64_t mdatStart) {
    Bytes iloc;
    // 0x44 gives 4-byte offsets and lengths; 0x00 gives no base offset and no index.
    Put(iloc, 0x44, 1);
    Put(iloc, 0x00, 1);
    Put(iloc, primaryId, 2);
    std::uint64_t at = mdatStart;
    for (std::uint32_t id = 1; id <= primaryId; ++id) {
      Put(iloc, id, 2);
      // Data reference index 0, then one extent with an absolute file offset and its length.
      Put(iloc, 0, 2);
      Put(iloc, 1, 2);
      Put(iloc, at, 4);
      Put(iloc, data[id - 1].size(), 4);
      at += data[id - 1].size();
    }
    Bytes body = FullBox("hdlr", 0, 0, hdlr);
    Append(body, FullBox("pitm", 0, 0, pitm));
    Append(body, FullBox("iloc", 0, 0, iloc));
    Append(body, FullBox("iinf", 0, 0, iinf));
    Append(body, FullBox("iref", 0, 0, iref));
    Append(body, MakeBox("iprp", iprp));
    return FullBox("meta", 0, 0, body);
  };
  // Offsets are always written as four bytes, so a meta box built with offset 0 already has its
  // final size. The mdat data begins after ftyp, meta and mdat's 8-byte header.
  const std::size_t metaSize = meta(0).size();
  Bytes out = ftyp;
  Append(out, meta(ftyp.size() + metaSize + 8));
  Bytes mdat;
  for (const Bytes& d : data) Append(mdat, d);
  Append(out, MakeBox("mdat", mdat));
  return out;
}

}  // namespace quenmoor::imaging::testing
