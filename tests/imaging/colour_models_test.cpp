// CMYK TIFF (8 and 16 bits, contiguous and planar, with and without an ICC profile) and PAM
// files load with the right colours.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoder.h"
#include "platform/imaging/decoders/pnm.h"
#include "platform/imaging/image_type.h"
#include "platform/imaging/shrink_sink.h"
#include "platform/imaging/ximage.h"
#include "tests/imaging/encode.h"
#include "tests/imaging/store.h"

namespace quenmoor::imaging {
namespace {

using testing::Bytes;
using testing::Channel;
using testing::PixelAt;

using Cmyk = std::array<std::uint8_t, 4>;

// Four inks and their mixes, one per pixel of a 4 x 2 picture.
const Cmyk kInks[8] = {{255, 0, 0, 0}, {0, 255, 0, 0},   {0, 0, 255, 0},    {0, 0, 0, 255},
                       {0, 0, 0, 0},   {128, 64, 32, 0}, {0, 128, 128, 64}, {40, 40, 40, 40}};

// The plain inverse: each ink takes away its share of the light.
std::array<int, 3> Plain(const Cmyk& c) {
  // k is the light the black ink leaves, from 255 with no black down to 0 with full black, and
  // each coloured ink then scales its own channel by it. Integer division truncates. For example
  // {40, 40, 40, 40} gives k = 215 and each channel 215 * 215 / 255 = 181, and {128, 64, 32, 0}
  // gives (127, 191, 223).
  const int k = 255 - c[3];
  return {(255 - c[0]) * k / 255, (255 - c[1]) * k / 255, (255 - c[2]) * k / 255};
}

// A test profile whose inks are half as strong as the plain inverse says: colours through it
// differ plainly from colours without it.
std::array<int, 3> HalfStrength(const Cmyk& c) {
  // Each ink is halved before the plain inverse. Full cyan {255, 0, 0, 0} becomes {127, 0, 0, 0},
  // so its red is 128 instead of the plain 0, while green and blue stay 255.
  return Plain({static_cast<std::uint8_t>(c[0] / 2), static_cast<std::uint8_t>(c[1] / 2),
                static_cast<std::uint8_t>(c[2] / 2), static_cast<std::uint8_t>(c[3] / 2)});
}

// lcms2 calls this once per grid node with the node's four 16-bit inputs, and it fills that node's
// three 16-bit Lab outputs. The sRGB to Lab transform comes in through the cargo pointer.
int Sample(const cmsUInt16Number in[], cmsUInt16Number out[], void* transform) {
  // The top byte of each 16-bit node input is taken as the 8-bit ink, so the last node, 65535,
  // becomes ink 255.
  const Cmyk c = {static_cast<std::uint8_t>(in[0] >> 8), static_cast<std::uint8_t>(in[1] >> 8),
                  static_cast<std::uint8_t>(in[2] >> 8), static_cast<std::uint8_t>(in[3] >> 8)};
  const auto rgb = HalfStrength(c);
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(rgb[0]),
                                 static_cast<std::uint8_t>(rgb[1]),
                                 static_cast<std::uint8_t>(rgb[2])};
  cmsDoTransform(transform, bytes, out, 1);  // sRGB to Lab (16-bit encoded)
  // A non-zero return lets lcms2 go on to the next node. Without it, sampling would stop partway
  // and leave the rest of the grid unfilled.
  return 1;
}

// An ICC profile, CMYK to Lab, for HalfStrength.
Bytes HalfStrengthProfile() {
  // lab and srgb are only needed to build toLab. toLab turns each HalfStrength RGB answer into Lab
  // for the grid. All three are released at the end, after sampling has used them.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM toLab =
      cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
  // The result is an output-class profile from CMYK to Lab. A reader of its AToB0 table therefore
  // gets HalfStrength's colours, expressed in Lab.
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  // The grid has 17 nodes on each of 4 inputs and 3 outputs per node, so 17^4 = 83521 nodes, all
  // filled by Sample in the next call. Values between nodes are interpolated, which is why the
  // test allows a wider tolerance with this profile.
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, Sample, toLab, 0);
  // A version 4 lookup needs curves on both sides of its grid; identities here.
  cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut);
  // Inserting the input curves at the beginning after the grid is already in puts them before it,
  // and the output curves go after it. The order is therefore input curves, grid, output curves.
  cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", "half strength inks");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  // mkstemp replaces the X's with a unique name and creates the file. It is closed at once so that
  // lcms2 can write the profile to it by name.
  char path[] = "/tmp/quenmoor-icc-XXXXXX";
  const int fd = mkstemp(path);
  Bytes bytes;
  // If the file cannot be created or saved, bytes stays empty. The test's check for more than a
  // 128-byte header then fails at once.
  if (fd >= 0) {
    close(fd);
    if (cmsSaveProfileToFile(profile, path)) bytes = testing::ReadFile(path);
    unlink(path);
  }
  cmsPipelineFree(pipeline);
  cmsCloseProfile(profile);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return bytes;
}

