#include "platform/imaging/decoders/tiff_decoder.h"

#include "platform/imaging/byte_source.h"

#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/imaging/colour.h"
#include "platform/imaging/decoders/signatures.h"
#include "platform/owners/lcms_owners.h"
#include "platform/owners/owner.h"

namespace quenmoor::imaging {

namespace {

// Most libtiff may allocate at once (one strip or tile buffer), and most the buffers this decoder
// converts rows from may take together (band of rows, tile, libtiff's decoded strip).
constexpr tmsize_t kMaxLibraryAllocation = 256 << 20;
constexpr std::uint64_t kMaxBandBytes = 128ull << 20;
// Strips larger than this (decoded) are read a row at a time: libtiff then decodes each strip as
// it goes, holding only its compressed bytes, so a header that claims huge strips costs memory
// only as far as the file supplies their data.
constexpr std::uint64_t kMaxStripBytes = 32ull << 20;

struct TiffJob {
  ByteSource* source;
  const char* reason;
  bool failed;
  // libtiff replaced strip byte counts that cannot hold their rows with its own estimate.
  bool countReplaced;
};

tmsize_t OnRead(thandle_t handle, void* buffer, tmsize_t count) {
  auto* job = static_cast<TiffJob*>(handle);
  if (count <= 0) return 0;
  return static_cast<tmsize_t>(job->source->Read(buffer, static_cast<std::size_t>(count)));
}

tmsize_t OnWrite(thandle_t, void*, tmsize_t) {
  return 0;
}

toff_t OnSeek(thandle_t handle, toff_t offset, int whence) {
  auto* job = static_cast<TiffJob*>(handle);
  ByteSource& source = *job->source;
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) {
    base = source.Tell();
  } else if (whence == SEEK_END) {
    base = source.Size();
  } else if (whence != SEEK_SET) {
    return static_cast<toff_t>(-1);
  }
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  const std::uint64_t target = base + offset;
  if (!source.Seek(target)) return static_cast<toff_t>(-1);
  return target;
}

int OnClose(thandle_t) {
  return 0;
}
toff_t OnSize(thandle_t handle) {
  return static_cast<TiffJob*>(handle)->source->Size();
}
int OnMap(thandle_t, void**, toff_t*) {
  return 0;
}
void OnUnmap(thandle_t, void*, toff_t) {}

// Errors end this load; warnings are dropped. Both count as handled, so libtiff prints nothing.
// An orientation outside 1 to 8 is no error: libtiff drops the tag, and the picture reads as
// stored, as in every other format.
int OnError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  char message[256] = "";
  if (format != nullptr) std::vsnprintf(message, sizeof message, format, arguments);
  if (std::strstr(message, "Bad value") != nullptr &&
      std::strstr(message, "\"Orientation\"") != nullptr) {
    return 1;
  }
  if (user) {
    auto* job = static_cast<TiffJob*>(user);
    job->failed = true;
    if (*job->reason == '\0') job->reason = "the TIFF data is damaged";
  }
  return 1;
}

int OnWarning(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  char message[256] = "";
  if (format != nullptr) std::vsnprintf(message, sizeof message, format, arguments);
  if (user != nullptr && std::strstr(message, "\"StripByteCounts\" field, ignoring") != nullptr)
    static_cast<TiffJob*>(user)->countReplaced = true;
  return 1;
}

// Messages libtiff sends before a load's own handlers are in place go nowhere.
void SilenceGlobalHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

constexpr const char* kDataEnds = "the picture data ends before its last row";

// Every strip or tile the picture's size asks for lies inside the file, and an uncompressed one
// holds all its rows (libtiff would read the bytes after a short one as pixels): checked from the
// header and the file's size before Begin, so that a header claiming a huge picture with no data
// behind it fails before the sink allocates anything, as in the other formats.
DecodeResult CheckStrips(const TiffJob& job, TIFF* tif, std::uint32_t height,
                         std::uint32_t rowsPerStrip, std::uint64_t fileSize) {
  if (job.countReplaced) return DecodeFail(kDataEnds);
  const bool tiled = TIFFIsTiled(tif);
  const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const std::uint32_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
  for (std::uint32_t i = 0; i < count; ++i) {
    int error = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &error);
    const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &error);
    if (error || bytes == 0) return DecodeFail("the TIFF's strips or tiles are missing");
    if (offset > fileSize || bytes > fileSize - offset) return DecodeFail(kDataEnds);
    if (compression != COMPRESSION_NONE) continue;
    const std::uint32_t first = i % stripsPerPlane * rowsPerStrip;
    const std::uint64_t needed =
        tiled ? TIFFTileSize64(tif)
              : TIFFVStripSize64(tif, std::min(rowsPerStrip, height - std::min(first, height)));
    if (bytes < needed) return DecodeFail(kDataEnds);
  }
  if (count == 0) return DecodeFail("the TIFF's strips or tiles are missing");
  return DecodeOk();
}

