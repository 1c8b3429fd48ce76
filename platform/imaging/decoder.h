// The interface between the imaging kit and its decoders.
//
// A decoder reads a picture from a ByteSource and hands its rows to a RowSink. It never trusts
// the file: every size is checked (overflow-safe) before anything is allocated, every library
// error ends in a failed decode, and no file makes it crash, hang or allocate without bound.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quenmoor::imaging {

// Picture types, by the values the program's type table gives them.
enum ImageTypeId : std::uint32_t {
  kTypeUnknown = 0,
  kTypeBmp = 1,
  kTypeGif = 2,
  kTypeJpeg = 3,
  kTypePng = 4,
  kTypeIco = 5,  // ICO and CUR
  kTypeTiff = 6,
  kTypeTga = 7,
  kTypePcx = 8,
  kTypeWbmp = 9,
  kTypeWmf = 10,  // WMF and EMF
  kTypeJp2 = 11,  // JPEG 2000 file
  kTypeJpc = 12,  // JPEG 2000 code stream
  kTypePgx = 13,
  kTypePnm = 14,
  kTypeRas = 15,  // Sun raster
  kTypeMng = 17,  // MNG and JNG
  kTypeSka = 18,
  kTypeRaw = 19,   // camera raw files
  kTypeHeif = 20,  // HEIC and HEIF
  kTypeAvif = 21,
  kTypeWebp = 22,
  kTypeJxl = 23,  // JPEG XL
};

// Where a decoder reads its bytes: a file or a block of memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `count` bytes at the current position; returns how many were read (fewer only at
  // the end or on an error).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Moves to an absolute position; false when it lies past the end or the move fails.
  virtual bool Seek(std::uint64_t offset) = 0;
  virtual std::uint64_t Tell() const = 0;
  virtual std::uint64_t Size() const = 0;
  // The whole content when it is already in memory (resources, memory buffers), else empty.
  virtual std::span<const std::uint8_t> Memory() const { return {}; }
  // The file's path when the source is a file opened by name (for libraries that open files
  // themselves); null in a decoder process, which may open nothing.
  virtual const char* Path() const { return nullptr; }
  // The open file the source reads, when it is one: a second reader reads it with pread at a
  // position of its own, and a library may map it. -1 when not a file.
  virtual int Descriptor() const { return -1; }
};

// The colour a file states for its pixels, handed to the sink before Begin. Everything in it comes
// from the file and is untrusted: the kit checks a profile before it builds a transform from it.
// Nothing stated (no profile, no description) means sRGB.
struct ColourInfo {
  // The embedded ICC profile, reassembled when the format splits it (JPEG APP2); empty when none.
  std::vector<std::uint8_t> icc;
  // A description without a profile, as ITU-T H.273 code points (PNG cICP, HEIF and AVIF nclx,
  // JPEG XL's enumerated encoding); 0 means not stated. `fullRange` as the file says.
  std::uint8_t primaries = 0;
  std::uint8_t transfer = 0;
  std::uint8_t matrix = 0;
  bool fullRange = true;
  // PNG's older chunks: sRGB, gAMA (the file's gamma, such as 0.45455; 0 when absent) and cHRM
  // (white point and primaries as x, y; used only when `hasChromaticities`).
  bool srgbChunk = false;
  double gamma = 0;
  bool hasChromaticities = false;
  double white[2] = {};
  double red[2] = {};
  double green[2] = {};
  double blue[2] = {};
  // CMYK pixels (delivered already turned to RGB by the decoder, which uses `icc` itself).
  bool cmyk = false;
};