// Options for one CMYK TIFF. They choose 16- or 8-bit samples, one plane per ink or interleaved
// inks, and tiles or one row per strip. profile, when set, is embedded as ICC bytes; it is
// borrowed, so it must outlive the encoding call.
struct CmykTiff {
  bool sixteen = false;
  bool planar = false;
  bool tiled = false;  // one 16 x 16 tile (per plane)
  const Bytes* profile = nullptr;
};

// Writes the 4 x 2 picture of kInks in the layout o asks for, Deflate-compressed.
Bytes EncodeCmykTiff(const CmykTiff& o) {
  return testing::WriteTiff([&](TIFF* tif) {
    const std::uint32_t width = 4, height = 2;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, o.sixteen ? 16 : 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, o.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (o.tiled) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (o.profile) {
      TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(o.profile->size()),
                   o.profile->data());
    }
    const std::size_t bytes = o.sixteen ? 2 : 1;
    // put writes one ink at out. For 16 bits the value is multiplied by 257, so 0 stays 0, 128
    // becomes 32896 and 255 becomes 65535. The result is stored in host byte order, the order
    // libtiff's writing calls take.
    const auto put = [&](std::uint8_t* out, std::uint8_t v) {
      if (bytes == 2) {
        const auto wide = static_cast<std::uint16_t>(v * 257);
        std::memcpy(out, &wide, 2);
      } else {
        *out = v;
      }
    };
    // When tiled, rows are built at the tile's width so that each can be copied straight into the
    // tile buffer. Columns 4 to 15 stay zero.
    const std::uint32_t rowWidth = o.tiled ? 16 : width;  // a tile row is the tile's width
    // pixel is the bytes one pixel takes in a row. That is one sample per plane when planar, or
    // four interleaved samples otherwise, times the sample size. For 16-bit contiguous it is 8.
    const std::size_t pixel = (o.planar ? 1 : 4) * bytes;
    // Planar files write the whole picture once per ink, each pass taking that plane's sample.
    // Contiguous files make a single pass as plane 0.
    for (std::uint16_t plane = 0; plane < (o.planar ? 4 : 1); ++plane) {
      // The buffer covers the whole 16 x 16 tile, so rows 2 to 15 stay zero padding.
      std::vector<std::uint8_t> tile(16 * 16 * pixel, 0);
      for (std::uint32_t y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row(rowWidth * pixel, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
          // Pixel (x, y) takes ink y * 4 + x. Row 0 is therefore the four pure inks, and row 1 is
          // white and the three mixes.
          const Cmyk& c = kInks[y * width + x];
          if (o.planar) {
            put(&row[x * bytes], c[plane]);
          } else {
            for (int s = 0; s < 4; ++s) put(&row[(x * 4 + s) * bytes], c[s]);
          }
        }
        if (o.tiled) {
          // Row y lands at y times the tile row's byte count, which is exactly where it sits
          // inside the tile.
          std::copy(row.begin(), row.end(), tile.begin() + static_cast<long>(y * row.size()));
        } else {
          // With one row per strip each scanline is its own strip. The plane argument selects the
          // sample plane in planar files and is 0 otherwise.
          TIFFWriteScanline(tif, row.data(), y, plane);
        }
      }
      // There is one tile per plane, at origin (0, 0, 0), and it is written once all its rows are
      // in.
      if (o.tiled) TIFFWriteTile(tif, tile.data(), 0, 0, 0, plane);
    }
  });
}