// Checks that the picture's data is there, then announces it.
DecodeResult BeginPicture(TiffJob& job, TIFF* tif, RowSink& sink, std::uint32_t width,
                          std::uint32_t height, std::uint32_t rowsPerStrip) {
  if (DecodeResult present = CheckStrips(job, tif, height, rowsPerStrip, job.source->Size());
      !present.ok)
    return present;
  if (!sink.Begin(width, height, width, height))
    return DecodeFail("the picture could not be stored");
  return DecodeOk();
}

// Premultiplied RGBA to straight, in place.
inline void Unpremultiply(std::uint8_t* px) {
  const std::uint32_t a = px[3];
  if (a == 255) return;
  for (int c = 0; c < 3; ++c) {
    px[c] = static_cast<std::uint8_t>(
        a == 0 ? 0 : std::min<std::uint32_t>(255, (px[c] * 255u + a / 2) / a));
  }
}

using TiffFile = Owner<TIFF, TIFFClose>;
using TiffOptions = Owner<TIFFOpenOptions, TIFFOpenOptionsFree>;
struct ImageEnd {
  TIFFRGBAImage* image;
  ~ImageEnd() { TIFFRGBAImageEnd(image); }
};

// The layout of 8- or 16-bit, interleaved, top-down RGB or gray strips, which most cameras,
// scanners and editors write: read directly, without libtiff's general conversion (which also
// drops the alpha of 16-bit gray).
struct PlainLayout {
  std::uint16_t samples;  // per pixel: 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA
  std::uint16_t bits;     // 8 or 16 per sample
  bool premultiplied;     // alpha stored associated
};

std::optional<PlainLayout> PlainLayoutOf(TIFF* tif) {
  std::uint16_t bits = 0, samples = 0, planar = 0, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
  std::uint16_t extraCount = 0;
  std::uint16_t* extras = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras);
  if (TIFFIsTiled(tif) || (bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG) {
    return std::nullopt;
  }
  const std::uint16_t colours = photometric == PHOTOMETRIC_RGB          ? 3
                                : photometric == PHOTOMETRIC_MINISBLACK ? 1
                                                                        : 0;
  if (colours == 0) return std::nullopt;
  if (samples == colours && extraCount == 0) return PlainLayout{samples, bits, false};
  if (samples == colours + 1 && extraCount == 1 && extras != nullptr &&
      (extras[0] == EXTRASAMPLE_ASSOCALPHA || extras[0] == EXTRASAMPLE_UNASSALPHA)) {
    return PlainLayout{samples, bits, extras[0] == EXTRASAMPLE_ASSOCALPHA};
  }
  return std::nullopt;
}

void ExpandRgb8(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
    out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
  }
}

// One row of a plain layout to straight RGBA, with the layout fixed at compile time so the
// loop has no branch per sample (16-bit conversion was most of a 16-bit picture's time).
template <std::uint16_t kSamples, std::size_t kSampleBytes, bool kPremultiplied>
void ExpandFixed(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width) {
  std::uint8_t v[4];
  for (std::uint32_t x = 0; x < width; ++x, out += 4, in += kSamples * kSampleBytes) {
    // 16-bit samples come in the machine's byte order; keep the nearest 8-bit value.
    for (std::uint16_t c = 0; c < kSamples; ++c) {
      if constexpr (kSampleBytes == 1) {
        v[c] = in[c];
      } else {
        std::uint16_t wide;
        std::memcpy(&wide, in + 2 * c, 2);
        v[c] = static_cast<std::uint8_t>((wide + 128u) / 257u);
      }
    }
    if constexpr (kSamples == 1) {
      out[0] = out[1] = out[2] = v[0], out[3] = 255;
    } else if constexpr (kSamples == 2) {
      out[0] = out[1] = out[2] = v[0], out[3] = v[1];
    } else if constexpr (kSamples == 3) {
      out[0] = v[0], out[1] = v[1], out[2] = v[2], out[3] = 255;
    } else {
      out[0] = v[0], out[1] = v[1], out[2] = v[2], out[3] = v[3];
    }
    if constexpr (kPremultiplied) Unpremultiply(out);
  }
}

