/*
 * Builds test pictures in memory and encodes them to PNG, JPEG, TIFF and GIF bytes through libpng,
 * libjpeg, libtiff and giflib, then derives broken variants from those encodings. Pixels travel as
 * a Picture of straight RGBA rows. PNG palettes and GIF both use MakePalette, which maps each
 * distinct colour to an index. PNG and GIF output is collected by write callbacks that append to a
 * Bytes vector passed as the library's user pointer; JPEG uses libjpeg's memory destination, and
 * TIFF goes through a temporary file that WriteTiff reads back. MalformedSet encodes good pictures
 * first and then cuts, flips or patches them, so it depends on the exact chunk, marker and
 * directory layouts these encoders produce.
 */
#include "tests/imaging/encode.h"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <utility>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace quenmoor::imaging::testing {

// Fills every pixel from its position. Red spans 0 to 255 across the width and green down the
// height, with integer division: for width 64, x = 32 gives 32 * 255 / 63 = 129. A width or height
// of 1 yields 0 there instead of dividing by zero.
Picture Gradient(std::uint32_t width, std::uint32_t height, std::uint8_t alpha) {
  Picture p{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* px = p.rgba.data() + (std::size_t{y} * width + x) * 4;
      px[0] = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
      px[1] = static_cast<std::uint8_t>(height > 1 ? y * 255 / (height - 1) : 0);
      // Blue wraps every 256 steps of x + y, so larger pictures repeat blue values.
      px[2] = static_cast<std::uint8_t>((x + y) % 256);
      px[3] = alpha;
    }
  }
  return p;
}

Picture Solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
              std::uint8_t b, std::uint8_t a) {
  Picture p{width, height, {}};
  p.rgba.reserve(std::size_t{width} * height * 4);
  // Appends one RGBA quadruple per pixel into storage reserved for the final size, so the vector
  // never reallocates while it grows.
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    p.rgba.insert(p.rgba.end(), {r, g, b, a});
  }
  return p;
}

namespace {

// Indexed form of a picture: colours holds each distinct RGBA value once, in order of first
// appearance, and indices holds one entry per pixel, in row order, pointing into colours.
struct Palette {
  std::vector<std::uint32_t> colours;  // RGBA packed as r | g << 8 | b << 16 | a << 24
  std::vector<std::uint8_t> indices;
};

// Scans pixels in row order and gives each new colour the next free index, so the top-left pixel's
// colour gets index 0. The map gives lookup by packed value. A 257th distinct colour throws rather
// than overflowing the 8-bit index.
Palette MakePalette(const Picture& p) {
  Palette pal;
  std::map<std::uint32_t, std::uint8_t> seen;
  for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) {
    const std::uint8_t* px = p.rgba.data() + i * 4;
    // Alpha is widened to 32 bits before the shift because an int shifted left by 24 would
    // overflow for any alpha of 128 or more.
    const std::uint32_t key = px[0] | (px[1] << 8) | (px[2] << 16) | (std::uint32_t{px[3]} << 24);
    auto it = seen.find(key);
    if (it == seen.end()) {
      if (pal.colours.size() == 256) throw std::runtime_error("more than 256 colours");
      it = seen.emplace(key, static_cast<std::uint8_t>(pal.colours.size())).first;
      pal.colours.push_back(key);
    }
    pal.indices.push_back(it->second);
  }
  return pal;
}

// libpng's write callback: the io pointer set by png_set_write_fn is the Bytes that EncodePng
// returns, and each piece of output is appended to it.
void PngWrite(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// There is nothing to flush, since output goes to memory.
void PngFlush(png_structp) {}

// Runs the writing calls under libpng's setjmp, so an error longjmps back here and becomes false.
// Keeping this in its own function leaves EncodePng's locals untouched by the jump. The row
// pointers must stay valid until it returns.
bool PngGuarded(png_structp png, png_infop info, const std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, info);
  return true;
}

}  // namespace

