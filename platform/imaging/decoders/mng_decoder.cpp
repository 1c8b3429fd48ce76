#include "platform/imaging/decoders/mng_decoder.h"

// libmng.h pulls in jpeglib.h, which needs FILE declared first.
#include <libmng.h>
#include <zlib.h>
#include <cstdio>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/imaging/decoders/signatures.h"

namespace quenmoor::imaging {
namespace {

// What libmng allocates (image objects, row buffers) stays under this; the canvas under half.
constexpr std::uint64_t kMaxMemory = 512ull << 20;
// libmng runs loops and zero-delay frames without asking the application; a file that keeps
// drawing far more rows than its first frame could need is stopped.
constexpr std::uint64_t kCanvasRowPasses = 64;

// Reads the stream for libmng, checking and rewriting chunks on the way:
// - libmng computes image buffer sizes in 32 bits, so an image header (IHDR, JHDR, BASI, DHDR)
//   or a magnification (MAGN) that claims a huge image makes it allocate a few bytes and write
//   far past them. Such claims are refused before libmng sees them.
// - Only the first frame is wanted, and libmng runs LOOP iterations (up to 2^31, nested) and TERM
//   repeats without a single callback, so a tiny file could keep it busy for ever. With every
//   LOOP cut to one iteration and TERM set to stop, the work follows the file's length.
class ChunkFilter {
 public:
  explicit ChunkFilter(ByteSource& source) : source_(source) {}

  std::size_t Read(std::uint8_t* buffer, std::size_t count) {
    std::size_t produced = 0;
    while (produced < count) {
      if (pendingAt_ < pending_.size()) {
        std::size_t n = std::min(count - produced, pending_.size() - pendingAt_);
        std::memcpy(buffer + produced, pending_.data() + pendingAt_, n);
        pendingAt_ += n;
        produced += n;
        continue;
      }
      if (chunkLeft_ > 0) {
        std::size_t n = source_.Read(
            buffer + produced,
            static_cast<std::size_t>(std::min<std::uint64_t>(count - produced, chunkLeft_)));
        if (n == 0) break;
        chunkLeft_ -= n;
        produced += n;
        continue;
      }
      if (refused_ != nullptr || !NextChunk()) break;
    }
    return produced;
  }

  // Why the stream was cut, or null.
  const char* Refused() const { return refused_; }

 private:
  // Largest image libmng may hold, at 8 bytes a pixel (16-bit RGBA): far below 2^32.
  static constexpr std::uint64_t kMaxImageBytes = 256ull << 20;

  static std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  }
  static std::uint32_t Be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
  static void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  }

  // An image of this size, magnified as far as any MAGN so far asks, must stay small.
  bool Fits(std::uint64_t width, std::uint64_t height) const {
    const std::uint64_t w = width * magnifyX_;
    const std::uint64_t h = height * magnifyY_;
    return w <= kMaxSide && h <= kMaxSide && w * h * 8 <= kMaxImageBytes;
  }

  bool CheckImage(std::uint32_t width, std::uint32_t height) {
    widest_ = std::max(widest_, width);
    tallest_ = std::max(tallest_, height);
    if (Fits(width, height)) return true;
    refused_ = "the MNG picture is too large";
    return false;
  }

  bool CheckMagnify(const std::uint8_t* data, std::uint32_t length) {
    if (length < 7) return true;
    std::uint32_t x = Be16(data + 5);
    std::uint32_t y = length >= 9 ? Be16(data + 7) : x;
    // The edge factors (left, right, top, bottom) default to the main ones.
    for (std::uint32_t at : {9u, 11u}) {
      if (length >= at + 2) x = std::max(x, Be16(data + at));
    }
    for (std::uint32_t at : {13u, 15u}) {
      if (length >= at + 2) y = std::max(y, Be16(data + at));
    }
    magnifyX_ = std::max<std::uint64_t>(magnifyX_, x);
    magnifyY_ = std::max<std::uint64_t>(magnifyY_, y);
    if (Fits(widest_, tallest_)) return true;
    refused_ = "the MNG picture is too large when magnified";
    return false;
  }