using ExpandFunction = void (*)(const std::uint8_t*, std::uint8_t*, std::uint32_t);

template <std::size_t kSampleBytes, bool kPremultiplied>
ExpandFunction ExpandFor(std::uint16_t samples) {
  switch (samples) {
    case 1:
      return ExpandFixed<1, kSampleBytes, kPremultiplied>;
    case 2:
      return ExpandFixed<2, kSampleBytes, kPremultiplied>;
    case 3:
      return ExpandFixed<3, kSampleBytes, kPremultiplied>;
    default:
      return ExpandFixed<4, kSampleBytes, kPremultiplied>;
  }
}

// The row conversion of a plain layout.
ExpandFunction ExpandFor(const PlainLayout& layout) {
  if (layout.bits == 8 && layout.samples == 3) return ExpandRgb8;  // the usual case
  if (layout.bits == 8)
    return layout.premultiplied ? ExpandFor<1, true>(layout.samples)
                                : ExpandFor<1, false>(layout.samples);
  return layout.premultiplied ? ExpandFor<2, true>(layout.samples)
                              : ExpandFor<2, false>(layout.samples);
}

// Strips are decompressed by a second thread while this one converts and shrinks the previous
// one: decompression is most of the time, so the picture is ready about when the last strip is.
// Only the reader thread touches libtiff and the source; only this thread touches the sink.
class StripReader {
 public:
  StripReader(TIFF* tif, std::size_t stripBytes, std::uint32_t strips)
      : tif_(tif), strips_(strips) {
    // One strip needs one buffer (its reader then only saves a thread start).
    for (std::uint32_t i = 0; i < std::min(strips, 2u); ++i) slots_[i].data.resize(stripBytes);
    thread_ = std::thread([this] { Run(); });
  }
  ~StripReader() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  StripReader(const StripReader&) = delete;
  StripReader& operator=(const StripReader&) = delete;

  // Waits for strip `index` (asked in order); returns its bytes and how many were read (-1 on
  // an error).
  const std::uint8_t* Wait(std::uint32_t index, tmsize_t& got) {
    Slot& slot = slots_[index % 2];
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slot.ready && slot.index == index; });
    got = slot.got;
    return slot.data.data();
  }
  // Gives strip `index`'s buffer back for the strip after the next.
  void Release(std::uint32_t index) {
    {
      std::lock_guard lock(mutex_);
      slots_[index % 2].ready = false;
    }
    changed_.notify_all();
  }

 private:
  struct Slot {
    std::vector<std::uint8_t> data;
    std::uint32_t index = 0;
    tmsize_t got = 0;
    bool ready = false;
  };

  void Run() {
    for (std::uint32_t index = 0; index < strips_; ++index) {
      Slot& slot = slots_[index % 2];
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || !slot.ready; });
        if (stop_) return;
      }
      const tmsize_t got = TIFFReadEncodedStrip(tif_, index, slot.data.data(),
                                                static_cast<tmsize_t>(slot.data.size()));
      {
        std::lock_guard lock(mutex_);
        slot.index = index;
        slot.got = got;
        slot.ready = true;
      }
      changed_.notify_all();
      if (got <= 0) return;  // the reader stops at the first error
    }
  }

  TIFF* tif_;
  std::uint32_t strips_;
  Slot slots_[2];
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::thread thread_;
};