// Lays out a little-endian TIFF header pointing at an IFD at offset 8 that holds a single entry:
// tag bytes 0x12 0x01, type 3 (SHORT), count 1, and the value in the first byte of the 4-byte
// field, then a zero next-IFD offset. Only the low byte of orientation is stored, which is enough
// for 1 to 8.
Bytes ExifBlock(std::uint16_t orientation, bool jpegHeader) {
  const std::uint8_t header[] = {'E', 'x', 'i', 'f', 0, 0};
  const std::uint8_t tiff[] = {
      'I',  'I',  42, 0, 8, 0, 0, 0,  // header, first IFD at 8
      1,    0,                        // one entry
      0x12, 0x01, 3,  0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation),
      0,    0,    0,  0, 0, 0, 0};  // no next IFD
  // Built front to back from two arrays: GCC 12 at -O3 mistakes an insert after an assigned
  // initializer list for an overread.
  Bytes out(std::begin(tiff), std::end(tiff));
  // The six-byte prefix goes in front of the TIFF data, so offsets inside the TIFF part stay
  // relative to its own start.
  if (jpegHeader) out.insert(out.begin(), std::begin(header), std::end(header));
  return out;
}

// Sets the header and every optional chunk on the info struct, converts the picture into rows in
// the requested layout, and only then writes everything in one guarded pass.
Bytes EncodePng(const Picture& p, const PngOptions& o, const Bytes& exif,
                const ColourChunks& colour) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, p.width, p.height, o.bitDepth, o.colourType,
               o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Samples per pixel by PNG colour type: 1 for gray and palette, 2 for gray + alpha, 3 for RGB,
  // and 4 for anything else (RGBA, type 6).
  const int channels = o.colourType == 0 || o.colourType == 3 ? 1
                       : o.colourType == 4                    ? 2
                       : o.colourType == 2                    ? 3
                                                              : 4;
  const std::size_t bytesPerSample = o.bitDepth == 16 ? 2 : 1;
  std::vector<std::vector<std::uint8_t>> rows(p.height);
  Palette pal;
  std::vector<png_color> plte;
  std::vector<png_byte> trns;
  // A palette picture gets a PLTE chunk with each colour's RGB and a tRNS chunk with one alpha per
  // entry, in the same order as MakePalette's indices.
  if (o.colourType == 3) {
    pal = MakePalette(p);
    for (std::uint32_t c : pal.colours) {
      plte.push_back({static_cast<png_byte>(c), static_cast<png_byte>(c >> 8),
                      static_cast<png_byte>(c >> 16)});
      trns.push_back(static_cast<png_byte>(c >> 24));
    }
    png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  }
  // pHYs uses the same density for both axes.
  if (o.pixelsPerMetre != 0) {
    png_set_pHYs(png, info, o.pixelsPerMetre, o.pixelsPerMetre, PNG_RESOLUTION_METER);
  }
  if (!exif.empty()) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()),
                   const_cast<png_bytep>(exif.data()));
  }
  if (!colour.icc.empty()) {
    png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, colour.icc.data(),
                 static_cast<png_uint_32>(colour.icc.size()));
  }
  if (colour.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (colour.gamma != 0) png_set_gAMA(png, info, colour.gamma);
  // cHRM is written only when all eight values are present: white x, y, then red, green and blue.
  if (colour.chromaticity.size() == 8) {
    const std::vector<double>& c = colour.chromaticity;
    png_set_cHRM(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  }
  png_unknown_chunk cicp{};
  // cICP goes in as an unknown chunk. Its name is copied with its terminator, the location
  // PNG_HAVE_IHDR places it before PLTE and IDAT, and marking the chunk ALWAYS lets libpng emit
  // it.
  if (colour.cicp.size() == 4) {
    std::memcpy(cicp.name, "cICP", 5);
    cicp.data = const_cast<png_bytep>(colour.cicp.data());
    cicp.size = 4;
    cicp.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS,
                                reinterpret_cast<png_const_bytep>("cICP"), 1);
    png_set_unknown_chunks(png, info, &cicp, 1);
  }
  for (std::uint32_t y = 0; y < p.height; ++y) {
    auto& row = rows[y];
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.At(x, y);
      // Writes one sample. At 16 bits the byte is repeated, so 0xAB becomes 0xABAB and 255 maps to
      // 65535.
      const auto put = [&](std::uint8_t v) {
        row.push_back(v);
        if (bytesPerSample == 2) row.push_back(v);  // v * 257, big-endian
      };
      // Palette rows hold one index byte per pixel, taken from MakePalette in the same row-major
      // order.
      if (o.colourType == 3) {
        row.push_back(pal.indices[std::size_t{y} * p.width + x]);
        continue;
      }
      // Below 8 bits the row first holds red's full byte for each pixel; the packing after the
      // loop shrinks it.
      if (o.bitDepth < 8) {
        row.push_back(px[0]);  // packed below
        continue;
      }
      // Gray types take red as their one colour sample.
      if (channels <= 2) {
        put(px[0]);
      } else {
        put(px[0]), put(px[1]), put(px[2]);
      }
      // Alpha follows the colour samples only for gray + alpha and RGBA.
      if (channels == 2 || channels == 4) put(px[3]);
    }
    if (o.bitDepth < 8) {
      // Gray at 1, 2 or 4 bits: keep the top bits of each sample.
      std::vector<std::uint8_t> packed((p.width * o.bitDepth + 7) / 8, 0);
      // The packed row rounds up to whole bytes (width 5 at depth 2 needs 2), and pixels are
      // packed most significant bits first. At depth 2, pixel 5 starts at bit 10, so its top two
      // bits land in byte 1 shifted left by 8 - 2 - 2 = 4.
      for (std::uint32_t x = 0; x < p.width; ++x) {
        const unsigned v = row[x] >> (8 - o.bitDepth);
        const unsigned bit = x * o.bitDepth;
        packed[bit / 8] =
            static_cast<std::uint8_t>(packed[bit / 8] | (v << (8 - o.bitDepth - bit % 8)));
      }
      row = packed;
    }
  }
  // png_write_image takes one pointer per row; rows owns the bytes and must outlive the write.
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  const bool ok = PngGuarded(png, info, pointers);
  // The structs are released before the failure is reported, so they are freed on both outcomes.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("libpng could not write");
  (void)channels;
  return out;
}

