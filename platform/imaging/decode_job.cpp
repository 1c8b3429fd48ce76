/*
 * Runs a load inside one process. It picks the decoders to try from the job's type and the file's
 * first 64 bytes, then lets each in turn read the source from its start until one accepts. A
 * header-only job feeds a sink that records the announced size and refuses the rows; a full job
 * feeds a ShrinkSink whose store becomes the answer. The Trial keeps the order, the next decoder
 * and the first failure's reason. RunTrial can therefore return partway, when runsHere says the
 * next decoder runs elsewhere, and be called again with the same trial.
 */
#include "platform/imaging/decode_job.h"

#include <utility>

#include "platform/imaging/colour.h"
#include "platform/imaging/load_control.h"
#include "platform/imaging/shrink_sink.h"
#include "platform/imaging/ximage.h"

namespace quenmoor::imaging {

namespace {

// Takes the announced size and refuses the picture, so the decoder stops before its pixels.
class HeaderSink final : public RowSink {
 public:
  // Returning false refuses the picture, so the decoder stops before any row; only the full sizes
  // are kept.
  bool Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t,
             std::uint32_t) override {
    began_ = true;
    width_ = fullWidth;
    height_ = fullHeight;
    return false;
  }
  void Row(std::uint32_t, const std::uint8_t*) override {}
  void SetOrientation(std::uint8_t exif) override {
    // Values outside 1 to 8 count as 1, the unturned picture.
    orientation_ = exif >= 1 && exif <= 8 ? exif : 1;
  }
  void SetColour(const ColourInfo& colour, std::uint8_t bitDepth) override {
    colour_ = colour;
    // A zero depth keeps the default of 8.
    if (bitDepth > 0) bitDepth_ = bitDepth;
  }
  void SetResolution(double xDpi, double yDpi) override {
    if (!UsableResolution(xDpi, yDpi)) return;
    xDpi_ = xDpi;
    yDpi_ = yDpi;
  }

  bool began_ = false;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint8_t orientation_ = 1;
  double xDpi_ = 0.0;
  double yDpi_ = 0.0;
  ColourInfo colour_;
  std::uint8_t bitDepth_ = 8;
};

constexpr std::uint8_t kFirstQuarterTurn = 5;  // orientations 5 to 8 swap the sides

// One decoder's try at the header; the reason is set when it announced no picture.
bool TryHeader(const Decoder& d, ByteSource& source, DecodeAnswer& answer, std::string& reason) {
  // The options of the window's load, so that the same decoder paths answer (a raw file's
  // preview, a JPEG 2000 decoded small when it must be decoded before it announces its size).
  DecodeOptions options;
  options.minLongSide = kPreviewLongSide;
  HeaderSink sink;
  const DecodeResult decoded = d.Decode(source, sink, options);
  // The same sizes a full load accepts: none empty, none beyond the kit's limits.
  if (sink.began_ && sink.width_ > 0 && sink.height_ > 0 && sink.width_ <= kMaxSide &&
      sink.height_ <= kMaxSide && std::uint64_t{sink.width_} * sink.height_ <= kMaxPixels) {
    // Orientations 5 to 8 swap the sides and the resolutions, so the answer describes the picture
    // as shown. For example, a 4000 by 3000 header with orientation 6 answers 3000 by 4000.
    const bool turned = sink.orientation_ >= kFirstQuarterTurn;
    answer.width = turned ? sink.height_ : sink.width_;
    answer.height = turned ? sink.width_ : sink.height_;
    answer.orientation = sink.orientation_;
    answer.xDpi = turned ? sink.yDpi_ : sink.xDpi_;
    answer.yDpi = turned ? sink.xDpi_ : sink.yDpi_;
    answer.colourProfile = ColourName(sink.colour_);
    answer.bitDepth = sink.bitDepth_;
    answer.route = decoded.route;
    return true;
  }
  // A decoder that returned ok without a picture, or failed with no reason, gets a generic reason.
  reason =
      decoded.ok || decoded.reason.empty() ? "the decoder announced no picture" : decoded.reason;
  return false;
}

// One decoder's try at the whole picture.
bool TryPicture(const Decoder& d, ByteSource& source, const DecodeJob& job, LoadControl* control,
                DecodeAnswer& answer, std::string& reason) {
  DecodeOptions options;
  options.minLongSide = job.minLongSide;
  options.control = control;
  ShrinkSink sink(job.minLongSide, job.keepPixels);
  DecodeResult result;
  if (control != nullptr) {
    CountingSink counted(sink, *control);
    result = d.Decode(source, counted, options);
  } else {
    result = d.Decode(source, sink, options);
  }
  // Success needs the decoder's ok, a finished sink and every row received.
  if (result.ok && sink.Finish() && sink.Complete()) {
    answer.width = sink.FullWidth();
    answer.height = sink.FullHeight();
    answer.orientation = sink.Orientation();
    answer.xDpi = sink.XDpi();
    answer.yDpi = sink.YDpi();
    answer.colourProfile = ColourName(sink.Colour());
    answer.bitDepth = sink.BitDepth();
    // The colour description travels only with kept pixels that still need converting.
    if (job.keepPixels && NeedsConversion(sink.Colour())) answer.colour = sink.Colour();
    answer.store = sink.TakeStore();
    answer.route = result.route;
    return true;
  }
  // A decoder's own failure wins; otherwise the reason tells a cut-off picture (begun) from no
  // picture at all.
  reason = !result.ok     ? result.reason
           : sink.Begun() ? "the picture data ends before its last row"
                          : "the decoder delivered no picture";
  return false;
}

}  // namespace