  // Queues the next chunk's header, or the whole chunk when it is checked or rewritten.
  bool NextChunk() {
    pending_.assign(8, 0);
    pendingAt_ = 0;
    std::size_t got = source_.Read(pending_.data(), 8);
    pending_.resize(got);
    if (got == 0) return false;
    if (!signatureDone_) {
      signatureDone_ = true;
      return true;
    }
    if (got < 8) return true;
    const std::uint32_t length = Be32(pending_.data());
    const auto is = [&](const char* type) { return std::memcmp(&pending_[4], type, 4) == 0; };
    const bool loop = is("LOOP");
    const bool term = is("TERM");
    const bool image = is("IHDR") || is("JHDR") || is("BASI");
    const bool delta = is("DHDR");
    const bool magnify = is("MAGN");
    if (!(loop || term || image || delta || magnify)) {
      chunkLeft_ = std::uint64_t{length} + 4;
      return true;
    }
    if (length > 64) {
      if (loop || term) {
        chunkLeft_ = std::uint64_t{length} + 4;
        return true;
      }
      refused_ = "the MNG picture header is damaged";
      pending_.clear();
      return false;
    }
    pending_.resize(8 + length + 4);
    got = source_.Read(&pending_[8], length + 4);
    pending_.resize(8 + got);
    if (got != length + 4) return true;  // cut short: libmng reports it
    std::uint8_t* data = &pending_[8];
    bool fine = true;
    if (image && length >= 8) fine = CheckImage(Be32(data), Be32(data + 4));
    if (delta && length >= 12) fine = CheckImage(Be32(data + 4), Be32(data + 8));
    if (magnify) fine = CheckMagnify(data, length);
    if (!fine) {
      pending_.clear();
      return false;
    }
    if (!(loop && length >= 5) && !(term && length >= 1)) return true;
    const std::uint32_t stored = Be32(data + length);
    if ((crc32(0, &pending_[4], length + 4) & 0xFFFFFFFFu) != stored)
      return true;  // corrupt stays so
    if (loop) {
      Put32(data + 1, std::min<std::uint32_t>(Be32(data + 1), 1));
    } else {
      data[0] = 0;  // show the last frame and stop
    }
    Put32(data + length, static_cast<std::uint32_t>(crc32(0, &pending_[4], length + 4)));
    return true;
  }

  ByteSource& source_;
  std::vector<std::uint8_t> pending_;
  std::size_t pendingAt_ = 0;
  std::uint64_t chunkLeft_ = 0;
  bool signatureDone_ = false;
  const char* refused_ = nullptr;
  std::uint32_t widest_ = 0;
  std::uint32_t tallest_ = 0;
  std::uint64_t magnifyX_ = 1;
  std::uint64_t magnifyY_ = 1;
};

struct Block;

struct Context {
  ChunkFilter* filter = nullptr;
  RowSink* sink = nullptr;
  std::uint64_t allocated = 0;
  bool overBudget = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> canvas;
  std::uint64_t rowsAsked = 0;
  std::uint64_t rowBudget = 0;
  bool drawn = false;
  bool timerAsked = false;
  std::uint32_t ticks = 0;
  const char* failure = nullptr;
  char error[160] = {};
  Block* blocks = nullptr;  // every live allocation of libmng
};

// libmng's allocation hooks (mng_memalloc, mng_memfree) take only a length and a pointer, no
// user data: the decode's context reaches them through this. One decode runs at a time per thread.
thread_local Context* tContext = nullptr;

// Every block carries a header that links it into the decode's list, so that blocks libmng
// loses on some broken files (a JNG with a bad IEND checksum leaks a row-processing object) are
// freed when the decode ends.
struct Block {
  Block* previous;
  Block* next;
  std::size_t length;
};
constexpr std::size_t kHeader = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                                alignof(std::max_align_t) * alignof(std::max_align_t);

