// Writes a phone-style HEIF grid (512 x 512 tiles) from a binary PPM, for the benchmarks:
//   make_heif_grid picture.ppm out.heic [irot] [profile.icc]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/imaging_formats/heif_grid.h"

using quenmoor::imaging::testing::GridOptions;
using quenmoor::imaging::testing::GridPicture;

// Exits with 2 on a wrong argument count, 1 when the PPM is unusable or the grid or output cannot
// be written, and 0 on success.
int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: %s picture.ppm out.heic [irot] [profile.icc]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The header's words, past comment lines (vips writes one).
  const auto word = [&in] {
    std::string w;
    while (in >> w && w[0] == '#') in.ignore(1 << 20, '\n');
    return w;
  };
  const std::string magic = word();
  GridPicture picture;
  picture.width = static_cast<std::uint32_t>(std::strtoul(word().c_str(), nullptr, 10));
  picture.height = static_cast<std::uint32_t>(std::strtoul(word().c_str(), nullptr, 10));
  const int maxValue = std::atoi(word().c_str());
  // Consumes the single whitespace byte after the maximum value, so the read below starts on the
  // first sample; leaving it would shift every sample by one byte.
  in.get();
  if (!in || magic != "P6" || maxValue != 255 || picture.width == 0 || picture.height == 0) {
    std::fprintf(stderr, "%s: not a binary 8-bit PPM\n", argv[1]);
    return 1;
  }
  picture.rgb.resize(std::size_t{picture.width} * picture.height * 3);
  // Exactly width * height * 3 bytes are read, and a short file makes the stream fail, so the
  // program exits with 1 and prints nothing.
  in.read(reinterpret_cast<char*>(picture.rgb.data()),
          static_cast<std::streamsize>(picture.rgb.size()));
  if (!in) return 1;
  GridOptions options;
  // atoi turns a non-numeric irot into 0.
  if (argc >= 4) options.irot = std::atoi(argv[3]);
  if (argc >= 5) {
    std::ifstream icc(argv[4], std::ios::binary);
    // The whole profile file is taken as bytes; a file that cannot be opened leaves icc empty.
    options.icc.assign(std::istreambuf_iterator<char>(icc), {});
  }
  std::string error;
  const auto bytes = quenmoor::imaging::testing::WriteHeifGrid(picture, options, error);
  // WriteHeifGrid signals failure with empty bytes and puts its text in error.
  if (bytes.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
