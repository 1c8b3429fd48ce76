/*
 * Parses the marker segments of a JPEG before and between its scans. Next reads markers until one
 * gives the caller a step (the frame header, a scan header or the end of the image), taking
 * tables, the restart interval and APP, comment and JPGn segments along the way. A scan skipped
 * through SkipScan passes its ending marker to ScanEndedAt. Frame fixes the components, sampling
 * factors and block counts, and ScanHeader binds a scan's components to their table ids and
 * latches their quantisation tables. CheckScanTables checks those Huffman tables before the data
 * is read, and ColourOf names the colour space from the component count, the JFIF and Adobe
 * segments and the component ids.
 */
#include "platform/imaging/decoders/jpeg_frame.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quenmoor::imaging::jpeg {

DecodeResult FrameParser::Start() {
  std::uint8_t b0 = 0, b1 = 0;
  // The file must begin with SOI at its very first byte; unlike NextMarker, this check skips no
  // stray bytes.
  if (!input_.Byte(b0) || !input_.Byte(b1) || b0 != 0xFF || b1 != 0xD8)
    return DecodeFail("it is not a JPEG file");
  return DecodeOk();
}

DecodeResult FrameParser::Next(Step& step) {
  for (;;) {
    // A held-back marker is used once in place of reading a new one, and std::exchange clears the
    // flag.
    std::uint8_t marker = pendingMarker_;
    if (!std::exchange(pending_, false) && !input_.NextMarker(marker))
      return DecodeFail("the JPEG data ends early");
    bool stepped = false;
    DecodeResult result = Segment(marker, step, stepped);
    // Segments that give no step loop here. A DQT, a DHT and an APP0 before SOF0 are all taken in
    // one call, which returns kFrame.
    if (!result.ok || stepped) return result;
  }
}

DecodeResult FrameParser::SkipScan() {
  std::uint8_t marker = 0;
  // Restart markers inside the data are walked past; the first other marker ends the scan.
  if (!input_.SkipToMarker(marker)) return DecodeFail("the JPEG data ends early");
  ScanEndedAt(marker);
  return DecodeOk();
}

bool FrameParser::Payload() {
  std::uint8_t len[2];
  if (!input_.Read(len, 2)) return false;
  // The length counts its own two bytes. 0x0043 (67) leaves 65 payload bytes: one 8-bit
  // quantisation table with its id byte.
  const std::size_t length = std::size_t{len[0]} << 8 | len[1];
  if (length < 2) return false;
  segment_.resize(length - 2);
  return input_.Read(segment_.data(), segment_.size());
}

DecodeResult FrameParser::Segment(std::uint8_t marker, Step& step, bool& stepped) {
  switch (marker) {
    case 0xC0:
    case 0xC1:
    case 0xC2:
      // SOF0 and SOF1 are taken only when progressive_ is false, and SOF2 only when it is true; a
      // mismatch fails.
      if ((marker == 0xC2) != progressive_) return DecodeFail("this kind of JPEG is not supported");
      step = Step::kFrame, stepped = true;
      return Frame();
    case 0xC3:
    case 0xC5:
    case 0xC6:
    case 0xC7:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCD:
    case 0xCE:
    case 0xCF:
      return DecodeFail("this kind of JPEG is not supported");
    case 0xCC:
      return DecodeFail("JPEGs with arithmetic coding are not supported");
    case 0xC4:
      return HuffmanTables();
    case 0xDB:
      return QuantTables();
    case 0xDD:
      // The DRI payload must be exactly the 16-bit interval; a value of 0 is stored as read.
      if (!Payload() || segment_.size() != 2)
        return DecodeFail("the JPEG data is damaged (the restart interval)");
      restartInterval_ = std::uint32_t{segment_[0]} << 8 | segment_[1];
      return DecodeOk();
    case 0xDA:
      step = Step::kScan, stepped = true;
      return ScanHeader();
    case 0xD9:
      if (!frame_) return DecodeFail("the JPEG data is damaged (no frame)");
      step = Step::kEnd, stepped = true;
      return DecodeOk();
    case 0xD8:
      return DecodeFail("the JPEG data is damaged (it starts twice)");
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
    case 0xD4:
    case 0xD5:
    case 0xD6:
    case 0xD7:
    // 0x01 has no length field either, so nothing follows it to skip.
    case 0x01:
      return DecodeOk();  // stray restart markers carry nothing
    default:
      break;
  }
  const bool app = marker >= 0xE0 && marker <= 0xEF;
  // APPn, COM and F0 to FD segments are skipped by their length; only APPn payloads are looked
  // into.
  if (app || marker == 0xFE || (marker >= 0xF0 && marker <= 0xFD)) {
    if (!Payload()) return DecodeFail("the JPEG data ends early");
    if (app) App(marker);
    return DecodeOk();
  }
  return DecodeFail("the JPEG data is damaged (unknown marker)");
}