// Order matters for libjpeg. The input colour space is set before jpeg_set_defaults, which derives
// the JPEG colour space from it. Quality and progression are set after the defaults. Markers can
// only be written after jpeg_start_compress and before the first scanline.
Bytes EncodeJpeg(const Picture& p, const JpegOptions& o, const Bytes& exif, const Bytes& icc) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates and grows buffer and sets size once compression finishes; the bytes
  // are then copied out and the buffer is freed with std::free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = p.width;
  cinfo.image_height = p.height;
  cinfo.input_components = o.grayscale ? 1 : o.cmyk ? 4 : 3;
  cinfo.in_color_space = o.grayscale ? JCS_GRAYSCALE : o.cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  if (o.progressive) jpeg_simple_progression(&cinfo);
  // Density is set after the defaults, which would otherwise reset it.
  cinfo.density_unit = o.densityUnit;
  cinfo.X_density = o.xDensity;
  cinfo.Y_density = o.yDensity;
  jpeg_start_compress(&cinfo, TRUE);
  if (!exif.empty()) {
    // JPEG_APP0 + 1 is APP1. The exif bytes are written as given, so they must already start with
    // the Exif header.
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  if (!icc.empty()) {
    // libjpeg splits a profile that is too long for one APP2 marker across several markers.
    jpeg_write_icc_profile(&cinfo, icc.data(), static_cast<unsigned>(icc.size()));
  }
  // The buffer is sized for the widest layout, four bytes per pixel for CMYK; narrower layouts use
  // only its front.
  std::vector<std::uint8_t> row(std::size_t{p.width} * 4);
  // next_scanline counts the rows libjpeg has accepted, so it doubles as the picture row to
  // convert next.
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint32_t y = cinfo.next_scanline;
    std::size_t k = 0;
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.At(x, y);
      if (o.grayscale) {
        // Grayscale keeps only red.
        row[k++] = px[0];
      } else if (o.cmyk) {
        // Inverted CMYK with no black: the stored values are the RGB values themselves.
        row[k++] = px[0], row[k++] = px[1], row[k++] = px[2], row[k++] = 255;
      } else {
        row[k++] = px[0], row[k++] = px[1], row[k++] = px[2];
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Creates a unique temporary file with mkstemp and closes its descriptor, so libtiff can open the
// path itself. It then lets write fill the TIFF and reads the finished file back after TIFFClose
// has flushed it; the file is removed afterwards. Throws if the temporary file or libtiff's open
// fails.
Bytes WriteTiff(const std::function<void(TIFF*)>& write) {
  char path[] = "/tmp/quenmoor-tiff-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("no temporary file");
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  if (!tif) throw std::runtime_error("libtiff could not write");
  write(tif);
  TIFFClose(tif);
  Bytes out = ReadFile(path);
  unlink(path);
  return out;
}

// Every field is set before any pixels are written. One converter, pixelBytes, serves both the
// strip path and the tile path.
Bytes EncodeTiff(const Picture& p, const TiffOptions& o, std::uint16_t orientation,
                 const Bytes& icc) {
  return WriteTiff([&](TIFF* tif) {
    const std::uint16_t bits = o.sixteenBit ? 16 : 8;
    const int samples = o.samples;
    // Samples 1 and 2 are gray and 3 and 4 are RGB; 2 and 4 carry alpha as one extra sample.
    const bool gray = samples <= 2;
    const bool alpha = samples == 2 || samples == 4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (alpha) {
      const std::uint16_t extra = o.associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION,
                 o.deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
    if (!icc.empty())
      TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(icc.size()), icc.data());
    // An explicit orientation wins. Otherwise bottomUp writes BOTLEFT and flips the rows in
    // pixelBytes, and the default is TOPLEFT.
    TIFFSetField(tif, TIFFTAG_ORIENTATION,
                 orientation != 0 ? orientation
                 : o.bottomUp     ? ORIENTATION_BOTLEFT
                                  : ORIENTATION_TOPLEFT);
    if (o.xResolution != 0.0f) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, o.xResolution);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, o.yResolution);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, o.resolutionUnit);
    }
    const std::size_t sampleBytes = bits / 8;
    const std::size_t pixelSize = sampleBytes * static_cast<std::size_t>(samples);
    // Writes pixel x of file row fileRow into out. With bottomUp and no explicit orientation, file
    // row 0 comes from the picture's last row; with an explicit orientation the rows stay as
    // given.
    const auto pixelBytes = [&](std::uint32_t x, std::uint32_t fileRow, std::uint8_t* out) {
      const std::uint32_t y = o.bottomUp && orientation == 0 ? p.height - 1 - fileRow : fileRow;
      const std::uint8_t* px = p.At(x, y);
      std::uint8_t values[4];
      int n = 0;
      const auto colour = [&](std::uint8_t c) {
        // Premultiplies with rounding: c = 200 and alpha 128 give (25600 + 127) / 255 = 100.
        return o.associated ? static_cast<std::uint8_t>((c * px[3] + 127) / 255) : c;
      };
      if (gray) {
        values[n++] = colour(px[0]);
      } else {
        values[n++] = colour(px[0]), values[n++] = colour(px[1]), values[n++] = colour(px[2]);
      }
      if (alpha) values[n++] = px[3];
      for (int c = 0; c < n; ++c) {
        if (sampleBytes == 2) {
          // A 16-bit sample is value * 257, stored in host byte order, the order libtiff expects
          // in its buffers.
          const std::uint16_t v = static_cast<std::uint16_t>(values[c] * 257);
          std::memcpy(out + c * 2, &v, 2);
        } else {
          out[c] = values[c];
        }
      }
    };
    if (o.tiled) {
      // TIFF tile sizes must be multiples of 16, so 16 is the smallest allowed.
      const std::uint32_t tile = 16;
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
      std::vector<std::uint8_t> buffer(std::size_t{tile} * tile * pixelSize, 0);
      for (std::uint32_t ty = 0; ty < p.height; ty += tile) {
        for (std::uint32_t tx = 0; tx < p.width; tx += tile) {
          // Edge tiles lie partly outside the picture. With width 37, the tile at x 32 holds 5
          // real columns and 11 zero ones, so the buffer is cleared before each tile.
          std::fill(buffer.begin(), buffer.end(), 0);
          for (std::uint32_t y = ty; y < std::min(ty + tile, p.height); ++y) {
            for (std::uint32_t x = tx; x < std::min(tx + tile, p.width); ++x) {
              pixelBytes(x, y, buffer.data() + ((y - ty) * tile + (x - tx)) * pixelSize);
            }
          }
          TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0);
        }
      }
    } else {
      // Strips group rowsPerStrip rows each; TIFFWriteScanline is given rows strictly in order
      // from 0.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, o.rowsPerStrip);
      std::vector<std::uint8_t> row(std::size_t{p.width} * pixelSize);
      for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x) pixelBytes(x, y, row.data() + x * pixelSize);
        TIFFWriteScanline(tif, row.data(), y, 0);
      }
    }
  });
}

