// Writes tests/data/jpeg_dc: small progressive JPEGs of every layout the DC reader handles, and
// broken variants of them. Run by hand from the repository's root after changing it:
//   cmake --build build/release --target quenmoor_make_jpeg_dc_fixtures
//   build/release/tests/imaging_mem/quenmoor_make_jpeg_dc_fixtures tests/data/jpeg_dc
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/imaging_mem/jpeg_writer.h"

namespace {

using quenmoor::imaging::testing::ProgressiveLayout;
using quenmoor::imaging::testing::Scan;
using quenmoor::imaging::testing::WriteProgressive;
using Bytes = std::vector<std::uint8_t>;

std::string gDir;

void Write(const std::string& name, const Bytes& bytes) {
  std::ofstream out(gDir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "cannot write %s\n", name.c_str());
}

// Offset of the n-th marker `code` (its 0xFF). Entropy-coded data never holds 0xFF + a
// non-restart code, so a plain search finds only real markers.
std::size_t Find(const Bytes& b, std::uint8_t code, int nth = 0) {
  for (std::size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code && nth-- == 0) return i;
  std::fprintf(stderr, "marker %02x not found\n", code);
  std::exit(1);
}

// Where the entropy-coded data of the scan whose SOS is at `sos` begins.
std::size_t ScanData(const Bytes& b, std::size_t sos) {
  return sos + 2 + (std::size_t{b[sos + 2]} << 8 | b[sos + 3]);
}

Bytes Insert(Bytes b, std::size_t at, const Bytes& what) {
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), what.begin(), what.end());
  return b;
}

