// Following and stopping a load from another thread: the window loads a picture on a worker
// while its own thread paints a progress bar and may have to stop the load when it closes.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

struct LoadControl {
  // Set by the watching thread; the file source then reads nothing more and the sink refuses
  // the picture, so a decoder ends at its next read or row. Decoders that work long without
  // reading also check it between rows or tiles.
  std::atomic<bool> stop{false};
  // Rows delivered so far out of the rows the decoder announced (0 until it began).
  std::atomic<std::uint32_t> rowsDone{0};
  std::atomic<std::uint32_t> rowsTotal{0};

  bool Stopped() const { return stop.load(std::memory_order_relaxed); }
  // How far the rows are, 0 to 1000; a decoder that delivers rows twice (interlacing) stays
  // at 1000 once it got there.
  std::uint32_t Permille() const;
};

// True when a decode run with `options` is asked to stop.
inline bool StopAsked(const DecodeOptions& options) {
  return options.control != nullptr && options.control->Stopped();
}

// Passes every call on to the real sink and counts the rows for LoadControl; refuses the
// picture once a stop was asked.
class CountingSink final : public RowSink {
 public:
  CountingSink(RowSink& inner, LoadControl& control) : inner_(inner), control_(control) {}

  bool Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t rowWidth,
             std::uint32_t rowCount) override;
  void Row(std::uint32_t y, const std::uint8_t* rgba) override;
  void SetOrientation(std::uint8_t exifOrientation) override {
    inner_.SetOrientation(exifOrientation);
  }
  void SetColour(const ColourInfo& colour, std::uint8_t bitDepth) override {
    inner_.SetColour(colour, bitDepth);
  }
  void SetResolution(double xDpi, double yDpi) override { inner_.SetResolution(xDpi, yDpi); }

 private:
  RowSink& inner_;
  LoadControl& control_;
};

}  // namespace quenmoor::imaging