namespace {

// giflib's output callback: UserData is the Bytes given to EGifOpen, and returning the full length
// reports every byte as written.
int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

// Colours come from MakePalette, so more than 256 distinct colours throw before giflib is called.
Bytes EncodeGif(const Picture& p, const GifOptions& o) {
  Palette pal = MakePalette(p);
  // The colour table size must be a power of two. bits is the smallest exponent, at least 1, whose
  // power covers the colours: 256 colours give 8 and 3 give 2. Unused entries stay as
  // GifMakeMapObject left them.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(pal.colours.size())) ++bits;
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  for (std::size_t i = 0; i < pal.colours.size(); ++i) {
    map->Colors[i] = {static_cast<GifByteType>(pal.colours[i]),
                      static_cast<GifByteType>(pal.colours[i] >> 8),
                      static_cast<GifByteType>(pal.colours[i] >> 16)};
  }
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  // Asks for GIF89a, the version that has graphic control extensions.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, static_cast<int>(p.width), static_cast<int>(p.height), bits, 0, map);
  if (o.transparentIndex >= 0) {
    // Graphic control block: flags byte 1 sets the transparency bit, the delay is 0, and the last
    // byte is the transparent index.
    const GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(o.transparentIndex)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  }
  EGifPutImageDesc(gif, 0, 0, static_cast<int>(p.width), static_cast<int>(p.height), o.interlaced,
                   nullptr);
  std::vector<std::uint32_t> order;
  // giflib writes lines in the order given, so an interlaced image is fed in pass order. For
  // height 16 that is rows 0 and 8, then 4 and 12, then 2, 6, 10 and 14, then the odd rows.
  if (o.interlaced) {
    const std::uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (std::uint32_t y = start[pass]; y < p.height; y += step[pass]) order.push_back(y);
    }
  } else {
    for (std::uint32_t y = 0; y < p.height; ++y) order.push_back(y);
  }
  for (std::uint32_t y : order) {
    EGifPutLine(gif, pal.indices.data() + std::size_t{y} * p.width, static_cast<int>(p.width));
  }
  // Closing writes the trailer and frees gif; the colour map is freed separately.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

namespace {

// Rewrites a PNG chunk's data and its CRC.
void PatchPngChunk(Bytes& png, const char* type, std::size_t offset,
                   const std::vector<std::uint8_t>& data) {
  // Walks the chunks from just after the 8-byte signature. Each chunk is a 4-byte big-endian
  // length, a 4-byte type, the data and a 4-byte CRC, hence the step of 12 + length. Only the
  // first chunk of the type is patched. Its CRC is recomputed over type and data, length + 4
  // bytes, and stored big-endian. Throws if no chunk has the type.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length =
        (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0) {
      std::copy(data.begin(), data.end(), png.begin() + static_cast<long>(at + 8 + offset));
      const std::uint32_t crc =
          static_cast<std::uint32_t>(crc32(0, &png[at + 4], static_cast<uInt>(length + 4)));
      for (int i = 0; i < 4; ++i)
        png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
      return;
    }
    at += 12 + length;
  }
  throw std::runtime_error(std::string("no chunk ") + type);
}

// Gives big-endian bytes, the way PNG stores integers: 60000 is 0x0000EA60, so the result is 0, 0,
// 0xEA, 0x60.
std::vector<std::uint8_t> BigEndian32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

}  // namespace