Bytes DcTable(const std::vector<int>& counts, const Bytes& values) {
  Bytes s{0xFF, 0xC4, 0, 0, 0x00};
  for (int i = 0; i < 16; ++i)
    s.push_back(static_cast<std::uint8_t>(
        i < static_cast<int>(counts.size()) ? counts[static_cast<std::size_t>(i)] : 0));
  s.insert(s.end(), values.begin(), values.end());
  const std::size_t length = s.size() - 2;
  s[2] = static_cast<std::uint8_t>(length >> 8);
  s[3] = static_cast<std::uint8_t>(length);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  gDir = argv[1];

  // Good files.
  ProgressiveLayout ycc420;  // libjpeg's own script: DC interleaved with Al = 1, refined later
  Write("ycc420_simple.jpg", WriteProgressive(ycc420));

  ProgressiveLayout ycc444;
  ycc444.hY = ycc444.vY = 1;
  ycc444.restartInterval = 3;
  Write("ycc444_restart.jpg", WriteProgressive(ycc444));

  // DC of each component on its own, two refinements, successive approximation on AC too.
  ProgressiveLayout separate;
  separate.restartInterval = 5;
  separate.scans = {{{0}, 1, 0, 0, 0, 2},   {{1}, 1, 0, 0, 0, 2},  {{2}, 1, 0, 0, 0, 2},
                    {{0}, 1, 1, 63, 0, 1},  {{1}, 1, 1, 63, 0, 0}, {{0, 1, 2}, 3, 0, 0, 2, 1},
                    {{2}, 1, 1, 63, 0, 0},  {{0}, 1, 1, 63, 1, 0}, {{0}, 1, 0, 0, 1, 0},
                    {{1, 2}, 2, 0, 0, 1, 0}};
  const Bytes base = WriteProgressive(separate);
  Write("ycc420_separate_dc_restart.jpg", base);

  ProgressiveLayout ycc422;
  ycc422.vY = 1;
  Write("ycc422.jpg", WriteProgressive(ycc422));

  ProgressiveLayout ycc411;
  ycc411.hY = 4;
  ycc411.vY = 1;
  ycc411.restartInterval = 2;
  Write("ycc411_restart.jpg", WriteProgressive(ycc411));

  ProgressiveLayout grey;
  grey.colour = JCS_GRAYSCALE;
  grey.width = 150, grey.height = 97;
  grey.hY = grey.vY = 1;
  grey.restartInterval = 7;
  Write("grey_restart.jpg", WriteProgressive(grey));

  ProgressiveLayout rgb;
  rgb.colour = JCS_RGB;
  rgb.hY = rgb.vY = 1;
  Write("rgb_adobe.jpg", WriteProgressive(rgb));

  ProgressiveLayout cmyk;
  cmyk.colour = JCS_CMYK;
  cmyk.hY = cmyk.vY = 1;
  Write("cmyk_adobe.jpg", WriteProgressive(cmyk));

  ProgressiveLayout ycck;
  ycck.colour = JCS_YCCK;
  Write("ycck_adobe.jpg", WriteProgressive(ycck));

  ProgressiveLayout tiny;
  tiny.colour = JCS_GRAYSCALE;
  tiny.width = 5, tiny.height = 3;
  tiny.hY = tiny.vY = 1;
  const Bytes tinyBytes = WriteProgressive(tiny);
  Write("grey_5x3.jpg", tinyBytes);

  // Broken files: each must fail, for the reason its name gives.
  ProgressiveLayout baseline;
  baseline.progressive = false;
  Write("bad_baseline.jpg", WriteProgressive(baseline));

  const std::size_t sos = Find(base, 0xDA);
  const std::size_t data = ScanData(base, sos);
  Write("bad_cut_in_dc_scan.jpg",
        Bytes(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(data + 6)));
  Write("bad_cut_before_end.jpg", Bytes(base.begin(), base.end() - 2));
  const std::size_t acSos = Find(base, 0xDA, 3);
  Write(
      "bad_cut_in_ac_scan.jpg",
      Bytes(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(ScanData(base, acSos) + 20)));
  Write("bad_marker_in_dc_scan.jpg", Insert(base, data + 4, {0xFF, 0xD9}));

  Bytes restart = base;
  const std::size_t rst = Find(restart, 0xD0);
  restart[rst + 1] = 0xD3;
  Write("bad_restart_out_of_order.jpg", restart);
  Bytes noRestart = base;
  noRestart.erase(noRestart.begin() + static_cast<std::ptrdiff_t>(rst),
                  noRestart.begin() + static_cast<std::ptrdiff_t>(rst + 2));
  Write("bad_restart_missing.jpg", noRestart);

  Write("bad_huffman_overfull.jpg", Insert(base, sos, DcTable({2, 1}, {0, 1, 2})));
  Write("bad_huffman_symbol.jpg", Insert(base, sos, DcTable({0, 2}, {1, 16})));
  Bytes shortTable = DcTable({0, 3}, {0, 1, 2});
  shortTable[3] = static_cast<std::uint8_t>(shortTable[3] - 2);
  shortTable.resize(shortTable.size() - 2);
  Write("bad_huffman_short.jpg", Insert(base, sos, shortTable));

  Bytes unknown = base;
  unknown[sos + 5] = 9;  // the scan's component
  Write("bad_scan_component.jpg", unknown);
  Bytes al = base;
  al[data - 1] = 0x0E;  // Ah = 0, Al = 14
  Write("bad_progression_al.jpg", al);
  Bytes se = base;
  se[data - 2] = 5;  // a DC scan reaching into AC
  Write("bad_progression_dc_with_ac.jpg", se);

  Bytes noQuant = base;
  for (std::size_t i = 0; i + 1 < sos; ++i)
    if (noQuant[i] == 0xFF && noQuant[i + 1] == 0xDB) noQuant[i + 1] = 0xFE;  // comments now
  Write("bad_no_quant_table.jpg", noQuant);

  Bytes huge = base;
  const std::size_t sof = Find(huge, 0xC2);
  huge[sof + 5] = 0xFD, huge[sof + 6] = 0xE8, huge[sof + 7] = 0xFD,
             huge[sof + 8] = 0xE8;  // 65000 x 65000
  huge.resize(data + 600);
  Write("bad_huge_claim_cut.jpg", huge);
  Bytes zero = base;
  zero[Find(zero, 0xC2) + 5] = 0, zero[Find(zero, 0xC2) + 6] = 0;
  Write("bad_zero_height.jpg", zero);
  Bytes odd = base;
  odd[sof + 11] = 0x31;  // luma 3 x 1 over chroma 2 x 1: no whole ratio
  odd[sof + 14] = 0x21;
  Write("bad_sampling_ratio.jpg", odd);
  Write("bad_two_frames.jpg",
        Insert(base, sos,
               Bytes(base.begin() + static_cast<std::ptrdiff_t>(sof),
                     base.begin() + static_cast<std::ptrdiff_t>(
                                        sof + 2 + (base[sof + 2] << 8 | base[sof + 3])))));

  // A one-block picture followed by endless DC refinement scans of one bit each.
  Bytes endless(tinyBytes.begin(), tinyBytes.end() - 2);
  const std::uint8_t id = tinyBytes[Find(tinyBytes, 0xC2) + 10];
  for (int i = 0; i < 300; ++i) {
    const Bytes scan{0xFF, 0xDA, 0, 8, 1, id, 0, 0, 0, 0x10, 0x00};
    endless.insert(endless.end(), scan.begin(), scan.end());
  }
  endless.push_back(0xFF);
  endless.push_back(0xD9);
  Write("bad_endless_scans.jpg", endless);
  return 0;
}
