#include "platform/imaging/decoders/jpeg_decoder.h"

#include "platform/imaging/byte_source.h"
#include "platform/imaging/colour.h"
#include "platform/imaging/decoders/helper_thread.h"
#include "platform/imaging/decoders/jpeg_dc.h"
#include "platform/imaging/decoders/jpeg_entropy.h"
#include "platform/imaging/exif.h"
#include "platform/imaging/load_control.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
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
// Below this many pixels a second thread costs more than it saves.
constexpr std::uint64_t kSplitAbove = 4ull << 20;
// The header a helper copies (markers up to the scan, EXIF included) is never larger.
constexpr std::uint64_t kMaxSplitHeader = 1ull << 20;
// The helper keeps its rows until they are handed on: never more than this.
constexpr std::uint64_t kMaxSplitRows = 64ull << 20;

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
  JOCTET* buffer;       // kInputBufferSize bytes
  std::uint32_t denom;  // DCT scaling 1/denom
  bool cmyk;
  bool invertedCmyk;           // Adobe writes CMYK inverted
  bool dataEnded;              // a scan stopped at a marker before its end
  bool endSupplied;            // the file ended and an end marker was put in its place
  JSAMPLE* samples;            // one output row as the library writes it
  std::uint8_t* rgba;          // the same row as RGBA (CMYK only)
  JDIMENSION stopAt;           // ReadRows stops before this output row
  const LoadControl* control;  // asks the load to stop; may be null
  const HelperStop* helper;    // a helper's: its owner no longer wants its rows; may be null
};

JpegJob* JobOf(j_common_ptr cinfo) {
  return static_cast<JpegJob*>(cinfo->client_data);
}

void OnError(j_common_ptr cinfo) {
  JpegJob* job = JobOf(cinfo);
  if (*job->reason == '\0') {
    switch (cinfo->err->msg_code) {
      case JERR_NO_SOI:
        job->reason = "it is not a JPEG file";
        break;
      case JERR_EMPTY_IMAGE:
        job->reason = "the JPEG header claims an empty picture";
        break;
      case JERR_IMAGE_TOO_BIG:
        job->reason = "the JPEG picture is too large";
        break;
      default:
        job->reason = "the JPEG data is damaged";
    }
  }
  std::longjmp(job->jump, 1);
}

// Warnings are never printed. Most (stray bytes, bad markers) leave a decodable picture; a scan
// that ends early would be decoded from nothing, so it ends the load as a cut file does.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER) JobOf(cinfo)->dataEnded = true;
}
void OnOutput(j_common_ptr) {}

// libjpeg reports progress every row or MCU row, while it reads scans and while it writes rows:
// also where a progressive file's output pass, which reads nothing, hears a stop.
void OnProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  JpegJob* job = JobOf(cinfo);
  if (d->input_scan_number > kMaxScans) {
    job->reason = "the JPEG has too many scans";
    ERREXIT(cinfo, JERR_NOTIMPL);
  }
  if ((job->control != nullptr && job->control->Stopped()) ||
      (job->helper != nullptr && job->helper->Stopped())) {
    job->reason = "the load was stopped";
    ERREXIT(cinfo, JERR_NOTIMPL);
  }
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  JpegJob* job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
  const std::size_t n = job->source->Read(job->buffer, kInputBufferSize);
  if (n == 0) {
    // A file that lacks only its end marker gets one, once. Where data is missing, a scan then
    // stops at that marker before its end (dataEnded) and the load fails: no grey filler.
    static const JOCTET kEnd[] = {0xFF, JPEG_EOI};
    if (!job->endSupplied) {
      job->endSupplied = true;
      cinfo->src->next_input_byte = kEnd;
      cinfo->src->bytes_in_buffer = sizeof kEnd;
      return TRUE;
    }
    job->reason = "the JPEG data ends early";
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
    job->reason = "the JPEG data ends early";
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
  // The EXIF block (APP1) carries the orientation, APP2 the colour profile; one segment is at
  // most 64 KiB.
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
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

// Whether a progressive file's scans brought every coefficient to full precision: one cut between
// two scans would otherwise show as a blurred picture.
bool AllCoefficientsComplete(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode || cinfo.coef_bits == nullptr) return true;
  for (int c = 0; c < cinfo.num_components; ++c) {
    for (int k = 0; k < DCTSIZE2; ++k) {
      if (cinfo.coef_bits[c][k] != 0) return false;
    }
  }
  return true;
}