DecodeResult DecodePlain(TiffJob& job, TIFF* tif, RowSink& sink, const PlainLayout& layout,
                         std::uint32_t width, std::uint32_t height, std::uint32_t rowsPerStrip) {
  const std::size_t sampleBytes = layout.bits / 8;
  const auto rowBytes = static_cast<tmsize_t>(std::size_t{width} * layout.samples * sampleBytes);
  if (TIFFScanlineSize(tif) != rowBytes)
    return DecodeFail("the TIFF's rows have an unexpected size");
  const std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  if (TIFFNumberOfStrips(tif) < strips) return DecodeFail("the TIFF's strips are missing");
  if (DecodeResult begun = BeginPicture(job, tif, sink, width, height, rowsPerStrip); !begun.ok)
    return begun;
  std::vector<std::uint8_t> rgba(std::size_t{width} * 4);
  const ExpandFunction expand = ExpandFor(layout);
  if (static_cast<std::uint64_t>(rowBytes) * rowsPerStrip > kMaxStripBytes) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(rowBytes));
    for (std::uint32_t y = 0; y < height; ++y) {
      if (TIFFReadScanline(tif, line.data(), y, 0) < 0 || job.failed)
        return DecodeFail(*job.reason ? job.reason : "the TIFF data ends early");
      expand(line.data(), rgba.data(), width);
      sink.Row(y, rgba.data());
    }
    return DecodeOk();
  }
  StripReader reader(tif, static_cast<std::size_t>(rowBytes) * rowsPerStrip, strips);
  for (std::uint32_t strip = 0; strip < strips; ++strip) {
    const std::uint32_t row = strip * rowsPerStrip;
    const std::uint32_t rows = std::min(rowsPerStrip, height - row);
    const tmsize_t wanted = rowBytes * rows;
    tmsize_t got = 0;
    const std::uint8_t* data = reader.Wait(strip, got);
    // libtiff's error handler ran on the reader's thread before the strip was handed over.
    if (got < wanted || job.failed)
      return DecodeFail(*job.reason ? job.reason : "the TIFF data ends early");
    for (std::uint32_t i = 0; i < rows; ++i) {
      const std::uint8_t* in = data + static_cast<std::size_t>(rowBytes) * i;
      expand(in, rgba.data(), width);
      sink.Row(row + i, rgba.data());
    }
    reader.Release(strip);
  }
  return DecodeOk();
}

// CMYK (separated, ink set CMYK) in strips or tiles, 8 or 16 bits, contiguous or planar, optionally
// with alpha after the inks. Converted through the file's ICC profile when it has a CMYK one, else
// by the plain inverse (each ink takes away its share of the light).
struct CmykLayout {
  std::uint16_t samples;  // per pixel: 4 inks, a 5th is alpha
  std::uint16_t bits;     // 8 or 16
  bool planar;
  bool premultiplied;
  bool ycck;  // JPEG-compressed as YCCK: libtiff hands back Y, Cb, Cr and K
};

// Whether the JPEG segments in `bytes` (a strip's start, or the JPEGTables) up to the first scan
// hold an Adobe marker whose transform is 2, YCCK.
bool AdobeYcck(std::span<const std::uint8_t> bytes) {
  std::size_t at = 2;
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return false;
    const std::uint8_t code = bytes[at + 1];
    if (code == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (code == 0xDA || code == 0xD9) return false;  // the scan, or the end of tables
    const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (length < 2) return false;
    // APP14: "Adobe", version (2), flags (2 + 2), transform (1).
    if (code == 0xEE && length >= 14 && at + 2 + length <= bytes.size() &&
        std::memcmp(&bytes[at + 4], "Adobe", 5) == 0) {
      return bytes[at + 15] == 2;
    }
    at += 2 + length;
  }
  return false;
}

// Whether a JPEG-compressed CMYK picture was coded as YCCK: said by the Adobe marker of its
// first strip or tile, or of the tables all of them share.
bool JpegYcck(TIFF* tif) {
  std::uint32_t tablesLength = 0;
  void* tables = nullptr;
  if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesLength, &tables) && tables != nullptr &&
      AdobeYcck({static_cast<const std::uint8_t*>(tables), tablesLength})) {
    return true;
  }
  // The markers come before the scan, within the strip's first bytes.
  std::vector<std::uint8_t> head(4096);
  const tmsize_t got =
      TIFFIsTiled(tif) ? TIFFReadRawTile(tif, 0, head.data(), static_cast<tmsize_t>(head.size()))
                       : TIFFReadRawStrip(tif, 0, head.data(), static_cast<tmsize_t>(head.size()));
  return got > 0 && AdobeYcck({head.data(), static_cast<std::size_t>(got)});
}

