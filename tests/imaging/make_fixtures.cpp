// Writes the committed pictures of tests/data/{jpeg,png,tiff,gif}/ with the codec libraries (they
// are also the fuzz targets' seeds). Not run by the tests: run it by hand after
// changing it, then commit what it wrote:
//   cmake --build build/release --target quenmoor_make_fixtures
//   build/release/tests/imaging/quenmoor_make_fixtures tests/data
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/imaging/encode.h"

using namespace quenmoor::imaging::testing;

namespace {

// The data directory from the command line; Put prefixes it to every relative name.
std::string root;

// Writes the file and prints its relative name and size, so a run lists everything it wrote.
void Put(const std::string& relative, const Bytes& bytes) {
  WriteFile(root + "/" + relative, bytes);
  std::printf("%s (%zu bytes)\n", relative.c_str(), bytes.size());
}

// Pads a PNG after its end chunk (decoders stop there) to exactly `size` bytes.
Bytes PaddedTo(Bytes png, std::size_t size) {
  // resize fills the added bytes with zeros.
  png.resize(size, 0);
  return png;
}

Picture Translucent(std::uint32_t w, std::uint32_t h) {
  Picture p = Gradient(w, h);
  // Sets each alpha byte (every fourth byte, from index 3) to its index times 5, kept to 8 bits.
  // Index 3 gives 15, and index 55 gives 275, which wraps to 19, so alpha varies across the
  // picture.
  for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = static_cast<std::uint8_t>(i * 5);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is accepted; anything else prints the usage and exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TESTS_DATA_DIR\n", argv[0]);
    return 2;
  }
  root = argv[1];
  for (const char* dir : {"jpeg", "png", "tiff", "gif"}) {
    // The result of mkdir is not checked, so directories that already exist do not stop a rerun.
    mkdir((root + "/" + dir).c_str(), 0755);
  }

  // Each name starts with its family directory. png_content.jpg holds PNG bytes under a JPEG name,
  // and the two size_ files hold one picture padded to 1000 and 1001 bytes.
  const struct {
    const char* name;
    Bytes bytes;
  } goods[] = {
      {"jpeg/gradient_40x24.jpg", EncodeJpeg(Gradient(40, 24))},
      {"jpeg/gray_33x17.jpg", EncodeJpeg(Gradient(33, 17), {true, false, false, 95})},
      {"jpeg/cmyk_24x16.jpg", EncodeJpeg(Gradient(24, 16), {false, true, false, 95})},
      {"jpeg/progressive_40x24.jpg", EncodeJpeg(Gradient(40, 24), {false, false, true, 95})},
      {"png/rgba_37x23.png", EncodePng(Translucent(37, 23))},
      {"png/palette_16x16.png", EncodePng(Gradient(16, 16), {3, 8, false})},
      {"png/rgba16_9x7.png", EncodePng(Translucent(9, 7), {6, 16, false})},
      {"png/interlaced_37x23.png", EncodePng(Translucent(37, 23), {6, 8, true})},
      {"png/size_1000.png", PaddedTo(EncodePng(Gradient(5, 4)), 1000)},
      {"png/size_1001.png", PaddedTo(EncodePng(Gradient(5, 4)), 1001)},
      {"png/png_content.jpg", EncodePng(Gradient(12, 8))},
      {"tiff/strips_37x29.tif", EncodeTiff(Translucent(37, 29))},
      {"tiff/tiled_37x29.tif", EncodeTiff(Translucent(37, 29), {true, false, false, false, 4})},
      {"tiff/bottom_up_37x29.tif", EncodeTiff(Translucent(37, 29), {false, true, false, false, 5})},
      {"tiff/rgba16_deflate_37x29.tif",
       EncodeTiff(Translucent(37, 29), {false, false, true, true, 8})},
      {"gif/gradient_16x16.gif", EncodeGif(Gradient(16, 16))},
      {"gif/interlaced_16x16.gif", EncodeGif(Gradient(16, 16), {true, -1})},
      {"gif/transparent_16x16.gif", EncodeGif(Gradient(16, 16), {false, 0})},
  };
  for (const auto& g : goods) Put(g.name, g.bytes);
  // Maps a family to its file extension: jpeg gives jpg, tiff gives tif, and any other family is
  // its own extension.
  const auto extension = [](const std::string& f) {
    return f == "jpeg" ? "jpg" : f == "tiff" ? "tif" : f.c_str();
  };
  for (const Malformed& m : MalformedSet()) {
    // For family tiff and what x, this gives tiff/bad_x.tif under root.
    const std::string name = "bad_" + m.what + "." + extension(m.family);
    Put(m.family + "/" + name, m.bytes);
  }
  return 0;
}