void Start(JpegJob* job) {
  jpeg_start_decompress(&job->cinfo);
  if (job->dataEnded || (job->endSupplied && !AllCoefficientsComplete(job->cinfo))) {
    job->reason = "the JPEG data ends early";
    ERREXIT(&job->cinfo, JERR_INPUT_EOF);
  }
}

void ReadRows(JpegJob* job) {
  jpeg_decompress_struct* cinfo = &job->cinfo;
  const JDIMENSION width = cinfo->output_width;
  const JDIMENSION stop = std::min(job->stopAt, cinfo->output_height);
  while (cinfo->output_scanline < stop) {
    const JDIMENSION y = cinfo->output_scanline;
    JSAMPROW rows[1] = {job->samples};
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1 || job->dataEnded) {
      job->reason = job->dataEnded ? "the JPEG data ends early" : "the JPEG data is incomplete";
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

// The MCU grid of an interleaved scan: the largest sampling factors and the MCUs across and down.
struct McuGrid {
  int hMax = 1;
  int vMax = 1;
  std::uint64_t wide = 0;
  std::uint64_t high = 0;
};

McuGrid GridOf(const jpeg_decompress_struct& cinfo) {
  McuGrid g;
  for (int i = 0; i < cinfo.num_components; ++i) {
    g.hMax = std::max(g.hMax, cinfo.comp_info[i].h_samp_factor);
    g.vMax = std::max(g.vMax, cinfo.comp_info[i].v_samp_factor);
  }
  const std::uint64_t mcuWidth = 8u * static_cast<unsigned>(g.hMax);
  const std::uint64_t mcuHeight = 8u * static_cast<unsigned>(g.vMax);
  g.wide = (std::uint64_t{cinfo.image_width} + mcuWidth - 1) / mcuWidth;
  g.high = (std::uint64_t{cinfo.image_height} + mcuHeight - 1) / mcuHeight;
  return g;
}

// Whether the reduced reader (at 1/8 or 1/4) should take the file: a progressive one whose
// coefficients would cost libjpeg too much memory, in a layout the reader knows.
bool ForReducedReader(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8) return false;
  if (cinfo.num_components != 1 && cinfo.num_components != 3 && cinfo.num_components != 4)
    return false;
  const McuGrid grid = GridOf(cinfo);
  const int hMax = grid.hMax, vMax = grid.vMax;
  const std::uint64_t mcusWide = grid.wide, mcusHigh = grid.high;
  std::uint64_t coefficientBytes = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& c = cinfo.comp_info[i];
    if (c.h_samp_factor < 1 || c.v_samp_factor < 1 || hMax % c.h_samp_factor != 0 ||
        vMax % c.v_samp_factor != 0)
      return false;
    coefficientBytes += mcusWide * static_cast<unsigned>(c.h_samp_factor) * mcusHigh *
                        static_cast<unsigned>(c.v_samp_factor) * DCTSIZE2 * sizeof(JCOEF);
  }
  return coefficientBytes > kDcReaderAbove;
}

// Whether a sequential file goes to the reduced reader at 1/8: it reads only what that scale
// draws, where libjpeg decodes and transforms every block. Small files stay with libjpeg, and
// so do files with restart markers, which libjpeg decodes in two parts at once.
bool ForSequentialReader(const jpeg_decompress_struct& cinfo) {
  if (cinfo.progressive_mode || cinfo.arith_code || cinfo.data_precision != 8) return false;
  if (cinfo.restart_interval != 0) return false;
  return std::uint64_t{cinfo.image_width} * cinfo.image_height > kSplitAbove;
}

void InitJob(JpegJob& job, ByteSource* source, RowSink* sink, const LoadControl* control) {
  job.source = source;
  job.control = control;
  job.sink = sink;
  job.reason = "";
  job.stopAt = ~JDIMENSION{0};
  job.cinfo.err = jpeg_std_error(&job.error);
  job.error.error_exit = OnError;
  job.error.emit_message = OnMessage;
  job.error.output_message = OnOutput;
  job.cinfo.client_data = &job;
}