void FrameParser::App(std::uint8_t marker) {
  const std::uint8_t* p = segment_.data();
  // JFIF counts only with a full 14-byte header. Adobe needs 12 bytes so that its transform byte
  // at offset 11 exists.
  if (marker == 0xE0 && segment_.size() >= 14 && std::memcmp(p, "JFIF\0", 5) == 0) sawJfif_ = true;
  if (marker == 0xEE && segment_.size() >= 12 && std::memcmp(p, "Adobe", 5) == 0) {
    sawAdobe_ = true;
    adobeTransform_ = p[11];
  }
}

DecodeResult FrameParser::Frame() {
  if (frame_) return DecodeFail("the JPEG data is damaged (two frames)");
  if (!Payload() || segment_.size() < 6) return DecodeFail("the JPEG data ends early");
  const std::uint8_t* p = segment_.data();
  if (p[0] != 8) return DecodeFail("JPEGs with more than 8 bits a sample are not supported");
  height_ = std::uint32_t{p[1]} << 8 | p[2];
  width_ = std::uint32_t{p[3]} << 8 | p[4];
  const int count = p[5];
  if (width_ == 0 || height_ == 0) return DecodeFail("the JPEG header claims an empty picture");
  if (count != 1 && count != 3 && count != 4)
    return DecodeFail("the JPEG's colour layout is not supported");
  // Each component takes three bytes: its id, h in the high nibble and v in the low nibble, and a
  // quantisation table id.
  if (segment_.size() != 6 + 3 * static_cast<std::size_t>(count))
    return DecodeFail("the JPEG frame header is damaged");
  components_.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Component& c = components_[static_cast<std::size_t>(i)];
    const std::uint8_t* q = p + 6 + 3 * i;
    c.id = q[0];
    c.h = q[1] >> 4;
    c.v = q[1] & 15;
    c.table = q[2];
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.table > 3)
      return DecodeFail("the JPEG frame header is damaged");
    hMax_ = std::max(hMax_, c.h);
    vMax_ = std::max(vMax_, c.v);
  }
  // For example, width 100 with hMax_ 2 gives ceil(100 / 16) = 7 MCUs across.
  mcusWide_ = CeilDiv(width_, 8u * static_cast<unsigned>(hMax_));
  mcusHigh_ = CeilDiv(height_, 8u * static_cast<unsigned>(vMax_));
  for (Component& c : components_) {
    // Each factor must divide the largest one, so a component's blocks fill whole MCUs. h 3 with
    // hMax_ 4 is refused.
    if (hMax_ % c.h != 0 || vMax_ % c.v != 0)
      return DecodeFail("the JPEG's sampling factors are not supported");
    // blocksWide counts the blocks that hold picture, and paddedWide the blocks over whole MCUs.
    // Take width 100 and hMax_ 2: h 1 gives 50 columns, 7 blocks, padded 7; h 2 gives 100 columns,
    // 13 blocks, padded 14.
    c.blocksWide = CeilDiv(
        CeilDiv(std::uint64_t{width_} * static_cast<unsigned>(c.h), static_cast<unsigned>(hMax_)),
        8);
    c.blocksHigh = CeilDiv(
        CeilDiv(std::uint64_t{height_} * static_cast<unsigned>(c.v), static_cast<unsigned>(vMax_)),
        8);
    c.paddedWide = mcusWide_ * static_cast<std::uint32_t>(c.h);
    c.paddedHigh = mcusHigh_ * static_cast<std::uint32_t>(c.v);
  }
  frame_ = true;
  return DecodeOk();
}

