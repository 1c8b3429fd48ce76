// The markers and segments of a JPEG as the kit's own readers parse them: the frame, the Huffman
// and quantisation tables, the restart interval, the colour markers (JFIF, Adobe) and the scan
// headers. The file is never trusted: every length and count is checked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imaging/decoders/jpeg_entropy.h"

namespace quenmoor::imaging::jpeg {

constexpr int kMaxBlocksInMcu = 10;  // as libjpeg
// As the libjpeg path: hostile files can hold endless scans, each a pass over the picture.
constexpr int kMaxScans = 256;
// What a reduced reader keeps (2 bytes a block at 1/8): 256 MiB is 8 gigapixels at 4:4:4.
constexpr std::uint64_t kMaxStoreBytes = 256ull << 20;

// Natural (row-major) position of each zigzag position.
constexpr std::array<std::uint8_t, 64> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

inline std::uint32_t CeilDiv(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint32_t>((a + b - 1) / b);
}

struct Component {
  std::uint8_t id = 0;
  int h = 1, v = 1;
  int table = 0;         // quantisation table
  bool latched = false;  // its quantisation values are taken at its first scan, as libjpeg does
  std::array<std::int32_t, 64> quant{};          // the table, in natural order
  bool started = false;                          // a first DC scan has reached it
  std::uint32_t blocksWide = 0, blocksHigh = 0;  // the blocks of its own samples
  std::uint32_t paddedWide = 0, paddedHigh = 0;  // rounded up to whole MCUs
  int dcTable = 0;                               // of the current scan
  int acTable = 0;
};

enum class Colour { kGrey, kYcc, kRgb, kCmyk, kYcck };

// A scan header, checked against the frame and the reader's kind of file.
struct Scan {
  std::vector<Component*> components;  // in scan order
  int ss = 0, se = 0, ah = 0, al = 0;
  bool Interleaved() const { return components.size() > 1; }
  bool DcFirst() const { return ss == 0 && ah == 0; }
};

class FrameParser {
 public:
  // What Next stopped at.
  enum class Step { kFrame, kScan, kEnd };

  // `progressive`: the reader takes progressive files; else baseline and extended sequential
  // ones. Either way with Huffman coding and 8-bit samples.
  FrameParser(Input& input, bool progressive) : input_(input), progressive_(progressive) {}

  // The start of the file.
  DecodeResult Start();
  // Reads segments up to the next frame header, scan header (its data follows) or the end of the
  // picture.
  DecodeResult Next(Step& step);
  // The data of the scan just read ended at `marker`, read next.
  void ScanEndedAt(std::uint8_t marker) {
    pending_ = true;
    pendingMarker_ = marker;
  }
  // Skips the current scan's data (a scan the reader does not need).
  DecodeResult SkipScan();
  // The Huffman tables the scan uses are defined and sound, and an interleaved scan's MCU is not
  // too large.
  DecodeResult CheckScanTables() const;

  const std::vector<Component>& Components() const { return components_; }
  std::vector<Component>& Components() { return components_; }
  const Scan& CurrentScan() const { return scan_; }
  std::size_t IndexOf(const Component& c) const {
    return static_cast<std::size_t>(&c - components_.data());
  }
  const Huffman& DcTable(const Component& c) const {
    return dcTables_[static_cast<std::size_t>(c.dcTable)];
  }
  const Huffman& AcTable(const Component& c) const {
    return acTables_[static_cast<std::size_t>(c.acTable)];
  }
  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  int HMax() const { return hMax_; }
  int VMax() const { return vMax_; }
  std::uint32_t McusWide() const { return mcusWide_; }
  std::uint32_t McusHigh() const { return mcusHigh_; }
  std::uint32_t RestartInterval() const { return restartInterval_; }
  Colour ColourOf() const;
  // Adobe writes CMYK inverted.
  bool InvertedCmyk() const { return sawAdobe_; }

 private:
  bool Payload();
  DecodeResult Segment(std::uint8_t marker, Step& step, bool& stepped);
  void App(std::uint8_t marker);
  DecodeResult Frame();
  DecodeResult HuffmanTables();
  DecodeResult QuantTables();
  DecodeResult ScanHeader();

  Input& input_;
  bool progressive_;
  std::vector<std::uint8_t> segment_;
  bool pending_ = false;
  std::uint8_t pendingMarker_ = 0;
  bool frame_ = false;
  int scans_ = 0;
  bool sawJfif_ = false;
  bool sawAdobe_ = false;
  std::uint8_t adobeTransform_ = 0;
  std::array<Huffman, 4> dcTables_{};
  std::array<Huffman, 4> acTables_{};
  std::array<std::array<std::int32_t, 64>, 4> quant_{};  // zigzag order
  std::array<bool, 4> quantDefined_{};
  std::uint32_t restartInterval_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  int hMax_ = 1, vMax_ = 1;
  std::uint32_t mcusWide_ = 0, mcusHigh_ = 0;
  std::vector<Component> components_;
  Scan scan_;
};

}  // namespace quenmoor::imaging::jpeg
