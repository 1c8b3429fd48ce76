#include "platform/imaging/decoders/jpeg2000_decoder.h"

#include "platform/imaging/byte_source.h"
#include "platform/imaging/colour.h"
#include "platform/imaging/load_control.h"
#include "platform/owners/owner.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging/decoders/signatures.h"

namespace quenmoor::imaging {
namespace {

// Everything one decode owns; the library's messages land here instead of on a console.
struct Context {
  ByteSource* source = nullptr;
  char error[160] = {};
};

std::string Reason(const Context& context, const char* fallback) {
  if (context.error[0] == '\0') return fallback;
  return std::string(fallback) + ": " + context.error;
}

void OnError(const char* message, void* data) {
  auto* context = static_cast<Context*>(data);
  if (context->error[0] != '\0' || message == nullptr) return;  // the first error is the cause
  std::snprintf(context->error, sizeof context->error, "%s", message);
  // OpenJPEG's messages end with a newline.
  std::size_t length = std::strlen(context->error);
  while (length > 0 && (context->error[length - 1] == '\n' || context->error[length - 1] == '\r'))
    context->error[--length] = '\0';
}

void OnQuiet(const char*, void*) {}

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* data) {
  auto* context = static_cast<Context*>(data);
  std::size_t got = context->source->Read(buffer, count);
  return got == 0 ? static_cast<OPJ_SIZE_T>(-1) : got;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* data) {
  auto* context = static_cast<Context*>(data);
  std::uint64_t here = context->source->Tell();
  std::uint64_t size = context->source->Size();
  if (count < 0) {
    std::uint64_t back = static_cast<std::uint64_t>(-(count + 1)) + 1;
    if (back > here || !context->source->Seek(here - back)) return -1;
    return count;
  }
  // Skipping past the end is how OpenJPEG finds out a stream is short: stop at the end.
  std::uint64_t target = here + std::min<std::uint64_t>(static_cast<std::uint64_t>(count),
                                                        size > here ? size - here : 0);
  if (!context->source->Seek(target)) return -1;
  return static_cast<OPJ_OFF_T>(target - here);
}

OPJ_BOOL StreamSeek(OPJ_OFF_T offset, void* data) {
  auto* context = static_cast<Context*>(data);
  if (offset < 0) return OPJ_FALSE;
  return context->source->Seek(static_cast<std::uint64_t>(offset)) ? OPJ_TRUE : OPJ_FALSE;
}

void DestroyInfo(opj_codestream_info_v2_t* info) {
  opj_destroy_cstr_info(&info);
}
using Stream = Owner<opj_stream_t, opj_stream_destroy>;
using Codec = Owner<opj_codec_t, opj_destroy_codec>;
using Image = Owner<opj_image_t, opj_image_destroy>;
using Info = Owner<opj_codestream_info_v2_t, DestroyInfo>;

std::uint32_t CeilDiv(std::uint32_t value, std::uint64_t divisor) {
  return static_cast<std::uint32_t>((value + divisor - 1) / divisor);
}

// Size of a component's samples on the grid reduced `reduce` times by two.
std::uint64_t ReducedSide(std::uint32_t start, std::uint32_t end, std::uint32_t step,
                          std::uint32_t reduce) {
  std::uint64_t divisor = static_cast<std::uint64_t>(step) << reduce;
  std::uint32_t a = CeilDiv(start, divisor);
  std::uint32_t b = CeilDiv(end, divisor);
  return b > a ? b - a : 0;
}

// One component's samples brought to 8 bits.
struct Channel {
  const opj_image_comp_t* comp = nullptr;
  std::int64_t offset = 0;  // added to signed samples
  std::int64_t max = 255;
  std::uint32_t shift = 0;

  explicit Channel(const opj_image_comp_t* c) : comp(c) {
    if (c->sgnd) offset = std::int64_t{1} << (c->prec - 1);
    max = (std::int64_t{1} << c->prec) - 1;
    shift = c->prec > 8 ? c->prec - 8 : 0;
  }

