#include "platform/imaging/probe.h"

#include "platform/imaging/byte_source.h"
#include "platform/imaging/colour.h"
#include "platform/imaging/ximage.h"

namespace quenmoor::imaging {

namespace {

// Takes the announced size and refuses the picture, so the decoder stops before its pixels.
class HeaderSink final : public RowSink {
 public:
  bool Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t,
             std::uint32_t) override {
    began_ = true;
    width_ = fullWidth;
    height_ = fullHeight;
    return false;
  }
  void Row(std::uint32_t, const std::uint8_t*) override {}
  void SetOrientation(std::uint8_t exif) override {
    orientation_ = exif >= 1 && exif <= 8 ? exif : 1;
  }
  void SetColour(const ColourInfo& colour, std::uint8_t bitDepth) override {
    colour_ = colour;
    if (bitDepth > 0) bitDepth_ = bitDepth;
  }

  bool began_ = false;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint8_t orientation_ = 1;
  ColourInfo colour_;
  std::uint8_t bitDepth_ = 8;
};

constexpr std::uint8_t kFirstQuarterTurn = 5;  // orientations 5 to 8 swap the sides

}  // namespace

ProbeResult ProbeSource(ByteSource& source, std::uint32_t type) {
  ProbeResult result;
  std::uint8_t headBytes[64];
  const std::size_t headLength = source.Read(headBytes, sizeof headBytes);
  const std::span<const std::uint8_t> head(headBytes, headLength);

  // The options of the window's load, so that the same decoder paths answer (a raw file's preview,
  // a JPEG 2000 decoded small when it must be decoded before it announces its size).
  DecodeOptions options;
  options.minLongSide = kPreviewLongSide;
  bool failed = false;
  for (const Decoder* d : DecodersToTry(type, head)) {
    if (!source.Seek(0)) break;
    HeaderSink sink;
    const DecodeResult decoded = d->Decode(source, sink, options);
    // The same sizes a full load accepts: none empty, none beyond the kit's limits.
    if (sink.began_ && sink.width_ > 0 && sink.height_ > 0 && sink.width_ <= kMaxSide &&
        sink.height_ <= kMaxSide && std::uint64_t{sink.width_} * sink.height_ <= kMaxPixels) {
      const bool turned = sink.orientation_ >= kFirstQuarterTurn;
      result.ok = true;
      result.width = turned ? sink.height_ : sink.width_;
      result.height = turned ? sink.width_ : sink.height_;
      result.orientation = sink.orientation_;
      result.type = d->type;
      result.colourProfile = ColourName(sink.colour_);
      result.bitDepth = sink.bitDepth_;
      return result;
    }
    if (!failed) {
      result.reason = decoded.ok || decoded.reason.empty() ? "the decoder announced no picture"
                                                           : decoded.reason;
    }
    failed = true;
  }
  if (!failed) result.reason = "no decoder accepts the file";
  return result;
}

ProbeResult ProbeFile(const std::string& path, std::uint32_t type) {
  FileByteSource source;
  if (!source.Open(path)) {
    ProbeResult result;
    result.reason = "the file cannot be opened";
    return result;
  }
  return ProbeSource(source, type);
}

}  // namespace quenmoor::imaging