// Starts from good encodings of a 64 x 48 gradient and derives each broken case from them. GIF
// uses 16 x 16 instead, because the larger gradient has far more than 256 colours.
std::vector<Malformed> MalformedSet() {
  std::vector<Malformed> set;
  const Picture p = Gradient(64, 48);
  const Bytes png = EncodePng(p);
  const Bytes jpeg = EncodeJpeg(p);
  // Grayscale off, CMYK off, progressive on, quality 90.
  const Bytes progressive = EncodeJpeg(p, {false, false, true, 90});
  // Strips with deflate, 8 rows per strip, 8-bit RGBA.
  const Bytes tiff = EncodeTiff(p, {false, false, false, true, 8});
  const Bytes gif = EncodeGif(Gradient(16, 16));
  // cut keeps at most the first n bytes, so a cut longer than the data leaves the data whole.
  const auto cut = [](const Bytes& b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<long>(std::min(n, b.size())));
  };
  const std::pair<const char*, const Bytes*> goods[] = {
      {"png", &png}, {"jpeg", &jpeg}, {"jpeg", &progressive}, {"tiff", &tiff}, {"gif", &gif}};
  for (const auto& [family, good] : goods) {
    // Both JPEGs share the family jpeg, so the progressive one gets a prefix that keeps the names
    // distinct.
    const std::string prefix = good == &progressive ? "progressive_" : "";
    set.push_back({family, prefix + "empty", {}});
    set.push_back({family, prefix + "header_only", cut(*good, 20)});
    set.push_back({family, prefix + "half", cut(*good, good->size() / 2)});
    set.push_back({family, prefix + "cut_last_20_bytes", cut(*good, good->size() - 20)});
    Bytes wrong = *good;
    // XOR with 0x55 always changes the first signature byte, whatever its value.
    wrong[0] ^= 0x55;
    set.push_back({family, prefix + "wrong_magic", wrong});
  }

  // IHDR data starts with the width and then the height, at offsets 0 and 4.
  Bytes huge = png;
  // 60000 x 60000 lies within the decoders' limits: only the data behind it is missing.
  PatchPngChunk(huge, "IHDR", 0, BigEndian32(60000));
  PatchPngChunk(huge, "IHDR", 4, BigEndian32(60000));
  set.push_back({"png", "huge_claimed_size", huge});
  Bytes zero = png;
  PatchPngChunk(zero, "IHDR", 0, BigEndian32(0));
  set.push_back({"png", "zero_width", zero});
  // A palette one byte short of whole entries.
  Bytes palette = EncodePng(Gradient(16, 16), {3, 8, false});
  // Uses the same chunk walk as PatchPngChunk, but rewrites only the low byte of PLTE's length and
  // leaves the CRC as it was.
  for (std::size_t at = 8; at + 8 <= palette.size();) {
    const std::uint32_t length =
        (palette[at] << 24) | (palette[at + 1] << 16) | (palette[at + 2] << 8) | palette[at + 3];
    if (std::memcmp(&palette[at + 4], "PLTE", 4) == 0) {
      palette[at + 3] = static_cast<std::uint8_t>(length - 1);
      break;
    }
    at += 12 + length;
  }
  set.push_back({"png", "cut_palette", palette});

  // A frame header claiming 65000 x 65000 pixels with 700 bytes behind it, and one of width 0.
  const auto patchFrame = [&jpeg](std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    Bytes b = jpeg;
    // Finds the first SOF0 marker, FF C0, after SOI. Its segment holds a 2-byte length and a
    // precision byte before the height and width, so offset 5 from the marker is the height and
    // offset 7 the width, both big-endian; 0xFDE8 is 65000.
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(i + offset));
        break;
      }
    }
    return b;
  };
  // The patched stream is cut to 700 bytes, which keeps the header and almost none of the scan
  // data.
  set.push_back({"jpeg", "huge_claimed_size", cut(patchFrame(5, {0xFD, 0xE8, 0xFD, 0xE8}), 700)});
  set.push_back({"jpeg", "zero_width", patchFrame(7, {0, 0})});
  // Scans cut short and closed with an end marker: the decoder would make the rest up.
  Bytes hugeEnded = cut(patchFrame(5, {0xFD, 0xE8, 0xFD, 0xE8}), 700);
  // FF D9 is the EOI marker.
  hugeEnded.insert(hugeEnded.end(), {0xFF, 0xD9});
  set.push_back({"jpeg", "huge_claimed_size_then_end", hugeEnded});
  // Dropping the last 200 bytes removes the encoder's own EOI along with the end of the scan.
  Bytes cutEnded = cut(jpeg, jpeg.size() - 200);
  cutEnded.insert(cutEnded.end(), {0xFF, 0xD9});
  set.push_back({"jpeg", "cut_scan_then_end", cutEnded});

  // The global colour table cut short; a screen of 65535 x 65535 whose frame data is cut.
  set.push_back({"gif", "cut_palette", cut(gif, 13 + 100)});
  Bytes bigGif = gif;
  // Bytes 6 to 9 are the screen width and height, little-endian, so 0xFF in each gives 65535 by
  // 65535.
  bigGif[6] = bigGif[7] = bigGif[8] = bigGif[9] = 0xFF;
  set.push_back({"gif", "huge_screen_cut_frame", cut(bigGif, gif.size() - 40)});

  // A width and length of 60000 in the first directory.
  Bytes bigTiff = tiff;
  // Reads the first IFD offset from the little-endian header, then walks that IFD's 12-byte
  // entries: tag, type, count and value.
  const std::uint32_t ifd =
      bigTiff[4] | (bigTiff[5] << 8) | (bigTiff[6] << 16) | (bigTiff[7] << 24);
  const std::uint32_t entries = bigTiff[ifd] | (bigTiff[ifd + 1] << 8);
  for (std::uint32_t e = 0; e < entries; ++e) {
    const std::size_t at = ifd + 2 + e * 12;
    const unsigned tag = bigTiff[at] | (bigTiff[at + 1] << 8);
    // Tags 256 and 257 are ImageWidth and ImageLength. Each becomes a LONG whose value bytes 0x60
    // 0xEA 0 0 read little-endian as 60000.
    if (tag == 256 || tag == 257) {
      bigTiff[at + 2] = 4, bigTiff[at + 3] = 0;  // LONG
      bigTiff[at + 8] = 0x60, bigTiff[at + 9] = 0xEA, bigTiff[at + 10] = 0, bigTiff[at + 11] = 0;
    }
  }
  set.push_back({"tiff", "huge_claimed_size", bigTiff});
  return set;
}

// Reads the whole file as binary; a path that cannot be opened yields an empty vector.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  // Truncates any existing file before writing the bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quenmoor::imaging::testing
