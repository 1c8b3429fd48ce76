// The rows the kit's own JPEG readers deliver at a reduced scale: where each output pixel samples
// each component, and the colour conversion libjpeg makes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/imaging/decoders/jpeg_frame.h"

namespace quenmoor::imaging::jpeg {

// Where an output column or row samples a component, and its neighbour for a triangle filter.
struct Place {
  std::uint32_t at, next;
};

class RowWriter {
 public:
  RowWriter(const FrameParser& frame, RowSink& sink) : frame_(frame), sink_(sink) {}

  // Tells the sink the picture at 1/`denom` and prepares the rows. `sides[i]`: the samples a
  // block of component i gives each way at that scale.
  DecodeResult Begin(unsigned denom, const std::array<std::uint32_t, 4>& sides);
  bool Begun() const { return begun_; }
  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  std::uint32_t Emitted() const { return emitted_; }
  // Where each output column samples component `ci`.
  const std::vector<Place>& Columns(std::size_t ci) const { return columns_[ci]; }

  // Output rows [from, to): fill(ci, place, plane) writes component ci's samples of the row that
  // samples its own row `place` into `plane` (Width() bytes).
  template <class Fill>
  void Emit(std::uint32_t from, std::uint32_t to, Fill&& fill) {
    const std::vector<Component>& components = frame_.Components();
    for (std::uint32_t y = from; y < to; ++y) {
      for (std::size_t i = 0; i < components.size(); ++i)
        fill(i, RowPlace(i, y), planes_[i].data());
      Convert();
      sink_.Row(y, row_.data());
    }
    emitted_ = std::max(emitted_, to);
  }

 private:
  Place RowPlace(std::size_t ci, std::uint32_t y) const;
  void Convert();  // planes_ to row_

  const FrameParser& frame_;
  RowSink& sink_;
  bool begun_ = false;
  unsigned denom_ = 8;
  std::array<std::uint32_t, 4> sides_{};
  Colour colour_ = Colour::kGrey;
  std::uint32_t width_ = 0, height_ = 0;
  std::uint32_t emitted_ = 0;
  // libjpeg's colour tables.
  std::array<int, 256> crR_{}, cbB_{};
  std::array<std::int32_t, 256> crG_{}, cbG_{};
  std::array<std::vector<Place>, 4> columns_;
  std::array<std::vector<std::uint8_t>, 4> planes_;  // one row of each component's samples
  std::vector<std::uint8_t> row_;                    // RGBA
};

}  // namespace quenmoor::imaging::jpeg
