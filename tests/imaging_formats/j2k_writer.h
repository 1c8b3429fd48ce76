// Writes small JPEG 2000 pictures with OpenJPEG's encoder, losslessly, so tests can check exact
// pixel values and vary what the decoder must cope with.
#pragma once

#include <openjpeg.h>

#include <cstring>
#include <functional>

#include "tests/imaging_formats/test_support.h"

namespace quenmoor::imaging::testing {

// Defaults give a 16 x 8, three-component, 8-bit sRGB codestream with three resolution levels in a
// single tile. sample must be set before EncodeJ2k is called.
struct J2kPicture {
  OPJ_CODEC_FORMAT format = OPJ_CODEC_J2K;
  std::uint32_t width = 16;
  std::uint32_t height = 8;
  std::uint32_t components = 3;
  std::uint32_t precision = 8;
  bool isSigned = false;
  std::uint32_t chromaStep = 1;  // sampling step of components 1 and 2
  int resolutions = 3;
  std::uint32_t tileSide = 0;  // 0: one tile
  OPJ_COLOR_SPACE space = OPJ_CLRSPC_SRGB;
  bool lastIsAlpha = false;
  // Sample of component c at (x, y) on that component's own grid.
  std::function<int(std::uint32_t c, std::uint32_t x, std::uint32_t y)> sample;
};

namespace detail {
// A growable in-memory output. Skip and Seek may move position past the written end, and resize
// fills the gap with zeros.
struct Sink {
  Bytes bytes;
  std::size_t position = 0;
};
inline OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T count, void* data) {
  auto* sink = static_cast<Sink*>(data);
  // Grows only when needed, so a write after a backward seek overwrites bytes in place.
  if (sink->position + count > sink->bytes.size()) sink->bytes.resize(sink->position + count);
  std::memcpy(sink->bytes.data() + sink->position, buffer, count);
  sink->position += count;
  return count;
}
inline OPJ_OFF_T Skip(OPJ_OFF_T count, void* data) {
  auto* sink = static_cast<Sink*>(data);
  sink->position += static_cast<std::size_t>(count);
  if (sink->position > sink->bytes.size()) sink->bytes.resize(sink->position);
  return count;
}
inline OPJ_BOOL Seek(OPJ_OFF_T offset, void* data) {
  auto* sink = static_cast<Sink*>(data);
  sink->position = static_cast<std::size_t>(offset);
  if (sink->position > sink->bytes.size()) sink->bytes.resize(sink->position);
  return OPJ_TRUE;
}
// Swallows OpenJPEG's messages, so a refused encode shows only as an empty result.
inline void Quiet(const char*, void*) {}
}  // namespace detail

// Returns the encoded file, empty when OpenJPEG refused the parameters.
inline Bytes EncodeJ2k(const J2kPicture& picture) {
  std::vector<opj_image_cmptparm_t> params(picture.components);
  for (std::uint32_t c = 0; c < picture.components; ++c) {
    // Only components 1 and 2 are subsampled; with chromaStep 2, a 16 x 8 picture gives them 8 x 4
    // samples.
    std::uint32_t step = (c == 1 || c == 2) ? picture.chromaStep : 1;
    opj_image_cmptparm_t& p = params[c];
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = step;
    p.w = (picture.width + step - 1) / step;
    p.h = (picture.height + step - 1) / step;
    p.prec = picture.precision;
    p.sgnd = picture.isSigned ? 1 : 0;
  }
  opj_image_t* image = opj_image_create(picture.components, params.data(), picture.space);
  if (image == nullptr) return {};
  // The image area covers the full picture, while each component's size was rounded up to its step
  // above.
  image->x0 = image->y0 = 0;
  image->x1 = picture.width;
  image->y1 = picture.height;
  for (std::uint32_t c = 0; c < picture.components; ++c) {
    opj_image_comp_t& comp = image->comps[c];
    for (std::uint32_t y = 0; y < comp.h; ++y)
      for (std::uint32_t x = 0; x < comp.w; ++x)
        comp.data[y * comp.w + x] = picture.sample(c, x, y);
  }
  if (picture.lastIsAlpha) image->comps[picture.components - 1].alpha = 1;

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.numresolution = picture.resolutions;
  parameters.tcp_numlayers = 1;
  // One layer with rate 0 asks for no compression target, so decoded samples equal the input.
  parameters.tcp_rates[0] = 0;  // lossless
  parameters.cp_disto_alloc = 1;
  if (picture.tileSide > 0) {
    parameters.tile_size_on = OPJ_TRUE;
    parameters.cp_tdx = parameters.cp_tdy = static_cast<int>(picture.tileSide);
  }
  // The multi-component transform needs at least three components of the same size, so subsampled
  // chroma turns it off.
  parameters.tcp_mct = picture.components >= 3 && picture.chromaStep == 1 ? 1 : 0;

  Bytes result;
  opj_codec_t* codec = opj_create_compress(picture.format);
  opj_set_error_handler(codec, detail::Quiet, nullptr);
  opj_set_warning_handler(codec, detail::Quiet, nullptr);
  opj_set_info_handler(codec, detail::Quiet, nullptr);
  detail::Sink sink;
  // Chunks of 64 KiB; OPJ_FALSE makes this an output stream.
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(stream, &sink, nullptr);
  opj_stream_set_write_function(stream, detail::Write);
  opj_stream_set_skip_function(stream, detail::Skip);
  opj_stream_set_seek_function(stream, detail::Seek);
  // Each step runs only if the one before it succeeded, and the bytes are taken only when all four
  // did.
  if (opj_setup_encoder(codec, &parameters, image) && opj_start_compress(codec, image, stream) &&
      opj_encode(codec, stream) && opj_end_compress(codec, stream))
    result = sink.bytes;
  // Stream, codec and image are freed on every path, whether the encode succeeded or not.
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return result;
}

}  // namespace quenmoor::imaging::testing