// A baseline file with restart markers is decoded in two parts at once: the rows above an
// interval boundary by the calling thread, the rows below by a helper, from a copy of the header
// (with the height cut) followed by the data after that boundary's restart marker. The entropy
// decoder starts afresh at a restart marker, and at a scale where no component is stretched
// vertically each output row comes from its own MCU row alone, so the helper's rows are the same
// bytes one pass gives. Whatever surprises the helper (a marker out of sequence, a failed read,
// a decode error) makes it give up, and the calling thread then reads those rows itself.
struct SplitPlan {
  std::uint32_t markers = 0;      // restart markers above the helper's part (a multiple of 8)
  JDIMENSION outRow = 0;          // the helper's first output row
  std::uint32_t sliceHeight = 0;  // the height of the helper's part, in pixels
};

bool PlanSplit(const jpeg_decompress_struct& cinfo, SplitPlan& plan) {
  if (cinfo.progressive_mode || cinfo.arith_code || cinfo.restart_interval == 0) return false;
  if (cinfo.comps_in_scan != cinfo.num_components) return false;  // one scan holds the picture
  if (std::uint64_t{cinfo.image_width} * cinfo.image_height < kSplitAbove) return false;
  if (!HelpersWorthwhile()) return false;
  const McuGrid grid = GridOf(cinfo);
  const int hMax = grid.hMax, vMax = grid.vMax;
  if (cinfo.num_components == 1 && (hMax != 1 || vMax != 1)) return false;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& c = cinfo.comp_info[i];
    if (c.DCT_scaled_size * c.v_samp_factor != cinfo.min_DCT_scaled_size * vMax) return false;
  }
  const std::uint64_t mcusWide = grid.wide, mcusHigh = grid.high;
  const std::uint64_t step =
      std::uint64_t{cinfo.restart_interval} * 8;  // restart numbers repeat every 8
  // The boundary nearest the middle where both an interval and an MCU row start.
  std::uint64_t best = 0, bestRow = 0;
  for (std::uint64_t mcu = step; mcu < mcusWide * mcusHigh; mcu += step) {
    if (mcu % mcusWide != 0) continue;
    const std::uint64_t row = mcu / mcusWide;
    const auto off = [&](std::uint64_t r) {
      return r > mcusHigh / 2 ? r - mcusHigh / 2 : mcusHigh / 2 - r;
    };
    if (best == 0 || off(row) < off(bestRow)) best = mcu, bestRow = row;
    if (row > mcusHigh / 2) break;
  }
  if (best == 0) return false;
  plan.markers = static_cast<std::uint32_t>(best / cinfo.restart_interval);
  plan.outRow = static_cast<JDIMENSION>(bestRow * static_cast<unsigned>(vMax) *
                                        static_cast<unsigned>(cinfo.min_DCT_scaled_size));
  plan.sliceHeight =
      static_cast<std::uint32_t>(cinfo.image_height - bestRow * 8u * static_cast<unsigned>(vMax));
  return plan.outRow < cinfo.output_height &&
         std::uint64_t{cinfo.output_height - plan.outRow} * cinfo.output_width * 4 <= kMaxSplitRows;
}

// The copied header followed by the file from `tailAt` on, as one source.
class SpliceSource final : public ByteSource {
 public:
  SpliceSource(const std::vector<std::uint8_t>& head, ByteSource& file, std::uint64_t tailAt)
      : head_(head), file_(file), tailAt_(tailAt) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    if (position_ < head_.size()) {
      done = std::min<std::size_t>(count, head_.size() - static_cast<std::size_t>(position_));
      std::memcpy(out, head_.data() + position_, done);
      position_ += done;
      if (done == count || !file_.Seek(tailAt_)) return done;
    }
    const std::size_t n = file_.Read(out + done, count - done);
    position_ += n;
    return done + n;
  }
  bool Seek(std::uint64_t offset) override {
    if (offset > Size()) return false;
    if (offset >= head_.size() && !file_.Seek(tailAt_ + (offset - head_.size()))) return false;
    position_ = offset;
    return true;
  }
  std::uint64_t Tell() const override { return position_; }
  std::uint64_t Size() const override { return head_.size() + (file_.Size() - tailAt_); }

 private:
  const std::vector<std::uint8_t>& head_;
  ByteSource& file_;
  std::uint64_t tailAt_;
  std::uint64_t position_ = 0;
};