TEST(ColourModels, CmykTiffsLoadWithTheirColours) {
  // The profile is built once and shared by the eight layouts that embed it.
  const Bytes profile = HalfStrengthProfile();
  ASSERT_GT(profile.size(), 128u);
  // Each bit of layout turns on one option: 1 for 16 bits, 2 for planar, 4 for tiles, 8 for the
  // profile. All 16 combinations therefore run; layout 13, for example, is 16-bit contiguous tiles
  // with the profile.
  for (int layout = 0; layout < 16; ++layout) {
    const bool sixteen = (layout & 1) != 0, planar = (layout & 2) != 0, tiled = (layout & 4) != 0;
    const Bytes* icc = (layout & 8) != 0 ? &profile : nullptr;
    const std::string what = std::string(sixteen ? "16" : "8") + " bit" +
                             (planar ? " planar" : " contiguous") + (tiled ? " tiles" : "") +
                             (icc ? " with profile" : "");
    const Bytes tiff = EncodeCmykTiff({sixteen, planar, tiled, icc});
    CxImage image;
    ASSERT_TRUE(image.LoadFromMemory(tiff, kTypeTiff)) << what << ": " << image.LastError();
    ASSERT_EQ(image.PixelWidth(), 4u);
    ASSERT_EQ(image.PixelHeight(), 2u);
    // Pixel i is read at (i % 4, i / 4), the same order in which kInks was written.
    for (int i = 0; i < 8; ++i) {
      const std::uint32_t got = PixelAt(image.Store(), i % 4, i / 4);
      // With the profile, the expected colour comes from the same function the profile's grid was
      // sampled from, so any difference beyond interpolation means the profile was not applied.
      const auto want = icc ? HalfStrength(kInks[i]) : Plain(kInks[i]);
      const int tolerance = icc ? 8 : 1;  // the profile's grid interpolates
      // The byte at shift 24 must be fully opaque. The bytes at shifts 16, 8 and 0 are checked
      // against the expected red, green and blue.
      EXPECT_EQ(Channel(got, 24), 255) << what;
      EXPECT_NEAR(Channel(got, 16), want[0], tolerance) << what << " pixel " << i;
      EXPECT_NEAR(Channel(got, 8), want[1], tolerance) << what << " pixel " << i;
      EXPECT_NEAR(Channel(got, 0), want[2], tolerance) << what << " pixel " << i;
    }
  }
}

// One 8-bit CMYK picture of 8 x 8 blocks, one block per ink of kInks (32 x 16), as one strip of
// JPEG-compressed data: coded as YCCK (an Adobe marker with transform 2) by libjpeg, or as plain
// CMYK by libtiff's own JPEG codec.
Bytes EncodeJpegCmykTiff(bool ycck) {
  // 32 x 16 makes two rows of four 8 x 8 blocks, aligned with JPEG's 8 x 8 blocks. Each compressed
  // block therefore holds a single ink.
  const std::uint32_t width = 32, height = 16;
  std::vector<std::uint8_t> inks(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The block index is (y / 8) * 4 + x / 8. Pixel (20, 10) is in block 1 * 4 + 2 = 6, ink {0,
      // 128, 128, 64}.
      const Cmyk& c = kInks[(y / 8) * 4 + x / 8];
      std::copy(c.begin(), c.end(), &inks[(std::size_t{y} * width + x) * 4]);
    }
  }
  return testing::WriteTiff([&](TIFF* tif) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole picture is one strip, because the YCCK path writes a single raw strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    // For plain CMYK, libtiff's JPEG codec compresses the scanlines itself.
    if (!ycck) {
      TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 100);
      for (std::uint32_t y = 0; y < height; ++y) {
        TIFFWriteScanline(tif, &inks[std::size_t{y} * width * 4], y, 0);
      }
    } else {
      // A whole JPEG stream as the strip, with every component at full resolution (as libtiff
      // expects outside YCbCr).
      TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
      // libjpeg compresses the inks into a memory buffer that jpeg_mem_dest allocates and grows.
      // out and size describe that buffer once compression has finished.
      jpeg_compress_struct cinfo;
      jpeg_error_mgr error;
      cinfo.err = jpeg_std_error(&error);
      jpeg_create_compress(&cinfo);
      unsigned char* out = nullptr;
      unsigned long size = 0;
      jpeg_mem_dest(&cinfo, &out, &size);
      cinfo.image_width = width;
      cinfo.image_height = height;
      cinfo.input_components = 4;
      cinfo.in_color_space = JCS_CMYK;
      jpeg_set_defaults(&cinfo);
      jpeg_set_colorspace(&cinfo, JCS_YCCK);
      // The four sampling factors are set after jpeg_set_defaults, which would otherwise choose
      // them itself.
      for (int i = 0; i < 4; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
      jpeg_set_quality(&cinfo, 100, TRUE);
      jpeg_start_compress(&cinfo, TRUE);
      // next_scanline advances by one for each row written, and that row is taken from inks.
      while (cinfo.next_scanline < height) {
        JSAMPROW row = &inks[std::size_t{cinfo.next_scanline} * width * 4];
        jpeg_write_scanlines(&cinfo, &row, 1);
      }
      jpeg_finish_compress(&cinfo);
      jpeg_destroy_compress(&cinfo);
      // A raw strip bypasses libtiff's codec, so the libjpeg stream is stored byte for byte as
      // strip 0.
      TIFFWriteRawStrip(tif, 0, out, static_cast<tmsize_t>(size));
      // The buffer from jpeg_mem_dest is released with free once the strip has been written.
      std::free(out);
    }
  });
}