DecodeResult FrameParser::HuffmanTables() {
  if (!Payload()) return DecodeFail("the JPEG data ends early");
  std::size_t at = 0;
  while (at < segment_.size()) {
    // Each table is a class/id byte, 16 counts and then its symbols, so at least 17 bytes must
    // remain.
    if (segment_.size() - at < 17) return DecodeFail("a JPEG Huffman table is damaged");
    const int kind = segment_[at] >> 4;
    const int id = segment_[at] & 15;
    if (kind > 1 || id > 3) return DecodeFail("a JPEG Huffman table is damaged");
    const std::uint8_t* counts = &segment_[at + 1];
    std::size_t total = 0;
    for (int i = 0; i < 16; ++i) total += counts[i];
    if (total > 256 || segment_.size() - at - 17 < total)
      return DecodeFail("a JPEG Huffman table is damaged");
    (kind == 0 ? dcTables_ : acTables_)[static_cast<std::size_t>(id)].Build(
        counts, &segment_[at + 17], total, kind == 0);
    // One segment may hold several tables. A later table with the same class and id is rebuilt in
    // place of the earlier one.
    at += 17 + total;
  }
  return DecodeOk();
}

DecodeResult FrameParser::QuantTables() {
  if (!Payload()) return DecodeFail("the JPEG data ends early");
  std::size_t at = 0;
  while (at < segment_.size()) {
    const int precision = segment_[at] >> 4;
    const int id = segment_[at] & 15;
    // Precision 0 has 64 one-byte entries and precision 1 has 64 big-endian 16-bit ones. They stay
    // in file order until a scan latches them.
    const std::size_t size = precision == 0 ? 64 : 128;
    if (precision > 1 || id > 3 || segment_.size() - at - 1 < size)
      return DecodeFail("a JPEG quantisation table is damaged");
    const std::uint8_t* q = &segment_[at + 1];
    for (std::size_t k = 0; k < 64; ++k)
      quant_[static_cast<std::size_t>(id)][k] =
          precision == 0 ? q[k] : (std::int32_t{q[2 * k]} << 8 | q[2 * k + 1]);
    quantDefined_[static_cast<std::size_t>(id)] = true;
    at += 1 + size;
  }
  return DecodeOk();
}