// Keeps the helper's rows until the calling thread hands them on.
class RowStore final : public RowSink {
 public:
  bool Begin(std::uint32_t, std::uint32_t, std::uint32_t rowWidth,
             std::uint32_t rowCount) override {
    if (rowWidth != width || rowCount != count) return false;
    rows.resize(std::size_t{rowWidth} * rowCount * 4);
    return true;
  }
  void Row(std::uint32_t y, const std::uint8_t* rgba) override {
    if (y < count) std::memcpy(&rows[std::size_t{y} * width * 4], rgba, std::size_t{width} * 4);
  }
  std::uint32_t width = 0, count = 0;
  std::vector<std::uint8_t> rows;
};

// Sets the height in the copied frame header; false when the header is not as expected.
bool CutHeight(std::vector<std::uint8_t>& head, std::uint32_t height) {
  std::size_t at = 2;  // after SOI
  while (at + 4 <= head.size()) {
    if (head[at] != 0xFF) return false;
    if (head[at + 1] == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const std::uint8_t code = head[at + 1];
    const std::size_t length = std::size_t{head[at + 2]} << 8 | head[at + 3];
    if (code == 0xC0 || code == 0xC1) {
      if (length < 8 || at + 9 > head.size()) return false;
      head[at + 5] = static_cast<std::uint8_t>(height >> 8);
      head[at + 6] = static_cast<std::uint8_t>(height);
      return true;
    }
    if (code == 0xDA || length < 2) return false;
    at += 2 + length;
  }
  return false;
}

struct Helper {
  // In.
  int descriptor = -1;
  const char* path = nullptr;
  std::span<const std::uint8_t> memory;
  std::uint64_t size = 0;
  std::uint64_t scanAt = 0;  // where the first scan's data starts
  SplitPlan plan;
  std::uint32_t denom = 1;
  // Out.
  bool ok = false;
  RowStore store;
};

void DecodePart(JpegJob& job, Helper& h) {
  if (!Guarded(&job, Create) || !Guarded(&job, ReadHeader)) return;
  job.denom = h.denom;
  if (!Guarded(&job, PlanOutput) || job.cinfo.output_components != 4) return;
  std::vector<std::uint8_t> samples(std::size_t{job.cinfo.output_width} * 4);
  std::vector<std::uint8_t> rgba(job.cmyk ? samples.size() : 0);
  job.samples = samples.data();
  job.rgba = rgba.data();
  if (!h.store.Begin(0, 0, job.cinfo.output_width, job.cinfo.output_height)) return;
  if (!Guarded(&job, Start) || !Guarded(&job, ReadRows)) return;
  h.ok = !job.dataEnded;
}

void RunHelper(Helper& h, const HelperStop& stop) {
  try {
    const ReopenedSource reopened(h.descriptor, h.path, h.memory, h.size, stop.LoadFlag());
    ByteSource* source = reopened.Get();
    if (source == nullptr) return;
    std::vector<std::uint8_t> head(static_cast<std::size_t>(h.scanAt));
    if (!source->Seek(0) || !ReadExact(*source, head.data(), head.size())) return;
    if (!CutHeight(head, h.plan.sliceHeight)) return;
    const std::uint64_t tailAt = jpeg::AfterRestartMarkers(*source, h.scanAt, h.plan.markers, stop);
    if (tailAt == 0) return;
    SpliceSource spliced(head, *source, tailAt);
    std::vector<JOCTET> buffer(kInputBufferSize);
    JpegJob job{};
    InitJob(job, &spliced, &h.store, stop.Load());
    job.helper = &stop;
    job.buffer = buffer.data();
    DecodePart(job, h);
    Destroy(&job);
  } catch (const std::bad_alloc&) {
    h.ok = false;
  }
}

// Tells whether a decoder began the picture.
struct WatchedSink final : RowSink {
  explicit WatchedSink(RowSink& sink) : inner(sink) {}
  bool Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t rowWidth,
             std::uint32_t rowCount) override {
    begun = true;
    return inner.Begin(fullWidth, fullHeight, rowWidth, rowCount);
  }
  void Row(std::uint32_t y, const std::uint8_t* rgba) override { inner.Row(y, rgba); }
  void SetOrientation(std::uint8_t exifOrientation) override {
    inner.SetOrientation(exifOrientation);
  }
  void SetColour(const ColourInfo& colour, std::uint8_t bitDepth) override {
    inner.SetColour(colour, bitDepth);
  }
  void SetResolution(double xDpi, double yDpi) override { inner.SetResolution(xDpi, yDpi); }
  RowSink& inner;
  bool begun = false;
};