TEST(ColourModels, JpegCompressedCmykTiffsLoadWithTheirColours) {
  // Both codings must decode to the plain inverse of the same inks.
  for (const bool ycck : {true, false}) {
    const char* what = ycck ? "YCCK" : "plain CMYK";
    const Bytes tiff = EncodeJpegCmykTiff(ycck);
    CxImage image;
    ASSERT_TRUE(image.LoadFromMemory(tiff, kTypeTiff)) << what << ": " << image.LastError();
    ASSERT_EQ(image.PixelWidth(), 32u);
    ASSERT_EQ(image.PixelHeight(), 16u);
    for (int i = 0; i < 8; ++i) {
      // Each ink is read at its block's centre, away from the block edges. Ink 5, for example, is
      // read at (12, 12).
      const std::uint32_t got = PixelAt(image.Store(), (i % 4) * 8 + 4, (i / 4) * 8 + 4);
      const auto want = Plain(kInks[i]);
      // A tolerance of 4 covers quality-100 JPEG rounding and the colour conversion.
      EXPECT_NEAR(Channel(got, 16), want[0], 4) << what << " ink " << i;
      EXPECT_NEAR(Channel(got, 8), want[1], 4) << what << " ink " << i;
      EXPECT_NEAR(Channel(got, 0), want[2], 4) << what << " ink " << i;
    }
  }
}

// Adobe's CMYK JPEGs store inverted inks; the test encoder writes them that way.
TEST(ColourModels, AdobeCmykJpegLoadsWithItsColours) {
  // A solid 16 x 16 RGB picture of (200, 100, 30). The encoder writes it as CMYK, and the loaded
  // centre pixel must come back within 3 of the original.
  testing::Picture p = testing::Solid(16, 16, 200, 100, 30);
  testing::JpegOptions cmyk;
  cmyk.cmyk = true;
  cmyk.quality = 100;
  CxImage image;
  ASSERT_TRUE(image.LoadFromMemory(testing::EncodeJpeg(p, cmyk), kTypeJpeg));
  const std::uint32_t got = PixelAt(image.Store(), 8, 8);
  EXPECT_NEAR(Channel(got, 16), 200, 3);
  EXPECT_NEAR(Channel(got, 8), 100, 3);
  EXPECT_NEAR(Channel(got, 0), 30, 3);
}

Bytes Text(const std::string& text) {
  // The characters as bytes, with no terminator.
  return Bytes(text.begin(), text.end());
}

// Through the PNM reader alone (the kit would go on to try other readers).
bool DecodesAsPnm(const Bytes& bytes) {
  // Decoding with PnmDecoder alone means a refusal here cannot be hidden by another reader
  // accepting the bytes.
  MemoryByteSource source(bytes);
  ShrinkSink sink(0);
  return PnmDecoder().Decode(source, sink, {}).ok;
}