DecodeResult FrameParser::ScanHeader() {
  if (!frame_) return DecodeFail("the JPEG data is damaged (a scan before its frame)");
  // Every SOS header counts toward kMaxScans, whether its data is later decoded or skipped.
  if (++scans_ > kMaxScans) return DecodeFail("the JPEG has too many scans");
  if (!Payload() || segment_.empty()) return DecodeFail("the JPEG data ends early");
  const int count = segment_[0];
  // The payload is the count, two bytes a component (its id and its DC/AC table ids), then Ss, Se
  // and the Ah/Al byte.
  if (count < 1 || count > 4 || segment_.size() != 4 + 2 * static_cast<std::size_t>(count))
    return DecodeFail("a JPEG scan header is damaged");
  std::vector<Component*>& in = scan_.components;
  in.clear();
  for (int i = 0; i < count; ++i) {
    const std::uint8_t id = segment_[1 + 2 * static_cast<std::size_t>(i)];
    const int tables = segment_[2 + 2 * static_cast<std::size_t>(i)];
    Component* found = nullptr;
    for (Component& c : components_)
      if (c.id == id) {
        found = &c;
        break;
      }
    if (found == nullptr || std::find(in.begin(), in.end(), found) != in.end())
      return DecodeFail("the JPEG data is damaged (a scan component)");
    // The ids are stored without a range check; CheckScanTables refuses ids above 3.
    found->dcTable = tables >> 4;
    found->acTable = tables & 15;
    in.push_back(found);
  }
  const std::uint8_t* tail = &segment_[1 + 2 * static_cast<std::size_t>(count)];
  const int ss = tail[0], se = tail[1], ah = tail[2] >> 4, al = tail[2] & 15;
  scan_.ss = ss, scan_.se = se, scan_.ah = ah, scan_.al = al;
  if (!progressive_) {
    // libjpeg reads any other values as these, with a warning: left to libjpeg.
    if (ss != 0 || se != 63 || ah != 0 || al != 0)
      return DecodeFail("the JPEG data is damaged (the progression)");
  } else {
    // The checks libjpeg makes of a progressive scan.
    bool bad = ah != 0 && al != ah - 1;
    // A refinement scan (ah non-zero) must lower al by exactly one, so ah 2 needs al 1.
    if (al > 13) bad = true;
    // A DC scan covers coefficient 0 only and may hold several components. An AC scan covers Ss to
    // Se within 1 to 63 and holds one component.
    if (ss == 0) {
      if (se != 0) bad = true;
    } else if (se < ss || se > 63 || count != 1) {
      bad = true;
    }
    if (bad) return DecodeFail("the JPEG data is damaged (the progression)");
  }
  for (Component* c : in) {
    // The first scan holding a component copies its table into natural order through kNatural.
    // After that, a later DQT with the same id no longer changes that component.
    if (c->latched) continue;
    if (!quantDefined_[static_cast<std::size_t>(c->table)])
      return DecodeFail("the JPEG data is damaged (a quantisation table is missing)");
    const auto& table = quant_[static_cast<std::size_t>(c->table)];
    for (std::size_t k = 0; k < 64; ++k) {
      c->quant[kNatural[k]] = table[k];
      // 16-bit tables overflow the 2 x 2 transform's 32-bit steps in libjpeg.
      if (!progressive_ && table[k] > 255) return DecodeFail("this kind of JPEG is not supported");
    }
    c->latched = true;
  }
  return DecodeOk();
}

DecodeResult FrameParser::CheckScanTables() const {
  int blocksInMcu = 0;
  for (const Component* c : scan_.components) {
    for (const bool dc : {true, false}) {
      // A progressive scan takes one kind of table: DC for its first DC scan, AC for AC scans.
      if (dc ? !scan_.DcFirst() : scan_.ss == 0 && progressive_) continue;
      const auto& tables = dc ? dcTables_ : acTables_;
      const int id = dc ? c->dcTable : c->acTable;
      if (id > 3 || !tables[static_cast<std::size_t>(id)].defined)
        return DecodeFail("the JPEG data is damaged (a Huffman table is missing)");
      if (!tables[static_cast<std::size_t>(id)].valid)
        return DecodeFail("a JPEG Huffman table is damaged");
    }
    // For example, 4:2:0 (2 x 2 luma, two 1 x 1 chroma) gives 4 + 1 + 1 = 6 blocks in an MCU.
    blocksInMcu += c->h * c->v;
  }
  if (scan_.Interleaved() && blocksInMcu > kMaxBlocksInMcu)
    return DecodeFail("a JPEG scan header is damaged");
  return DecodeOk();
}

Colour FrameParser::ColourOf() const {
  if (components_.size() == 1) return Colour::kGrey;
  // Four components are YCCK only when an Adobe segment gives a non-zero transform; otherwise they
  // are CMYK.
  if (components_.size() == 4)
    return sawAdobe_ && adobeTransform_ != 0 ? Colour::kYcck : Colour::kCmyk;
  // Three components, as libjpeg guesses them.
  if (sawJfif_) return Colour::kYcc;
  // Without JFIF, an Adobe transform of 0 means RGB and any other value means YCC.
  if (sawAdobe_) return adobeTransform_ == 0 ? Colour::kRgb : Colour::kYcc;
  const std::uint8_t a = components_[0].id, b = components_[1].id, c = components_[2].id;
  // Otherwise only the ids 'R', 'G', 'B' in that order mean RGB. Any other ids, such as 1, 2, 3,
  // are taken as YCC.
  if (a == 'R' && b == 'G' && c == 'B') return Colour::kRgb;
  return Colour::kYcc;
}

}  // namespace quenmoor::imaging::jpeg