mng_ptr MNG_DECL Allocate(mng_size_t length) {
  Context* context = tContext;
  if (context == nullptr || length > kMaxMemory || context->allocated + length > kMaxMemory) {
    if (context != nullptr) context->overBudget = true;
    return nullptr;
  }
  // libmng expects zeroed memory.
  auto* block = static_cast<Block*>(std::calloc(1, length + kHeader));
  if (block == nullptr) return nullptr;
  block->length = length;
  block->next = context->blocks;
  if (context->blocks != nullptr) context->blocks->previous = block;
  context->blocks = block;
  context->allocated += length;
  return reinterpret_cast<std::uint8_t*>(block) + kHeader;
}

void Unlink(Context& context, Block* block) {
  if (block->previous != nullptr)
    block->previous->next = block->next;
  else
    context.blocks = block->next;
  if (block->next != nullptr) block->next->previous = block->previous;
  context.allocated -= std::min<std::uint64_t>(block->length, context.allocated);
}

void MNG_DECL Free(mng_ptr pointer, mng_size_t) {
  if (pointer == nullptr) return;
  auto* block = reinterpret_cast<Block*>(static_cast<std::uint8_t*>(pointer) - kHeader);
  if (tContext != nullptr) Unlink(*tContext, block);
  std::free(block);
}

void FreeLeftovers(Context& context) {
  while (context.blocks != nullptr) {
    Block* block = context.blocks;
    Unlink(context, block);
    std::free(block);
  }
}

Context& Of(mng_handle handle) {
  return *static_cast<Context*>(mng_get_userdata(handle));
}

mng_bool MNG_DECL OpenStream(mng_handle) {
  return MNG_TRUE;
}
mng_bool MNG_DECL CloseStream(mng_handle) {
  return MNG_TRUE;
}

mng_bool MNG_DECL ReadData(mng_handle handle, mng_ptr buffer, mng_uint32 length, mng_uint32p read) {
  *read =
      static_cast<mng_uint32>(Of(handle).filter->Read(static_cast<std::uint8_t*>(buffer), length));
  return MNG_TRUE;
}

mng_bool MNG_DECL OnError(mng_handle handle, mng_int32 code, mng_int8, mng_chunkid, mng_uint32,
                          mng_int32, mng_int32, mng_pchar text) {
  Context& context = Of(handle);
  if (context.error[0] == '\0')
    std::snprintf(context.error, sizeof context.error, "%s (%d)", text != nullptr ? text : "error",
                  static_cast<int>(code));
  return MNG_FALSE;
}

mng_bool MNG_DECL ProcessHeader(mng_handle handle, mng_uint32 width, mng_uint32 height) {
  Context& context = Of(handle);
  if (!context.canvas.empty()) return MNG_TRUE;  // a second header in one stream: keep the first
  if (width == 0 || height == 0) {
    context.failure = "the MNG claims an empty picture";
    return MNG_FALSE;
  }
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (!SizeAcceptable(width, height) || pixels * 4 > kMaxMemory / 2) {
    context.failure = "the MNG picture is too large";
    return MNG_FALSE;
  }
  if (mng_set_canvasstyle(handle, MNG_CANVAS_RGBA8) != MNG_NOERROR) {
    context.failure = "the MNG's canvas is too large";
    return MNG_FALSE;
  }
  // The header is all that was read: the picture is announced before anything is drawn.
  if (!context.sink->Begin(width, height, width, height)) {
    context.failure = "the picture could not be stored";
    return MNG_FALSE;
  }
  context.width = width;
  context.height = height;
  context.canvas.assign(static_cast<std::size_t>(pixels) * 4, 0);  // transparent until drawn
  context.rowBudget = std::uint64_t{height} * kCanvasRowPasses;
  return MNG_TRUE;
}

mng_ptr MNG_DECL CanvasLine(mng_handle handle, mng_uint32 line) {
  Context& context = Of(handle);
  if (line >= context.height || ++context.rowsAsked > context.rowBudget) {
    if (context.failure == nullptr) context.failure = "the MNG's animation does not end";
    return nullptr;
  }
  context.drawn = true;
  return context.canvas.data() + std::size_t{line} * context.width * 4;
}