  // The sample at delivered pixel (x, y); components of coarser resolution are stretched by
  // taking the nearest sample.
  std::uint8_t At(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                  std::uint32_t height) const {
    std::uint32_t cx =
        comp->w == width ? x : static_cast<std::uint32_t>(std::uint64_t{x} * comp->w / width);
    std::uint32_t cy =
        comp->h == height ? y : static_cast<std::uint32_t>(std::uint64_t{y} * comp->h / height);
    std::int64_t v = std::int64_t{comp->data[std::size_t{cy} * comp->w + cx]} + offset;
    v = std::clamp<std::int64_t>(v, 0, max);
    if (shift > 0) return static_cast<std::uint8_t>(v >> shift);
    if (max == 255) return static_cast<std::uint8_t>(v);
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

std::uint8_t Clamp8(double v) {
  return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

enum class Model { kGrey, kRgb, kYcc, kCmyk };

constexpr const char* kStopped = "the load was stopped";

// The size of the rows told to the sink in Begin, before any pixel is decoded.
struct Announced {
  bool begun = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Delivers the decoded picture as rows of the announced size; a decode that fell back to another
// resolution is fitted to it by taking the nearest samples.
DecodeResult DeliverRows(const opj_image_t& image, const Announced& announced, RowSink& sink,
                         const DecodeOptions& options) {
  const std::uint32_t count = image.numcomps;
  for (std::uint32_t i = 0; i < count; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    if (c.data == nullptr || c.w == 0 || c.h == 0)
      return DecodeFail("the JPEG 2000 data is damaged (a colour component is missing)");
  }
  // An alpha channel is the component the file marks as one, else the one after the colours.
  int alpha = -1;
  for (std::uint32_t i = 0; i < count; ++i)
    if (image.comps[i].alpha != 0) alpha = static_cast<int>(i);

  Model model = Model::kRgb;
  std::uint32_t colours = 3;
  if (image.color_space == OPJ_CLRSPC_EYCC)
    return DecodeFail("JPEG 2000 e-YCC colour is not supported");
  if (image.color_space == OPJ_CLRSPC_GRAY || count < 3 || (alpha >= 0 && alpha < 3)) {
    model = Model::kGrey;
    colours = 1;
  } else if (image.color_space == OPJ_CLRSPC_CMYK && count >= 4) {
    model = Model::kCmyk;
    colours = 4;
  } else if (image.color_space == OPJ_CLRSPC_SYCC ||
             (image.color_space != OPJ_CLRSPC_SRGB && image.comps[0].dx == 1 &&
              image.comps[0].dy == 1 && (image.comps[1].dx > 1 || image.comps[1].dy > 1))) {
    // Sub-sampled chroma without a colour space is how YCbCr code streams come.
    model = Model::kYcc;
  }
  if (alpha < 0 && count > colours && image.color_space != OPJ_CLRSPC_SYCC &&
      (count == 2 || count == 4) && model != Model::kCmyk)
    alpha = static_cast<int>(count - 1);
  if (alpha >= 0 && static_cast<std::uint32_t>(alpha) < colours) alpha = -1;

  const std::uint32_t width = announced.width;
  const std::uint32_t height = announced.height;
  std::vector<Channel> channels;
  for (std::uint32_t i = 0; i < colours; ++i) channels.emplace_back(&image.comps[i]);
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (StopAsked(options)) return DecodeFail(kStopped);
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &row[std::size_t{x} * 4];
      switch (model) {
        case Model::kGrey:
          p[0] = p[1] = p[2] = channels[0].At(x, y, width, height);
          break;
        case Model::kRgb:
          for (int k = 0; k < 3; ++k) p[k] = channels[k].At(x, y, width, height);
          break;
        case Model::kYcc: {
          double l = channels[0].At(x, y, width, height);
          double cb = channels[1].At(x, y, width, height) - 128.0;
          double cr = channels[2].At(x, y, width, height) - 128.0;
          p[0] = Clamp8(l + 1.402 * cr);
          p[1] = Clamp8(l - 0.344136 * cb - 0.714136 * cr);
          p[2] = Clamp8(l + 1.772 * cb);
          break;
        }
        case Model::kCmyk: {
          unsigned k = 255u - channels[3].At(x, y, width, height);
          for (int i = 0; i < 3; ++i)
            p[i] =
                static_cast<std::uint8_t>((255u - channels[i].At(x, y, width, height)) * k / 255u);
          break;
        }
      }
      p[3] = 255;
    }
    if (alpha >= 0) {
      Channel a(&image.comps[alpha]);
      for (std::uint32_t x = 0; x < width; ++x)
        row[std::size_t{x} * 4 + 3] = a.At(x, y, width, height);
    }
    sink.Row(y, row.data());
  }
  return DecodeOk();
}

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// A box's header: its type, the bytes of the header itself and the box's whole length (a length
// of 0 runs to `end`). The length is the file's claim, for the caller to check.
struct Box {
  std::uint8_t type[4] = {};
  std::uint64_t header = 8;
  std::uint64_t length = 0;
};

bool ReadBox(ByteSource& source, std::uint64_t offset, std::uint64_t end, Box& box) {
  std::uint8_t head[16];
  if (offset > end || end - offset < 8 || !source.Seek(offset) || source.Read(head, 8) != 8)
    return false;
  std::memcpy(box.type, head + 4, 4);
  box.length = Be32(head);
  box.header = 8;
  if (box.length == 1) {
    if (end - offset < 16 || source.Read(head + 8, 8) != 8) return false;
    box.length = std::uint64_t{Be32(head + 8)} << 32 | Be32(head + 12);
    box.header = 16;
  } else if (box.length == 0) {
    box.length = end - offset;
  }
  return true;
}

bool IsBox(const Box& box, const char (&type)[5]) {
  return std::memcmp(box.type, type, 4) == 0;
}

// Where the code stream starts: at 0 for a bare stream, inside the "jp2c" box of a JP2 file.
bool FindCodeStream(ByteSource& source, bool jp2, std::uint64_t& offset) {
  offset = 0;
  if (!jp2) return true;
  const std::uint64_t size = source.Size();
  Box box;
  for (int boxes = 0; boxes < 4096 && ReadBox(source, offset, size, box); ++boxes) {
    // The code stream's box may run past a cut file: its header still tells the picture, and the
    // decode finds the data short.
    if (IsBox(box, "jp2c")) {
      offset += box.header;
      return true;
    }
    if (box.length < box.header || box.length > size - offset) return false;
    offset += box.length;
  }
  return false;
}

// The ICC profile of a JP2 file's first colour box (colr) (in the header box, before the code
// stream); empty when that states an enumerated space (sRGB, grey, sYCC: shown as stored) or the
// file has none. Read here because OpenJPEG hands the profile over only with the decoded picture,
// and the header step must name it as the full load does.
std::vector<std::uint8_t> Jp2Profile(ByteSource& source) {
  const std::uint64_t size = source.Size();
  std::uint64_t offset = 0;
  Box box;
  for (int boxes = 0; boxes < 4096 && ReadBox(source, offset, size, box); ++boxes) {
    if (IsBox(box, "jp2c") || box.length < box.header || box.length > size - offset) break;
    if (!IsBox(box, "jp2h")) {
      offset += box.length;
      continue;
    }
    const std::uint64_t end = offset + box.length;
    std::uint64_t at = offset + box.header;
    for (int children = 0; children < 256 && ReadBox(source, at, end, box); ++children) {
      if (box.length < box.header || box.length > end - at) break;
      std::uint8_t method = 0;
      if (IsBox(box, "colr") && box.length - box.header >= 3 && source.Seek(at + box.header) &&
          source.Read(&method, 1) == 1) {
        // Method 1 is an enumerated space, 2 a restricted ICC profile (after the precedence and
        // approximation bytes); other methods belong to JPX and are skipped.
        if (method == 1) return {};
        if (method == 2) {
          const std::uint64_t bytes = box.length - box.header - 3;
          if (bytes == 0 || bytes > kMaxProfileBytes || !source.Seek(at + box.header + 3))
            return {};
          std::vector<std::uint8_t> icc(bytes);
          if (source.Read(icc.data(), icc.size()) != icc.size()) return {};
          return icc;
        }
      }
      at += box.length;
    }
    break;
  }
  return {};
}

// What the code stream's headers say about the memory OpenJPEG will need, read before the library
// sees them.
struct Layout {
  std::uint32_t tileWidth = 0;  // the largest tile's extent inside the picture
  std::uint32_t tileHeight = 0;
  std::uint32_t components = 0;
  // The smallest code block any main or tile-part header asks for, as powers of two.
  std::uint32_t blockWidthLog = 6;
  std::uint32_t blockHeightLog = 6;
};

// Reads the code-block size (and precinct sizes, which can make blocks smaller) of one COD or
// COC segment; `at` is where its SPcod/SPcoc parameters start.
void ReadCodingStyle(const std::uint8_t* segment, std::size_t length, std::size_t at,
                     bool precincts, Layout& layout) {
  if (at + 5 > length) return;
  const std::uint32_t levels = segment[at];
  std::uint32_t w = std::min<std::uint32_t>(segment[at + 1] & 0x0F, 8) + 2;
  std::uint32_t h = std::min<std::uint32_t>(segment[at + 2] & 0x0F, 8) + 2;
  if (precincts) {
    // Past the lowest resolution a code block is at most half a precinct.
    for (std::uint32_t r = 1; r <= levels && at + 5 + r < length; ++r) {
      const std::uint8_t pp = segment[at + 5 + r];
      w = std::min<std::uint32_t>(w, (pp & 0x0F) > 0 ? (pp & 0x0F) - 1u : 0u);
      h = std::min<std::uint32_t>(h, (pp >> 4) > 0 ? (pp >> 4) - 1u : 0u);
    }
  }
  layout.blockWidthLog = std::min(layout.blockWidthLog, w);
  layout.blockHeightLog = std::min(layout.blockHeightLog, h);
}

// Walks the marker segments of one header from `offset` up to the marker `end` (SOT ends the main
// header, SOD a tile-part's), reading every COD and COC. False when the segments run off the file.
bool ReadHeaderSegments(ByteSource& source, std::uint64_t offset, std::uint16_t end, Layout& layout,
                        std::uint64_t& endOffset) {
  std::uint8_t segment[256];
  for (int markers = 0; markers < 4096; ++markers) {
    std::uint8_t head[4];
    if (!source.Seek(offset) || source.Read(head, 4) < 2) return false;
    const std::uint16_t marker = Be16(head);
    if (marker == end) {
      endOffset = offset;
      return true;
    }
    const std::uint16_t length = Be16(head + 2);
    if (length < 2) return false;
    if (marker == 0xFF52 || marker == 0xFF53) {  // COD, COC
      const std::size_t n = std::min<std::size_t>(length, sizeof segment);
      if (!source.Seek(offset + 2) || source.Read(segment, n) != n) return false;
      if (marker == 0xFF52) {
        ReadCodingStyle(segment, n, 7, n > 2 && (segment[2] & 1) != 0, layout);
      } else {
        const std::size_t styleAt = layout.components < 257 ? 3 : 4;
        if (styleAt < n) {
          ReadCodingStyle(segment, n, styleAt + 1, (segment[styleAt] & 1) != 0, layout);
        }
      }
    }
    offset += 2 + std::uint64_t{length};
  }
  return false;
}

// OpenJPEG sets up bookkeeping for every tile and component while it reads the main header, and
// for every code block of a tile, at every resolution, before it decodes that tile; a few header
// bytes can claim gigabytes of either. The headers are checked here first.
DecodeResult CheckHeaders(ByteSource& source, bool jp2, Layout& layout) {
  std::uint64_t offset = 0;
  if (!FindCodeStream(source, jp2, offset))
    return DecodeFail("the JPEG 2000 file holds no picture data");
  std::uint8_t siz[42];
  if (!source.Seek(offset) || source.Read(siz, sizeof siz) != sizeof siz)
    return DecodeFail("the JPEG 2000 data ends early");
  if (Be16(siz) != 0xFF4F || Be16(siz + 2) != 0xFF51)
    return DecodeFail("the JPEG 2000 header is damaged");
  const std::uint32_t width = Be32(siz + 8), height = Be32(siz + 12);
  const std::uint32_t x0 = Be32(siz + 16), y0 = Be32(siz + 20);
  const std::uint32_t tileWidth = Be32(siz + 24), tileHeight = Be32(siz + 28);
  const std::uint32_t tileX0 = Be32(siz + 32), tileY0 = Be32(siz + 36);
  const std::uint32_t components = Be16(siz + 40);
  if (width <= x0 || height <= y0)
    return DecodeFail("the JPEG 2000 header claims an empty picture");
  if (!SizeAcceptable(width - x0, height - y0))
    return DecodeFail("the JPEG 2000 picture is too large");
  if (tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0 || components == 0)
    return DecodeFail("the JPEG 2000 header is damaged");
  const std::uint64_t tiles =
      CeilDiv(width - tileX0, tileWidth) * std::uint64_t{CeilDiv(height - tileY0, tileHeight)};
  // Tile indices are 16-bit in the code stream; the product bounds the per-tile bookkeeping.
  if (tiles > 65535 || tiles * components > 65536)
    return DecodeFail("the JPEG 2000 has too many tiles");
  layout.tileWidth = std::min(tileWidth, width - x0);
  layout.tileHeight = std::min(tileHeight, height - y0);
  layout.components = components;

  // The main header (after SIZ), then each tile-part's header, found through its length.
  const std::uint64_t sizEnd = offset + 4 + Be16(siz + 4);
  std::uint64_t at = 0;
  if (!ReadHeaderSegments(source, sizEnd, 0xFF90, layout, at))
    return DecodeOk();  // OpenJPEG judges
  const std::uint64_t size = source.Size();
  for (std::uint32_t parts = 0; parts < (1u << 20) && at + 12 <= size; ++parts) {
    std::uint8_t sot[12];
    if (!source.Seek(at) || source.Read(sot, 12) != 12 || Be16(sot) != 0xFF90) break;
    const std::uint32_t partLength = Be32(sot + 6);
    std::uint64_t sod = 0;
    if (!ReadHeaderSegments(source, at + 12, 0xFF93, layout, sod) || partLength < 14) break;
    at += partLength;
  }
  return DecodeOk();
}

// About what OpenJPEG keeps per code block of a tile (structures and tag-tree nodes), found by
// measuring; and the most the library may take for one picture, samples and bookkeeping.
constexpr std::uint64_t kBytesPerCodeBlock = 160;
constexpr std::uint64_t kMaxLibraryBytes = 160ull << 20;

// The library's memory for decoding at `reduce`: the picture's samples, one tile's samples (a
// tile is decoded into its own buffer first) and the code blocks of one tile at all resolutions.
std::uint64_t LibraryBytes(const opj_image_t& image, const Layout& layout, std::uint32_t reduce) {
  std::uint64_t bytes = 0;
  for (std::uint32_t i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    bytes += ReducedSide(image.x0, image.x1, c.dx, reduce) *
             ReducedSide(image.y0, image.y1, c.dy, reduce) * 4;
  }
  const std::uint64_t tileSamples =
      ReducedSide(0, layout.tileWidth, 1, reduce) * ReducedSide(0, layout.tileHeight, 1, reduce);
  const std::uint64_t blocks =
      (CeilDiv(layout.tileWidth, std::uint64_t{1} << layout.blockWidthLog) + 1) *
      (CeilDiv(layout.tileHeight, std::uint64_t{1} << layout.blockHeightLog) + 1) * 2;
  return bytes + layout.components * (tileSamples * 4 + blocks * kBytesPerCodeBlock);
}

// One attempt at `reduce`; 0 decodes the full resolution. `retry` is set when the chosen
// reduction turned out not to fit the file's tiles and a full decode may still work.
DecodeResult DecodeOnce(ByteSource& source, RowSink& sink, const DecodeOptions& options,
                        bool allowReduce, bool& retry, Announced& announced) {
  retry = false;
  std::uint8_t head[12] = {};
  if (!source.Seek(0)) return DecodeFail("the JPEG 2000 file cannot be read");
  std::size_t got = source.Read(head, sizeof head);
  std::span<const std::uint8_t> headSpan(head, got);
  OPJ_CODEC_FORMAT format;
  if (SniffJp2(headSpan)) {
    format = OPJ_CODEC_JP2;
  } else if (SniffJpc(headSpan)) {
    format = OPJ_CODEC_J2K;
  } else {
    return DecodeFail("it is not a JPEG 2000 file");
  }
  Layout layout;
  if (DecodeResult checked = CheckHeaders(source, format == OPJ_CODEC_JP2, layout); !checked.ok)
    return checked;
  std::vector<std::uint8_t> icc;
  if (format == OPJ_CODEC_JP2 && !announced.begun) icc = Jp2Profile(source);
  if (!source.Seek(0)) return DecodeFail("the JPEG 2000 file cannot be read");

  Context context;
  context.source = &source;
  Stream stream(opj_stream_create(64 * 1024, OPJ_TRUE));
  if (!stream) return DecodeFail("there is not enough memory");
  opj_stream_set_user_data(stream.get(), &context, nullptr);
  opj_stream_set_user_data_length(stream.get(), source.Size());
  opj_stream_set_read_function(stream.get(), StreamRead);
  opj_stream_set_skip_function(stream.get(), StreamSkip);
  opj_stream_set_seek_function(stream.get(), StreamSeek);

  Codec codec(opj_create_decompress(format));
  if (!codec) return DecodeFail("there is not enough memory");
  opj_set_error_handler(codec.get(), OnError, &context);
  opj_set_warning_handler(codec.get(), OnQuiet, &context);
  opj_set_info_handler(codec.get(), OnQuiet, &context);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters))
    return DecodeFail(Reason(context, "the JPEG 2000 reader could not start"));
  // A cut file is a broken file: without strict mode OpenJPEG pads missing data with grey.
  opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
  if (opj_has_thread_support())
    opj_codec_set_threads(codec.get(), std::clamp(opj_get_num_cpus(), 1, 4));