TEST(ColourModels, PamTuplesLoadWithTheirColours) {
  // header holds the lines between P7 and ENDHDR, and want holds the two expected ARGB values.
  struct Case {
    const char* name;
    std::string header;
    Bytes samples;  // two pixels
    std::array<std::uint32_t, 2> want;
  };
  // With MAXVAL above 255, samples are two bytes, high byte first. In the maxval 1000 case, 1000
  // scales to 255 and 500 to 127.5, expected as 128; 0x8000 at 65535 gives 128 in the same way.
  // The fully transparent second pixel of the RGB alpha case is expected as all zero bits, colour
  // included.
  const Case cases[] = {
      {"grey",
       "WIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\n",
       {0, 200},
       {testing::Argb(255, 0, 0, 0), testing::Argb(255, 200, 200, 200)}},
      {"rgb",
       "WIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n",
       {255, 0, 0, 10, 20, 30},
       {testing::Argb(255, 255, 0, 0), testing::Argb(255, 10, 20, 30)}},
      {"rgb alpha",
       "# a comment\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n",
       {255, 0, 0, 255, 0, 0, 255, 0},
       {testing::Argb(255, 255, 0, 0), 0}},
      {"grey alpha 16 bit",
       "WIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\n",
       {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0xFF, 0xFF},
       {testing::Argb(255, 255, 255, 255), testing::Argb(255, 128, 128, 128)}},
      {"black and white",
       "WIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\n",
       {0, 1},
       {testing::Argb(255, 0, 0, 0), testing::Argb(255, 255, 255, 255)}},
      {"maxval 1000",
       "WIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 1000\n",
       {0x03, 0xE8, 0, 0, 0x01, 0xF4, 0, 0, 0, 0, 0, 0},
       {testing::Argb(255, 255, 0, 128), testing::Argb(255, 0, 0, 0)}},
  };
  for (const Case& c : cases) {
    // Each file is the P7 magic, the header, ENDHDR, then the raw samples.
    Bytes file = Text("P7\n" + c.header + "ENDHDR\n");
    file.insert(file.end(), c.samples.begin(), c.samples.end());
    CxImage image;
    ASSERT_TRUE(image.LoadFromMemory(file, kTypePnm)) << c.name << ": " << image.LastError();
    EXPECT_EQ(image.PixelWidth(), 2u) << c.name;
    EXPECT_EQ(PixelAt(image.Store(), 0, 0), c.want[0]) << c.name;
    EXPECT_EQ(PixelAt(image.Store(), 1, 0), c.want[1]) << c.name;
    // One sample short: the last row is cut.
    file.pop_back();
    // pop_back drops only the final byte, so in the 16-bit cases the body is half a sample short.
    EXPECT_FALSE(DecodesAsPnm(file)) << c.name;
  }
  // Each header must be refused: an ink tuple type, RGB with depth 2, no MAXVAL, or a MAXVAL above
  // 65535.
  for (const char* bad : {"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n",
                          "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
                          "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nTUPLTYPE RGB\nENDHDR\n",
                          "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 70000\nENDHDR\n"}) {
    Bytes file = Text(bad);
    // 12 zero bytes are enough body for two pixels of three 16-bit samples. A refusal must
    // therefore come from the header, not from a short body.
    file.resize(file.size() + 12, 0);
    EXPECT_FALSE(DecodesAsPnm(file)) << bad;
  }
}

// A .pam file is a PNM by its name, as .pnm, .pgm and .ppm are.
TEST(ColourModels, APamFileLoadsByItsName) {
  // mkdtemp creates a fresh private folder, and scan.pam is written inside it.
  char dir[] = "/tmp/quenmoor-pam-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/scan.pam";
  Bytes file = Text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n");
  file.insert(file.end(), {255, 0, 0, 10, 20, 30});
  testing::WriteFile(path, file);
  // The path is widened char by char, which keeps it intact because it is ASCII.
  const std::wstring wide(path.begin(), path.end());
  // The type is found from the file name alone, before any bytes are read.
  const PathType named = PathTypeOf(wide);
  EXPECT_EQ(named.type, kTypePnm);
  EXPECT_EQ(named.extension, L"pam");
  CxImage image;
  // The file is loaded by path with the type taken from its name.
  ASSERT_TRUE(image.LoadFromFile(wide.c_str(), named.type)) << image.LastError();
  EXPECT_EQ(image.GetType(), kTypePnm);
  EXPECT_EQ(PixelAt(image.Store(), 1, 0), testing::Argb(255, 10, 20, 30));
  // The file is removed first, because rmdir only removes an empty folder.
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace quenmoor::imaging
