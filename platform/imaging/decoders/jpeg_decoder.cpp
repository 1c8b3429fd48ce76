#include "platform/imaging/decoders/jpeg_decoder.h"

#include "platform/imaging/decoders/jpeg_dc.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <new>
#include <vector>

namespace quenmoor::imaging {

namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
// A progressive file keeps its whole coefficient image in memory; past this the load fails
// instead of growing (libjpeg-turbo has no backing store).
constexpr long kMaxLibraryMemory = 512L << 20;
// Hostile progressive files can hold endless tiny scans, each a full pass over the picture.
constexpr int kMaxScans = 256;
// Past this much coefficient memory a progressive file goes to the reduced reader: from its DC
// coefficients alone when 1/8 scale is enough (2 bytes a block where libjpeg keeps 128), else
// at 1/4 from its four lowest terms (16 bytes a block).
constexpr std::uint64_t kDcReaderAbove = 64ull << 20;

// Everything one read needs. Plain data only: the error handler's longjmp skips the frames
// between the library and Guarded, so nothing in them may need destroying.
struct JpegJob {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  jpeg_source_mgr input;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  bool created;
  ByteSource* source;
  RowSink* sink;
  const char* reason;
  JOCTET* buffer;        // kInputBufferSize bytes
  std::uint32_t denom;   // DCT scaling 1/denom
  bool cmyk;
  bool invertedCmyk;     // Adobe writes CMYK inverted
  bool dataEnded;        // a scan stopped at a marker before its end
  JSAMPLE* samples;      // one output row as the library writes it
  std::uint8_t* rgba;    // the same row as RGBA (CMYK only)
};

JpegJob* JobOf(j_common_ptr cinfo) { return static_cast<JpegJob*>(cinfo->client_data); }

void OnError(j_common_ptr cinfo) {
  JpegJob* job = JobOf(cinfo);
  if (*job->reason == '\0') job->reason = "libjpeg refused the data";
  std::longjmp(job->jump, 1);
}

// Warnings are never printed. Most (stray bytes, bad markers) leave a decodable picture; a scan
// that ends early would be decoded from nothing, so it ends the load as a cut file does.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER) JobOf(cinfo)->dataEnded = true;
}
void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    JobOf(cinfo)->reason = "too many JPEG scans";
    ERREXIT(cinfo, JERR_NOTIMPL);
  }
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  JpegJob* job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
  const std::size_t n = job->source->Read(job->buffer, kInputBufferSize);
  if (n == 0) {
    // A cut file fails here rather than decoding grey filler.
    job->reason = "truncated JPEG data";
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
  cinfo->src->next_input_byte = job->buffer;
  cinfo->src->bytes_in_buffer = n;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  const auto skip = static_cast<std::size_t>(count);
  if (skip <= src->bytes_in_buffer) {
    src->next_input_byte += skip;
    src->bytes_in_buffer -= skip;
    return;
  }
  JpegJob* job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
  const std::uint64_t target = job->source->Tell() + (skip - src->bytes_in_buffer);
  src->bytes_in_buffer = 0;
  if (!job->source->Seek(target)) {
    job->reason = "truncated JPEG data";
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
}

// The one place libjpeg returns to on an error.
bool Guarded(JpegJob* job, void (*step)(JpegJob*)) {
  if (setjmp(job->jump)) return false;
  step(job);
  return true;
}

void Create(JpegJob* job) {
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
}

void ReadHeader(JpegJob* job) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  cinfo->mem->max_memory_to_use = kMaxLibraryMemory;
  job->input.init_source = InitSource;
  job->input.fill_input_buffer = FillInput;
  job->input.skip_input_data = SkipInput;
  job->input.resync_to_restart = jpeg_resync_to_restart;
  job->input.term_source = TermSource;
  job->input.next_input_byte = nullptr;
  job->input.bytes_in_buffer = 0;
  cinfo->src = &job->input;
  job->progress.progress_monitor = OnProgress;
  cinfo->progress = &job->progress;
  jpeg_read_header(cinfo, TRUE);
}

void PlanOutput(JpegJob* job) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  job->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  job->invertedCmyk = job->cmyk && cinfo->saw_Adobe_marker;
  cinfo->out_color_space = job->cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  cinfo->scale_num = 1;
  cinfo->scale_denom = job->denom;
  jpeg_calc_output_dimensions(cinfo);
}

void Start(JpegJob* job) {
  jpeg_start_decompress(&job->cinfo);
  if (job->dataEnded) {
    job->reason = "JPEG data ends early";
    ERREXIT(&job->cinfo, JERR_INPUT_EOF);
  }
}

void ReadRows(JpegJob* job) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  const JDIMENSION width = cinfo->output_width;
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION y = cinfo->output_scanline;
    JSAMPROW rows[1] = {job->samples};
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1 || job->dataEnded) {
      job->reason = job->dataEnded ? "JPEG data ends early" : "JPEG rows missing";
      ERREXIT(cinfo, JERR_INPUT_EOF);
    }
    if (!job->cmyk) {
      job->sink->Row(y, job->samples);
      continue;
    }
    const JSAMPLE* in = job->samples;
    std::uint8_t* out = job->rgba;
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 4) {
      unsigned c = in[0], m = in[1], yy = in[2], k = in[3];
      if (!job->invertedCmyk) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
      out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
      out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
      out[2] = static_cast<std::uint8_t>((yy * k + 127) / 255);
      out[3] = 255;
    }
    job->sink->Row(y, job->rgba);
  }
}