mng_bool MNG_DECL Refresh(mng_handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32) {
  return MNG_TRUE;
}

// Time only moves when libmng asks for it, so every delay looks already over except the first
// wait, which is where the first frame ends.
mng_uint32 MNG_DECL TickCount(mng_handle handle) {
  return Of(handle).ticks += 1;
}

mng_bool MNG_DECL SetTimer(mng_handle handle, mng_uint32) {
  Of(handle).timerAsked = true;
  return MNG_TRUE;
}

struct HandleGuard {
  Context& context;
  mng_handle handle = nullptr;
  ~HandleGuard() {
    if (handle != nullptr) mng_cleanup(&handle);
    FreeLeftovers(context);
  }
};

struct ContextScope {
  Context* previous;
  explicit ContextScope(Context* context) : previous(tContext) { tContext = context; }
  ~ContextScope() { tContext = previous; }
};

DecodeResult Fail(const Context& context, const char* fallback) {
  if (context.filter->Refused() != nullptr) return DecodeFail(context.filter->Refused());
  if (context.overBudget) return DecodeFail("the MNG needs too much memory");
  if (context.failure != nullptr) return DecodeFail(context.failure);
  if (context.error[0] == '\0') return DecodeFail(fallback);
  return DecodeFail(std::string(fallback) + ": " + context.error);
}

DecodeResult Decode(ByteSource& source, RowSink& sink, const DecodeOptions&) {
  std::uint8_t head[8] = {};
  if (!source.Seek(0)) return DecodeFail("the MNG file cannot be read");
  std::size_t got = source.Read(head, sizeof head);
  if (!SniffMng(std::span<const std::uint8_t>(head, got)))
    return DecodeFail("it is not an MNG or JNG file");
  if (!source.Seek(0)) return DecodeFail("the MNG file cannot be read");

  ChunkFilter filter(source);
  Context context;
  context.filter = &filter;
  context.sink = &sink;
  // The guard is declared after the scope so libmng frees its memory while the scope still
  // counts it.
  ContextScope scope(&context);
  HandleGuard guard{context};
  guard.handle = mng_initialize(&context, Allocate, Free, MNG_NULL);
  if (guard.handle == nullptr) return DecodeFail("there is not enough memory");
  mng_handle handle = guard.handle;
  if (mng_setcb_openstream(handle, OpenStream) != MNG_NOERROR ||
      mng_setcb_closestream(handle, CloseStream) != MNG_NOERROR ||
      mng_setcb_readdata(handle, ReadData) != MNG_NOERROR ||
      mng_setcb_errorproc(handle, OnError) != MNG_NOERROR ||
      mng_setcb_processheader(handle, ProcessHeader) != MNG_NOERROR ||
      mng_setcb_getcanvasline(handle, CanvasLine) != MNG_NOERROR ||
      mng_setcb_refresh(handle, Refresh) != MNG_NOERROR ||
      mng_setcb_gettickcount(handle, TickCount) != MNG_NOERROR ||
      mng_setcb_settimer(handle, SetTimer) != MNG_NOERROR)
    return DecodeFail("the MNG reader could not start");

  mng_retcode code = mng_readdisplay(handle);
  // A timer wait means the first frame is complete; the rest of the animation is not needed.
  if (code != MNG_NOERROR && !(code == MNG_NEEDTIMERWAIT && context.timerAsked))
    return Fail(context, "the MNG data is damaged");
  if (context.canvas.empty() || !context.drawn) return Fail(context, "the MNG holds no picture");
  for (std::uint32_t y = 0; y < context.height; ++y)
    sink.Row(y, context.canvas.data() + std::size_t{y} * context.width * 4);
  return DecodeOk();
}

}  // namespace

Decoder MngDecoder() {
  return kMngModule.With(Decode);
}

}  // namespace quenmoor::imaging
