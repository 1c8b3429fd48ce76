/*
 * Builds each output row at the reduced scale and turns it into RGBA for the sink. Begin must come
 * first: it sizes the output as the frame divided by denom and rounded up, asks the sink to accept
 * it, fills the colour tables, and records which sample of each component every output column
 * reads. For each row, Emit has its caller fill one plane per component at RowPlace's positions,
 * then Convert merges the planes by the frame's colour model.
 */
#include "platform/imaging/decoders/jpeg_rows.h"

#include <algorithm>

namespace quenmoor::imaging::jpeg {

namespace {

// libjpeg's fixed-point YCbCr conversion (16 fraction bits).
constexpr int kBits = 16;
constexpr std::int32_t kHalf = 1 << (kBits - 1);

// Scales `out` by factor / most and clamps it into `size` samples; `next` is the following sample
// for odd `out` and the preceding one for even, also clamped. E.g. out 5, factor 1, most 2, size
// 10: at 2, next 3.
Place PlaceOf(std::uint32_t out, int factor, int most, std::uint32_t size) {
  const std::uint32_t at = std::min(
      out * static_cast<std::uint32_t>(factor) / static_cast<std::uint32_t>(most), size - 1);
  return Place{at, out & 1 ? std::min(at + 1, size - 1) : (at > 0 ? at - 1 : 0)};
}

}  // namespace

DecodeResult RowWriter::Begin(unsigned denom, const std::array<std::uint32_t, 4>& sides) {
  denom_ = denom;
  sides_ = sides;
  width_ = CeilDiv(frame_.Width(), denom);
  height_ = CeilDiv(frame_.Height(), denom);
  // A sink refusal ends here, before any table or plane is built.
  if (!sink_.Begin(frame_.Width(), frame_.Height(), width_, height_))
    return DecodeFail("the picture could not be stored");
  colour_ = frame_.ColourOf();
  const auto fix = [](double x) { return static_cast<std::int32_t>(x * (1 << kBits) + 0.5); };
  for (int i = 0; i < 256; ++i) {
    const int x = i - 128;
    // crR_ and cbB_ are rounded to whole levels; crG_ and cbG_ keep 16 fraction bits so Convert
    // adds them before one shift, with cbG_ carrying the rounding half. E.g. i 255: (91881 * 127 +
    // 32768) >> 16 = 178.
    crR_[static_cast<std::size_t>(i)] = (fix(1.40200) * x + kHalf) >> kBits;
    cbB_[static_cast<std::size_t>(i)] = (fix(1.77200) * x + kHalf) >> kBits;
    crG_[static_cast<std::size_t>(i)] = -fix(0.71414) * x;
    cbG_[static_cast<std::size_t>(i)] = -fix(0.34414) * x + kHalf;
  }
  const std::vector<Component>& components = frame_.Components();
  for (std::size_t i = 0; i < components.size(); ++i) {
    const Component& c = components[i];
    // With sides of 8 / denom, factor is c.h, so a component at half the largest sampling gives
    // each of its samples two output columns.
    const int factor = c.h * static_cast<int>(sides_[i] / (8 / denom_));
    columns_[i].resize(width_);
    for (std::uint32_t x = 0; x < width_; ++x)
      columns_[i][x] = PlaceOf(x, factor, frame_.HMax(), c.blocksWide * sides_[i]);
    planes_[i].resize(width_);
  }
  row_.resize(std::size_t{width_} * 4);
  begun_ = true;
  return DecodeOk();
}

Place RowWriter::RowPlace(std::size_t ci, std::uint32_t y) const {
  const Component& c = frame_.Components()[ci];
  const int factor = c.v * static_cast<int>(sides_[ci] / (8 / denom_));
  return PlaceOf(y, factor, frame_.VMax(), c.blocksHigh * sides_[ci]);
}

void RowWriter::Convert() {
  const auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  const std::size_t count = frame_.Components().size();
  const std::uint8_t* s0 = planes_[0].data();
  // Planes beyond the component count alias plane 0, so every pointer is valid.
  const std::uint8_t* s1 = count > 1 ? planes_[1].data() : s0;
  const std::uint8_t* s2 = count > 2 ? planes_[2].data() : s0;
  const std::uint8_t* s3 = count > 3 ? planes_[3].data() : s0;
  const bool inverted = frame_.InvertedCmyk();
  std::uint8_t* q = row_.data();
  switch (colour_) {
    case Colour::kGrey:
      for (std::uint32_t x = 0; x < width_; ++x, q += 4) q[0] = q[1] = q[2] = s0[x], q[3] = 255;
      break;
    case Colour::kRgb:
      for (std::uint32_t x = 0; x < width_; ++x, q += 4)
        q[0] = s0[x], q[1] = s1[x], q[2] = s2[x], q[3] = 255;
      break;
    case Colour::kYcc:
      for (std::uint32_t x = 0; x < width_; ++x, q += 4) {
        const int luma = s0[x];
        q[0] = clamp(luma + crR_[s2[x]]);
        q[1] = clamp(luma + ((cbG_[s1[x]] + crG_[s2[x]]) >> kBits));
        q[2] = clamp(luma + cbB_[s1[x]]);
        q[3] = 255;
      }
      break;
    case Colour::kCmyk:
    case Colour::kYcck:
      for (std::uint32_t x = 0; x < width_; ++x, q += 4) {
        unsigned c1 = s0[x], m = s1[x], ye = s2[x];
        if (colour_ == Colour::kYcck) {
          const int luma = s0[x];
          c1 = 255u - clamp(luma + crR_[s2[x]]);
          m = 255u - clamp(luma + ((cbG_[s1[x]] + crG_[s2[x]]) >> kBits));
          ye = 255u - clamp(luma + cbB_[s1[x]]);
        }
        unsigned k = s3[x];
        // Without an Adobe marker all four values are complemented first; each ink is then scaled
        // by k / 255 with rounding, e.g. (255 * 128 + 127) / 255 = 128.
        if (!inverted) c1 = 255 - c1, m = 255 - m, ye = 255 - ye, k = 255 - k;
        q[0] = static_cast<std::uint8_t>((c1 * k + 127) / 255);
        q[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        q[2] = static_cast<std::uint8_t>((ye * k + 127) / 255);
        q[3] = 255;
      }
      break;
  }
}

}  // namespace quenmoor::imaging::jpeg