// The ICC profile of the APP2 "ICC_PROFILE" segments, put back together in the order of their
// numbers; empty when there is none, or when a segment is missing, repeated or out of range.
std::vector<std::uint8_t> IccProfileOf(const jpeg_decompress_struct& cinfo) {
  static constexpr std::uint8_t kIcc[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  constexpr std::size_t kHead = sizeof kIcc + 2;  // the name, the segment's number, the count
  std::vector<jpeg_saved_marker_ptr> parts;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 2 || m->data_length < kHead ||
        std::memcmp(m->data, kIcc, sizeof kIcc) != 0) {
      continue;
    }
    const unsigned number = m->data[sizeof kIcc], count = m->data[sizeof kIcc + 1];
    if (count == 0 || number == 0 || number > count) return {};
    if (parts.empty()) parts.assign(count, nullptr);
    if (parts.size() != count || parts[number - 1] != nullptr) return {};
    parts[number - 1] = m;
  }
  std::size_t total = 0;
  for (jpeg_saved_marker_ptr m : parts) {
    if (m == nullptr) return {};
    total += m->data_length - kHead;
  }
  if (total > kMaxProfileBytes) return {};
  std::vector<std::uint8_t> profile;
  profile.reserve(total);
  for (jpeg_saved_marker_ptr m : parts)
    profile.insert(profile.end(), m->data + kHead, m->data + m->data_length);
  return profile;
}

// What the header states about the colour: its profile, else Adobe RGB as a camera's EXIF states
// it; CMYK files are turned to RGB here without a profile.
void TellColour(const jpeg_decompress_struct& cinfo, RowSink& sink) {
  ColourInfo colour;
  colour.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  colour.icc = IccProfileOf(cinfo);
  if (colour.icc.empty() && !colour.cmyk) {
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
      if (m->marker == JPEG_APP0 + 1 && m->data_length >= sizeof kExif &&
          std::memcmp(m->data, kExif, sizeof kExif) == 0 &&
          ExifAdobeRgb({m->data, m->data_length})) {
        colour.icc = AdobeRgbProfile();
        break;
      }
    }
  }
  sink.SetColour(colour, static_cast<std::uint8_t>(cinfo.data_precision));
}