// YCCK to CMYK in place, as libjpeg converts it: Y, Cb and Cr are the inverse of C, M and Y
// coded as YCbCr; K is kept.
class YcckToCmyk {
 public:
  YcckToCmyk() {
    for (int i = 0; i < 256; ++i) {
      const int c = i - 128;
      rFromCr_[i] = Fixed(1.40200 * c);
      bFromCb_[i] = Fixed(1.77200 * c);
      gFromCb_[i] = -Fixed(0.34414 * c);
      gFromCr_[i] = -Fixed(0.71414 * c);
    }
  }
  void Convert(std::uint8_t* px, std::uint32_t count) const {
    for (std::uint32_t i = 0; i < count; ++i, px += 4) {
      const int y = px[0] << 16, cb = px[1], cr = px[2];
      px[0] = Ink(y + rFromCr_[cr]);
      px[1] = Ink(y + gFromCb_[cb] + gFromCr_[cr]);
      px[2] = Ink(y + bFromCb_[cb]);
    }
  }

 private:
  static int Fixed(double v) { return static_cast<int>(v * 65536 + (v < 0 ? -0.5 : 0.5)); }
  // The ink for a light value in 16.16 fixed point.
  static std::uint8_t Ink(int light) {
    return static_cast<std::uint8_t>(255 - std::clamp((light + 32768) >> 16, 0, 255));
  }
  int rFromCr_[256], bFromCb_[256], gFromCb_[256], gFromCr_[256];
};

std::optional<CmykLayout> CmykLayoutOf(TIFF* tif) {
  std::uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, inkset = INKSET_CMYK;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) ||
      photometric != PHOTOMETRIC_SEPARATED || inkset != INKSET_CMYK || (bits != 8 && bits != 16) ||
      samples < 4 || samples > 5) {
    return std::nullopt;
  }
  std::uint16_t extraCount = 0;
  std::uint16_t* extras = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extras);
  const bool premultiplied =
      samples == 5 && extraCount == 1 && extras != nullptr && extras[0] == EXTRASAMPLE_ASSOCALPHA;
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const bool ycck = compression == COMPRESSION_JPEG && JpegYcck(tif);
  if (ycck && (bits != 8 || samples != 4 || planar == PLANARCONFIG_SEPARATE)) return std::nullopt;
  return CmykLayout{samples, bits, planar == PLANARCONFIG_SEPARATE, premultiplied, ycck};
}

// A transform from the file's embedded CMYK profile to sRGB, in its own lcms2 context whose
// errors stay with it (never on stderr); empty without a usable profile.
struct Transform {
  LcmsContext context;
  LcmsTransform transform;  // made in `context`; deleted first
  explicit operator bool() const { return transform != nullptr; }
  void* get() const { return transform.get(); }
};

void IgnoreProfileError(cmsContext, cmsUInt32Number, const char*) {}