  opj_image_t* rawImage = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &rawImage)) {
    opj_image_destroy(rawImage);
    return DecodeFail(Reason(context, "the JPEG 2000 header is damaged"));
  }
  Image image(rawImage);
  if (image->numcomps == 0 || image->comps == nullptr)
    return DecodeFail("the JPEG 2000 has no colour components");
  if (image->x1 <= image->x0 || image->y1 <= image->y0)
    return DecodeFail("the JPEG 2000 header claims an empty picture");
  const std::uint32_t fullWidth = image->x1 - image->x0;
  const std::uint32_t fullHeight = image->y1 - image->y0;
  if (!SizeAcceptable(fullWidth, fullHeight))
    return DecodeFail("the JPEG 2000 picture is too large");
  for (std::uint32_t i = 0; i < image->numcomps; ++i) {
    const opj_image_comp_t& c = image->comps[i];
    if (c.prec < 1 || c.prec > 31 || c.dx == 0 || c.dy == 0)
      return DecodeFail("the JPEG 2000 header is damaged (a colour component)");
  }

  // The deepest reduction every component allows, then the deepest that still keeps the long
  // side at the size asked for; deeper still when the library would need too much memory.
  std::uint32_t reduce = 0;
  std::uint32_t maxReduce = 0;
  if (allowReduce) {
    Info info(opj_get_cstr_info(codec.get()));
    if (info && info->m_default_tile_info.tccp_info != nullptr) {
      maxReduce = 32;
      for (std::uint32_t i = 0; i < info->nbcomps; ++i)
        maxReduce = std::min(maxReduce, info->m_default_tile_info.tccp_info[i].numresolutions - 1);
    }
  }
  if (options.minLongSide > 0) {
    const std::uint32_t longSide = std::max(fullWidth, fullHeight);
    while (reduce < maxReduce && reduce < 31 &&
           CeilDiv(longSide, std::uint64_t{1} << (reduce + 1)) >= options.minLongSide)
      ++reduce;
  }
  while (LibraryBytes(*image, layout, reduce) > kMaxLibraryBytes && reduce < maxReduce) ++reduce;
  if (LibraryBytes(*image, layout, reduce) > kMaxLibraryBytes) {
    return DecodeFail("the JPEG 2000 header claims tiles of " + std::to_string(layout.tileWidth) +
                      " x " + std::to_string(layout.tileHeight) + " pixels, too large to decode");
  }

  // The header is complete: the picture is announced at the size this reduction gives (the
  // largest component's), before a byte of tile data is read.
  if (!announced.begun) {
    for (std::uint32_t i = 0; i < image->numcomps; ++i) {
      const opj_image_comp_t& c = image->comps[i];
      announced.width =
          std::max(announced.width,
                   static_cast<std::uint32_t>(ReducedSide(image->x0, image->x1, c.dx, reduce)));
      announced.height =
          std::max(announced.height,
                   static_cast<std::uint32_t>(ReducedSide(image->y0, image->y1, c.dy, reduce)));
    }
    announced.begun = true;
    // The colr box's profile, read from the file above.
    ColourInfo colour;
    colour.cmyk = image->color_space == OPJ_CLRSPC_CMYK && image->numcomps >= 4;
    colour.icc = std::move(icc);
    sink.SetColour(colour,
                   static_cast<std::uint8_t>(image->numcomps > 0 ? image->comps[0].prec : 8));
    if (!sink.Begin(fullWidth, fullHeight, announced.width, announced.height))
      return DecodeFail("the picture could not be stored");
  }

  if (reduce > 0 && !opj_set_decoded_resolution_factor(codec.get(), reduce)) {
    retry = true;
    return DecodeFail(Reason(context, "the JPEG 2000 data is damaged"));
  }
  // OpenJPEG reads each tile's data before it decodes that tile: a stop makes the file source
  // read nothing more, so the decode ends at the next tile.
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get())) {
    if (StopAsked(options)) return DecodeFail(kStopped);
    retry = reduce > 0;
    return DecodeFail(Reason(context, "the JPEG 2000 data is damaged"));
  }
  return DeliverRows(*image, announced, sink, options);
}

DecodeResult DecodeRetrying(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  bool retry = false;
  Announced announced;
  DecodeResult result = DecodeOnce(source, sink, options, true, retry, announced);
  // Tiles may carry fewer resolution levels than the main header; such files still decode in full.
  // The first attempt's reason stands when the full decode fails too.
  if (!result.ok && retry && announced.begun && !StopAsked(options)) {
    DecodeResult full = DecodeOnce(source, sink, options, false, retry, announced);
    if (full.ok) return full;
  }
  return result;
}

DecodeResult Decode(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  return GuardAllocation([&] { return DecodeRetrying(source, sink, options); });
}

}  // namespace

Decoder Jp2Decoder() {
  return kJp2Module.With(Decode);
}
Decoder JpcDecoder() {
  return kJpcModule.With(Decode);
}

}  // namespace quenmoor::imaging