Trial StartTrial(ByteSource& source, std::uint32_t type) {
  std::uint8_t headBytes[64];
  // A source that cannot seek to 0 gives DecodersToTry an empty head.
  const std::size_t headLength = source.Seek(0) ? source.Read(headBytes, sizeof headBytes) : 0;
  Trial trial;
  trial.order = DecodersToTry(type, std::span<const std::uint8_t>(headBytes, headLength));
  return trial;
}

bool RunTrial(ByteSource& source, const DecodeJob& job, LoadControl* control, Trial& trial,
              DecodeAnswer& answer, const std::function<bool(const Decoder&)>& runsHere) {
  answer = DecodeAnswer();
  // trial.next advances past each failed decoder, so a call resumed after false starts at the
  // decoder it stopped at.
  for (; trial.next < trial.order.size(); ++trial.next) {
    const Decoder& d = *trial.order[trial.next];
    // A stopped load tries no other decoder.
    if (control != nullptr && control->Stopped()) break;
    // False leaves trial.next on this decoder, which runs in another process, and leaves the
    // answer empty.
    if (runsHere && !runsHere(d)) return false;
    if (!source.Seek(0)) break;
    std::string reason;
    const bool accepted = job.headerOnly ? TryHeader(d, source, answer, reason)
                                         : TryPicture(d, source, job, control, answer, reason);
    if (accepted) {
      answer.ok = true;
      answer.type = d.type;
      return true;
    }
    if (control != nullptr && control->Stopped()) break;
    // Only the first failure's reason is kept; later decoders' reasons are dropped.
    if (!trial.failed) trial.firstReason = std::move(reason);
    trial.failed = true;
  }
  // No decoder accepted. The reason is the stop, else the first failure, else that none was tried.
  answer = DecodeAnswer();
  if (control != nullptr && control->Stopped()) {
    answer.reason = "the load was stopped";
  } else if (trial.failed) {
    answer.reason = trial.firstReason;
  } else {
    answer.reason = "no decoder accepts the file";
  }
  return true;
}

DecodeAnswer DecodeHere(ByteSource& source, const DecodeJob& job, LoadControl* control) {
  Trial trial = StartTrial(source, job.type);
  DecodeAnswer answer;
  // Without runsHere every decoder runs here, so the trial ends in this call.
  RunTrial(source, job, control, trial, answer);
  return answer;
}

}  // namespace quenmoor::imaging