// The profile is checked before lcms2 reads it: a small file whose profile claims a huge lookup
// table must not make the library allocate it.
Transform CmykTransform(TIFF* tif, std::uint16_t bits) {
  Transform result;
  std::uint32_t length = 0;
  void* data = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &data) || data == nullptr ||
      !CheckIccProfile({static_cast<const std::uint8_t*>(data), length}).empty()) {
    return result;
  }
  result.context.reset(cmsCreateContext(nullptr, nullptr));
  if (!result.context) return result;
  const cmsContext context = result.context;
  cmsSetLogErrorHandlerTHR(context, IgnoreProfileError);
  const LcmsProfile input(cmsOpenProfileFromMemTHR(context, data, length));
  if (!input || cmsGetColorSpace(input.get()) != cmsSigCmykData) return result;
  const LcmsProfile output(cmsCreate_sRGBProfileTHR(context));
  if (!output) return result;
  result.transform.reset(cmsCreateTransformTHR(context, input.get(),
                                               bits == 16 ? TYPE_CMYK_16 : TYPE_CMYK_8,
                                               output.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
  return result;
}

// Reads rows [row, row + rows) of one plane (or of all samples, contiguous) into `out`, a row
// every `rowBytes`: one strip, or the row of tiles that holds them.
bool ReadBand(TIFF* tif, std::uint32_t width, std::uint32_t row, std::uint32_t rows,
              std::uint32_t strip, std::uint32_t strips, std::uint16_t plane,
              std::size_t pixelBytes, std::size_t rowBytes, std::vector<std::uint8_t>& tile,
              std::uint8_t* out) {
  if (!TIFFIsTiled(tif)) {
    const auto wanted = static_cast<tmsize_t>(rowBytes * rows);
    return TIFFReadEncodedStrip(tif, plane * strips + strip, out, wanted) >= wanted;
  }
  std::uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
  const std::size_t tileRowBytes = std::size_t{tileWidth} * pixelBytes;
  if (tileWidth == 0 || tileHeight < rows) return false;
  for (std::uint32_t x = 0; x < width; x += tileWidth) {
    const auto wanted = static_cast<tmsize_t>(tileRowBytes * tileHeight);
    if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, row, 0, plane), tile.data(),
                            static_cast<tmsize_t>(tile.size())) < wanted) {
      return false;
    }
    const std::size_t columns = std::min(tileWidth, width - x);
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::memcpy(out + rowBytes * r + x * pixelBytes, tile.data() + tileRowBytes * r,
                  columns * pixelBytes);
    }
  }
  return true;
}

DecodeResult DecodeCmyk(TiffJob& job, TIFF* tif, RowSink& sink, const CmykLayout& layout,
                        std::uint32_t width, std::uint32_t height, std::uint32_t rowsPerStrip) {
  const std::size_t sampleBytes = layout.bits / 8;
  const std::size_t planes = layout.planar ? layout.samples : 1;
  const std::size_t perPlane = layout.planar ? 1 : layout.samples;
  const std::size_t pixelBytes = perPlane * sampleBytes;
  const auto planeRowBytes = static_cast<tmsize_t>(std::size_t{width} * pixelBytes);
  const std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  std::uint64_t bandBytes = static_cast<std::uint64_t>(planeRowBytes) * planes * rowsPerStrip;
  // Large contiguous strips are read a row at a time; planar ones would be decoded again for
  // every row of every plane, so they are refused.
  const bool byRow = !TIFFIsTiled(tif) && bandBytes > kMaxStripBytes;
  if (byRow && layout.planar) return DecodeFail("the TIFF's strips are too large");
  if (byRow) bandBytes = static_cast<std::uint64_t>(planeRowBytes);
  std::uint64_t tileBytes = 0;
  if (TIFFIsTiled(tif)) {
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    tileBytes = std::uint64_t{tileWidth} * tileHeight * pixelBytes;
    if (tileWidth == 0) return DecodeFail("the TIFF's tiles are damaged");
  } else if (TIFFNumberOfStrips(tif) < strips * planes) {
    return DecodeFail("the TIFF's strips are missing");
  }
  if (bandBytes + tileBytes > kMaxBandBytes) {
    return DecodeFail(tileBytes > 0 ? "the TIFF's tiles are too large"
                                    : "the TIFF's strips are too large");
  }
  if (DecodeResult begun = BeginPicture(job, tif, sink, width, height, rowsPerStrip); !begun.ok)
    return begun;
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
  const std::uint32_t step = byRow ? 1 : rowsPerStrip;
  const Transform transform = CmykTransform(tif, layout.bits);
  const std::optional<YcckToCmyk> ycck =
      layout.ycck ? std::optional<YcckToCmyk>(std::in_place) : std::nullopt;

  std::vector<std::vector<std::uint8_t>> bands(planes);
  for (auto& band : bands) band.resize(static_cast<std::size_t>(planeRowBytes) * step);
  // One row as 4 interleaved inks, and as RGB from the profile.
  std::vector<std::uint8_t> cmyk(std::size_t{width} * 4 * sampleBytes);
  std::vector<std::uint8_t> rgb(std::size_t{width} * 3);
  std::vector<std::uint8_t> rgba(std::size_t{width} * 4);
  for (std::uint32_t row = 0; row < height; row += step) {
    const std::uint32_t rows = std::min(step, height - row);
    for (std::size_t plane = 0; plane < planes; ++plane) {
      const bool read =
          byRow ? TIFFReadScanline(tif, bands[0].data(), row, 0) >= 0
                : ReadBand(tif, width, row, rows, row / rowsPerStrip, strips,
                           static_cast<std::uint16_t>(plane), pixelBytes,
                           static_cast<std::size_t>(planeRowBytes), tile, bands[plane].data());
      if (!read || job.failed) {
        return DecodeFail(*job.reason ? job.reason : "TIFF strip cut short");
      }
    }
    if (ycck) ycck->Convert(bands[0].data(), width * rows);
    for (std::uint32_t i = 0; i < rows; ++i) {
      // Sample s of pixel x, 8-bit or 16-bit in the machine's order.
      const auto at = [&](std::uint32_t x, std::size_t s) -> const std::uint8_t* {
        const std::size_t plane = layout.planar ? s : 0;
        const std::size_t index = layout.planar ? x : std::size_t{x} * layout.samples + s;
        return bands[plane].data() + static_cast<std::size_t>(planeRowBytes) * i +
               index * sampleBytes;
      };
      const auto eight = [&](const std::uint8_t* p) -> std::uint32_t {
        if (sampleBytes == 1) return p[0];
        std::uint16_t wide;
        std::memcpy(&wide, p, 2);
        return (wide + 128u) / 257u;
      };
      for (std::uint32_t x = 0; x < width; ++x) {
        for (std::size_t s = 0; s < 4; ++s) {
          std::memcpy(&cmyk[(std::size_t{x} * 4 + s) * sampleBytes], at(x, s), sampleBytes);
        }
      }
      if (transform) cmsDoTransform(transform.get(), cmyk.data(), rgb.data(), width);
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* out = &rgba[std::size_t{x} * 4];
        out[3] = layout.samples == 5 ? static_cast<std::uint8_t>(eight(at(x, 4))) : 255;
        if (transform) {
          out[0] = rgb[std::size_t{x} * 3], out[1] = rgb[std::size_t{x} * 3 + 1],
          out[2] = rgb[std::size_t{x} * 3 + 2];
          continue;
        }
        const std::uint8_t* px = &cmyk[std::size_t{x} * 4 * sampleBytes];
        const std::uint32_t a = out[3];
        // Inks stored premultiplied are brought back to their own amounts first.
        const auto ink = [&](int c) {
          const std::uint32_t v = eight(px + c * sampleBytes);
          if (!layout.premultiplied || a == 255) return v;
          return a == 0 ? 0u : std::min<std::uint32_t>(255, (v * 255 + a / 2) / a);
        };
        const std::uint32_t k = 255 - ink(3);
        for (int c = 0; c < 3; ++c) {
          out[c] = static_cast<std::uint8_t>(((255 - ink(c)) * k + 127) / 255);
        }
      }
      sink.Row(row + i, rgba.data());
    }
  }
  return DecodeOk();
}