// Receives the decoded picture.
//
// The contract every decoder keeps: it announces the picture before it decodes any pixel, in this
// order: SetOrientation and SetColour (when the format states them), then Begin. A sink that only
// wants the header (probe.h, --fast) refuses the picture in Begin, and the decoder then stops
// without decoding a pixel.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Called once, before any row: the picture's full size and the size of the rows the decoder
  // will deliver, which is smaller when the codec decodes at a reduced resolution (JPEG DCT
  // scaling, JPEG 2000 resolution levels, a raw file's preview). Returns false when the picture
  // cannot be taken (the decoder then stops and fails).
  virtual bool Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t rowWidth,
                     std::uint32_t rowCount) = 0;
  // One row, 0 <= y < rowCount, of rowWidth pixels in straight (not premultiplied) RGBA with 8
  // bits per channel. Rows may come in any order (bottom-up files, interlacing); a row delivered
  // twice replaces the earlier one.
  virtual void Row(std::uint32_t y, const std::uint8_t* rgba) = 0;
  // The EXIF orientation (1 to 8) the file asks the picture to be shown with, told before Begin
  // by decoders whose format stores it apart from the pixels (EXIF, HEIF and AVIF irot and imir,
  // JPEG XL's header, raw files' orientation). Begin and Row still speak of the picture as stored;
  // the sink turns it, and the orientation told is the turn applied. Decoders keep libraries from
  // turning it themselves (libheif's transformations, libjxl's orientation, LibRaw's flip).
  virtual void SetOrientation(std::uint8_t exifOrientation) { (void)exifOrientation; }
  // The file's colour information and the bits per sample it stores (8 for most files, 16 for
  // deep PNG, TIFF, HEIF, AVIF or JPEG XL, 10 or 12 for HEVC and AV1), told before Begin. Rows
  // still carry the stored values at 8 bits; the kit converts the reduced store to sRGB.
  virtual void SetColour(const ColourInfo& colour, std::uint8_t bitDepth) {
    (void)colour;
    (void)bitDepth;
  }
  // The resolution the file states for printing (JFIF density, EXIF X and Y resolution with their
  // unit, PNG pHYs, TIFF resolution), in dots per inch, told before Begin; not called when the file
  // states none (or only an aspect ratio).
  virtual void SetResolution(double xDpi, double yDpi) {
    (void)xDpi;
    (void)yDpi;
  }
};

// A resolution a file stated, as a sink keeps it: usable only when both values are finite and
// above zero (the file is untrusted).
inline bool UsableResolution(double xDpi, double yDpi) {
  return xDpi > 0.0 && yDpi > 0.0 && std::isfinite(xDpi) && std::isfinite(yDpi);
}

struct LoadControl;

struct DecodeOptions {
  // The decoder may deliver rows at a reduced resolution as long as the long side of what it
  // delivers stays at least this many pixels (or the whole picture when it is smaller).
  // 0 asks for the full resolution.
  std::uint32_t minLongSide = 0;
  // Another thread may follow the load and ask it to stop (load_control.h); null when not.
  const LoadControl* control = nullptr;
};

// Where a camera raw file's pixels came from.
enum class RawSource { kNone, kPreview, kMosaic, kLibRaw };

// Which way a decoder went, for tests and benchmarks; the kit itself never looks.
struct DecodeRoute {
  // JPEG: the scale (8 or 4) at which the reduced reader read a large progressive file, or a
  // large sequential one at 1/8; 0 when libjpeg read it.
  unsigned reducedScale = 0;
  // JPEG: a second thread read the lower part of the picture (restart intervals, or the reduced
  // reader's speculative start).
  bool splitInTwo = false;
  RawSource rawSource = RawSource::kNone;
  // Camera raw: the mosaic was read from the file as it went (DNG) rather than unpacked whole.
  bool rawStreamed = false;
};

struct DecodeResult {
  bool ok = false;
  std::string reason;  // why it failed, owned; empty on success
  DecodeRoute route;
};

inline DecodeResult DecodeOk() {
  DecodeResult result;
  result.ok = true;
  return result;
}
inline DecodeResult DecodeFail(std::string reason) {
  DecodeResult result;
  result.reason = std::move(reason);
  return result;
}

struct Decoder {
  ImageTypeId type;
  const char* name;
  // True when the first bytes of a file (as many as it has, up to 64) look like this format.
  // Used to try decoders by content; a format without a signature answers from what it can check.
  bool (*Sniff)(std::span<const std::uint8_t> head);
  DecodeResult (*Decode)(ByteSource& source, RowSink& sink, const DecodeOptions& options);
};

// Every decoder of the kit, in the order they are tried by content.
std::span<const Decoder> AllDecoders();

// The decoders to try, in order, on a file of the asked `type` whose first bytes are `head`: those
// of that type unless the content contradicts it, then those that recognise the content. No other
// decoder is started, so no other module is loaded.
std::vector<const Decoder*> DecodersToTry(std::uint32_t type, std::span<const std::uint8_t> head);

// Largest picture a decoder accepts, in pixels per side and in total; larger claims fail before
// anything is allocated.
inline constexpr std::uint32_t kMaxSide = 1u << 20;
inline constexpr std::uint64_t kMaxPixels = 1ull << 34;

}  // namespace quenmoor::imaging