void Destroy(JpegJob* job) {
  if (job->created) jpeg_destroy_decompress(&job->cinfo);
  job->created = false;
}

bool SniffJpeg(std::span<const std::uint8_t> head) {
  return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// Whether the reduced reader (at 1/8 or 1/4) should take the file: a progressive one whose
// coefficients would cost libjpeg too much memory, in a layout the reader knows.
bool ForReducedReader(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8) return false;
  if (cinfo.num_components != 1 && cinfo.num_components != 3 && cinfo.num_components != 4) return false;
  int hMax = 1, vMax = 1;
  for (int i = 0; i < cinfo.num_components; ++i) {
    hMax = std::max(hMax, cinfo.comp_info[i].h_samp_factor);
    vMax = std::max(vMax, cinfo.comp_info[i].v_samp_factor);
  }
  const std::uint64_t mcusWide = (std::uint64_t{cinfo.image_width} + 8u * static_cast<unsigned>(hMax) - 1) / (8u * static_cast<unsigned>(hMax));
  const std::uint64_t mcusHigh = (std::uint64_t{cinfo.image_height} + 8u * static_cast<unsigned>(vMax) - 1) / (8u * static_cast<unsigned>(vMax));
  std::uint64_t coefficientBytes = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& c = cinfo.comp_info[i];
    if (c.h_samp_factor < 1 || c.v_samp_factor < 1 || hMax % c.h_samp_factor != 0 || vMax % c.v_samp_factor != 0)
      return false;
    coefficientBytes += mcusWide * static_cast<unsigned>(c.h_samp_factor) * mcusHigh *
                        static_cast<unsigned>(c.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
  }
  return coefficientBytes > kDcReaderAbove;
}

DecodeResult Run(JpegJob& job, const DecodeOptions& options, std::vector<JOCTET>& buffer,
                 std::vector<std::uint8_t>& samples, std::vector<std::uint8_t>& rgba) {
  buffer.resize(kInputBufferSize);
  job.buffer = buffer.data();
  if (!Guarded(&job, Create)) return DecodeFail("libjpeg could not start");
  if (!Guarded(&job, ReadHeader)) return DecodeFail(job.reason);

  const JDIMENSION width = job.cinfo.image_width;
  const JDIMENSION height = job.cinfo.image_height;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return DecodeFail("JPEG size out of range");
  }
  // The largest DCT reduction that keeps the long side at minLongSide.
  job.denom = 1;
  if (options.minLongSide > 0) {
    const std::uint32_t longSide = std::max(width, height);
    for (std::uint32_t d = 8; d > 1; d /= 2) {
      if ((longSide + d - 1) / d >= options.minLongSide) {
        job.denom = d;
        break;
      }
    }
  }
  if (job.denom >= 4 && ForReducedReader(job.cinfo)) {
    Destroy(&job);
    if (!job.source->Seek(0)) return DecodeFail("truncated JPEG data");
    DecodeResult reduced = DecodeJpegReduced(*job.source, *job.sink, job.denom);
    reduced.route.reducedScale = job.denom;
    return reduced;
  }
  if (!Guarded(&job, PlanOutput)) return DecodeFail(job.reason);
  const JDIMENSION outWidth = job.cinfo.output_width;
  const JDIMENSION outHeight = job.cinfo.output_height;
  if (job.cinfo.output_components != 4) return DecodeFail("JPEG colour layout not supported");

  samples.resize(std::size_t{outWidth} * 4);
  job.samples = samples.data();
  if (job.cmyk) {
    rgba.resize(std::size_t{outWidth} * 4);
    job.rgba = rgba.data();
  }
  if (!job.sink->Begin(width, height, outWidth, outHeight)) {
    return DecodeFail("picture refused by the sink");
  }
  if (!Guarded(&job, Start)) return DecodeFail(job.reason);
  if (!Guarded(&job, ReadRows)) return DecodeFail(job.reason);
  return DecodeOk();
}

DecodeResult DecodeJpeg(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  JpegJob job{};
  job.source = &source;
  job.sink = &sink;
  job.reason = "";
  job.cinfo.err = jpeg_std_error(&job.error);
  job.error.error_exit = OnError;
  job.error.emit_message = OnMessage;
  job.error.output_message = OnOutput;
  job.cinfo.client_data = &job;

  DecodeResult result = DecodeFail("out of memory");
  try {
    std::vector<JOCTET> buffer;
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> rgba;
    result = Run(job, options, buffer, samples, rgba);
  } catch (const std::bad_alloc&) {
  }
  // Reading stops after the last row: a missing end marker costs no picture.
  Destroy(&job);
  return result;
}

}  // namespace

Decoder JpegDecoder() { return {kTypeJpeg, "jpeg", SniffJpeg, DecodeJpeg}; }

}  // namespace quenmoor::imaging