// `retry` is set when the reduced reader gave up on a sequential file before any row: libjpeg
// then reads it from the start.
DecodeResult Run(JpegJob& job, const DecodeOptions& options, std::vector<JOCTET>& buffer,
                 std::vector<std::uint8_t>& samples, std::vector<std::uint8_t>& rgba,
                 bool ownReader, bool& retry) {
  buffer.resize(kInputBufferSize);
  job.buffer = buffer.data();
  if (!Guarded(&job, Create)) return DecodeFail("the JPEG reader could not start");
  if (!Guarded(&job, ReadHeader)) return DecodeFail(job.reason);
  const std::uint64_t scanAt = job.source->Tell() - job.input.bytes_in_buffer;  // the data's start

  const JDIMENSION width = job.cinfo.image_width;
  const JDIMENSION height = job.cinfo.image_height;
  if (std::string refused = RefusedSize("JPEG", width, height); !refused.empty()) {
    return DecodeFail(std::move(refused));
  }
  std::optional<Resolution> dpi;
  for (jpeg_saved_marker_ptr m = job.cinfo.marker_list; m != nullptr; m = m->next) {
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    if (m->marker != JPEG_APP0 + 1 || m->data_length < sizeof kExif ||
        std::memcmp(m->data, kExif, sizeof kExif) != 0) {
      continue;
    }
    job.sink->SetOrientation(ExifOrientation({m->data, m->data_length}));
    dpi = ExifResolution({m->data, m->data_length});
    break;
  }
  // The print resolution: EXIF's, else the JFIF density in dots per inch (1) or per cm (2).
  const jpeg_decompress_struct& c = job.cinfo;
  if (!dpi && c.saw_JFIF_marker && (c.density_unit == 1 || c.density_unit == 2) &&
      c.X_density > 0 && c.Y_density > 0) {
    const double perInch = c.density_unit == 2 ? 2.54 : 1.0;
    dpi = Resolution{c.X_density * perInch, c.Y_density * perInch};
  }
  if (dpi) job.sink->SetResolution(dpi->xDpi, dpi->yDpi);
  TellColour(job.cinfo, *job.sink);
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
    if (!job.source->Seek(0)) return DecodeFail("the JPEG data ends early");
    DecodeResult reduced = DecodeJpegReduced(*job.source, *job.sink, job.denom);
    reduced.route.reducedScale = job.denom;
    return reduced;
  }
  if (ownReader && job.denom == 8 && ForSequentialReader(job.cinfo)) {
    Destroy(&job);
    if (!job.source->Seek(0)) return DecodeFail("the JPEG data ends early");
    // A failure before the first row (a layout the reader does not take) leaves the file to
    // libjpeg; one after it (the data ends) is libjpeg's verdict too.
    WatchedSink watched(*job.sink);
    DecodeResult reduced = DecodeJpegSequentialDc(*job.source, watched, job.control);
    reduced.route.reducedScale = 8;
    retry = !reduced.ok && !watched.begun && (job.control == nullptr || !job.control->Stopped());
    return reduced;
  }
  if (!Guarded(&job, PlanOutput)) return DecodeFail(job.reason);
  const JDIMENSION outWidth = job.cinfo.output_width;
  const JDIMENSION outHeight = job.cinfo.output_height;
  if (job.cinfo.output_components != 4)
    return DecodeFail("the JPEG's colour layout is not supported");

  samples.resize(std::size_t{outWidth} * 4);
  job.samples = samples.data();
  if (job.cmyk) {
    rgba.resize(std::size_t{outWidth} * 4);
    job.rgba = rgba.data();
  }
  if (!job.sink->Begin(width, height, outWidth, outHeight)) {
    return DecodeFail("the picture could not be stored");
  }
  if (!Guarded(&job, Start)) return DecodeFail(job.reason);

  Helper helper;
  HelperThread thread;  // after helper: stopped and joined before helper goes
  if ((job.source->Descriptor() >= 0 || job.source->Path() != nullptr ||
       !job.source->Memory().empty()) &&
      scanAt <= kMaxSplitHeader && PlanSplit(job.cinfo, helper.plan)) {
    helper.descriptor = job.source->Descriptor();
    helper.path = job.source->Path();
    helper.memory = job.source->Memory();
    helper.size = job.source->Size();
    helper.scanAt = scanAt;
    helper.denom = job.denom;
    helper.store.width = outWidth;
    helper.store.count = outHeight - helper.plan.outRow;
    if (thread.Start(job.control, [&helper](const HelperStop& stop) { RunHelper(helper, stop); }))
      job.stopAt = helper.plan.outRow;
  }
  const bool read = Guarded(&job, ReadRows);
  if (!read) return DecodeFail(job.reason);  // the helper's rows are not wanted: it stops
  thread.Join();
  if (job.stopAt < outHeight) {
    if (helper.ok) {
      for (JDIMENSION y = job.stopAt; y < outHeight; ++y)
        job.sink->Row(y, &helper.store.rows[std::size_t{y - job.stopAt} * outWidth * 4]);
      DecodeResult split = DecodeOk();
      split.route.splitInTwo = true;
      return split;
    }
    job.stopAt = outHeight;  // the helper gave up: the rest as one pass reads it
    if (!Guarded(&job, ReadRows)) return DecodeFail(job.reason);
  }
  return DecodeOk();
}

DecodeResult DecodeJpeg(ByteSource& source, RowSink& sink, const DecodeOptions& options) {
  JpegJob job{};
  InitJob(job, &source, &sink, options.control);

  bool retry = false;
  const auto attempt = [&](bool ownReader) {
    return GuardAllocation([&] {
      std::vector<JOCTET> buffer;
      std::vector<std::uint8_t> samples;
      std::vector<std::uint8_t> rgba;
      return Run(job, options, buffer, samples, rgba, ownReader, retry);
    });
  };
  DecodeResult result = attempt(true);
  // Reading stops after the last row: a missing end marker costs no picture.
  Destroy(&job);
  if (retry && source.Seek(0)) {
    job = JpegJob{};
    InitJob(job, &source, &sink, options.control);
    result = attempt(false);
    Destroy(&job);
  }
  return result;
}

}  // namespace

Decoder JpegDecoder() {
  return {kTypeJpeg, "jpeg", jpeg::SniffJpeg, DecodeJpeg};
}

}  // namespace quenmoor::imaging