// The profile of an RGB or grey picture goes to the kit; a CMYK picture is turned to RGB here,
// through its profile when it has one.
void TellColour(TIFF* tif, RowSink& sink) {
  ColourInfo colour;
  std::uint16_t photometric = 0, bits = 8;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  colour.cmyk =
      TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_SEPARATED;
  std::uint32_t length = 0;
  void* data = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &data) && data != nullptr &&
      length <= kMaxProfileBytes) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    colour.icc.assign(bytes, bytes + length);
  }
  sink.SetColour(colour, static_cast<std::uint8_t>(std::min<std::uint16_t>(bits, 255)));
}

DecodeResult Decode(TiffJob& job, RowSink& sink) {
  SilenceGlobalHandlers();
  const TiffOptions options(TIFFOpenOptionsAlloc());
  if (!options) return DecodeFail("the TIFF reader could not start");
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &job);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &job);
  const TiffFile tif(TIFFClientOpenExt("picture", "rm", &job, OnRead, OnWrite, OnSeek, OnClose,
                                       OnSize, OnMap, OnUnmap, options.get()));
  if (!tif) return DecodeFail(*job.reason ? job.reason : "not a TIFF file");

  // A size the header lacks stays 0, and is refused.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width))
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  if (std::string refused = RefusedSize("TIFF", width, height); !refused.empty()) {
    return DecodeFail(std::move(refused));
  }

  // Rows are converted a strip or a row of tiles at a time, so each is decoded once.
  std::uint32_t band = 0;
  if (TIFFIsTiled(tif.get())) {
    if (!TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &band)) band = 0;
  } else {
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &band);
  }
  band = std::min(band, height);
  if (band == 0) return DecodeFail("the TIFF has no strips or tiles");

  // Rows go to the sink as stored; the sink turns the picture as the tag asks (the tag's values
  // are EXIF's).
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  sink.SetOrientation(
      static_cast<std::uint8_t>(orientation >= 1 && orientation <= 8 ? orientation : 1));
  float xResolution = 0.0f;
  float yResolution = 0.0f;
  std::uint16_t resolutionUnit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &resolutionUnit);
  if ((resolutionUnit == RESUNIT_INCH || resolutionUnit == RESUNIT_CENTIMETER) &&
      TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xResolution) &&
      TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yResolution) && xResolution > 0.0f &&
      yResolution > 0.0f) {
    const double perInch = resolutionUnit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    sink.SetResolution(xResolution * perInch, yResolution * perInch);
  }
  TellColour(tif.get(), sink);

  if (const auto plain = PlainLayoutOf(tif.get())) {
    return DecodePlain(job, tif.get(), sink, *plain, width, height, band);
  }
  if (const auto cmyk = CmykLayoutOf(tif.get())) {
    return DecodeCmyk(job, tif.get(), sink, *cmyk, width, height, band);
  }

  char message[1024] = "";
  if (!TIFFRGBAImageOK(tif.get(), message)) return DecodeFail("this kind of TIFF is not supported");
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageBegin(&image, tif.get(), 1, message)) {
    return DecodeFail("this kind of TIFF is not supported");
  }
  ImageEnd end{&image};
  // Asking for the file's own orientation keeps the rows as stored.
  image.req_orientation = image.orientation;

  // libtiff decodes a whole strip or tile for the raster; both count against the bound.
  const std::uint64_t libraryBuffer = static_cast<std::uint64_t>(std::max<tmsize_t>(
      0, TIFFIsTiled(tif.get()) ? TIFFTileSize(tif.get()) : TIFFStripSize(tif.get())));
  if (std::uint64_t{width} * band * 4 + libraryBuffer > kMaxBandBytes)
    return DecodeFail("the TIFF's strips are too large");
  if (DecodeResult begun = BeginPicture(job, tif.get(), sink, width, height, band); !begun.ok)
    return begun;
  std::vector<std::uint32_t> raster(std::size_t{width} * band);
  for (std::uint32_t row = 0; row < height; row += band) {
    const std::uint32_t rows = std::min(band, height - row);
    image.row_offset = static_cast<int>(row);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), width, rows) || job.failed) {
      return DecodeFail(*job.reason ? job.reason : "the TIFF data cannot be read");
    }
    for (std::uint32_t i = 0; i < rows; ++i) {
      // Each raster entry is R, G, B, A from the low byte up, that is RGBA in memory order on
      // little-endian machines; convert explicitly so the byte order never matters.
      std::uint32_t* px = raster.data() + std::size_t{i} * width;
      auto* bytes = reinterpret_cast<std::uint8_t*>(px);
      // libtiff hands out premultiplied colour; the sink takes it straight.
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t v = px[x];
        std::uint8_t* out = bytes + std::size_t{x} * 4;
        out[0] = static_cast<std::uint8_t>(TIFFGetR(v));
        out[1] = static_cast<std::uint8_t>(TIFFGetG(v));
        out[2] = static_cast<std::uint8_t>(TIFFGetB(v));
        out[3] = static_cast<std::uint8_t>(TIFFGetA(v));
        Unpremultiply(out);
      }
      sink.Row(row + i, bytes);
    }
  }
  return DecodeOk();
}

DecodeResult DecodeTiff(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  TiffJob job{&source, "", false, false};
  try {
    return GuardAllocation([&] { return Decode(job, sink); });
  } catch (const std::system_error&) {
    return DecodeFail("the TIFF reader could not start");
  }
}

}  // namespace

Decoder TiffDecoder() {
  return kTiffModule.With(DecodeTiff);
}

}  // namespace quenmoor::imaging
