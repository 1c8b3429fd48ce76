/*
 * Turns the kit's requests and the decoder processes' replies into length-prefixed byte messages
 * and back, and moves them over the stream socket. Writer appends fields in the machine's byte
 * order behind a four-byte slot that Done fills with the length. Reader walks a received buffer
 * and fails on any field that would run past its end. Each Serialize and its Parse must list
 * fields in the same order, so a field added on one side must go at the same place on the other.
 * Parsing also checks flags, enum bounds, counts and the pixel store's size against the bytes
 * present.
 */
#include "platform/imaging/decode_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/imaging/colour.h"

namespace quenmoor::imaging {

namespace {

// The first byte of a reply, telling which of the two layouts follows: the ended answer, or the
// trial to go on with.
constexpr std::uint8_t kEnded = 'A';
constexpr std::uint8_t kGoOn = 'E';
// Texts longer than kMaxReason are cut on writing and refused on reading. An order of more than
// kMaxOrder types is refused on reading.
constexpr std::size_t kMaxReason = 4096;
constexpr std::size_t kMaxOrder = 256;

class Writer {
 public:
  // Room for the length, which Done writes once every field is in. The length counts the fields
  // only, not these four bytes.
  Writer() { bytes_.resize(sizeof(std::uint32_t)); }
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U32(std::uint32_t v) { Raw(&v, sizeof v); }
  void F64(double v) { Raw(&v, sizeof v); }
  void Text(const std::string& s) {
    // Cuts a longer text to kMaxReason bytes so that Reader::Text, which refuses more, accepts it.
    // For example, a 5000-byte reason travels as its first 4096 bytes.
    const std::size_t n = std::min(s.size(), kMaxReason);
    U32(static_cast<std::uint32_t>(n));
    Raw(s.data(), n);
  }
  void Types(const std::vector<std::uint32_t>& types) {
    U32(static_cast<std::uint32_t>(types.size()));
    for (std::uint32_t t : types) U32(t);
  }
  void Raw(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  std::vector<std::uint8_t> Done() {
    // Moves the bytes out, so the writer serves a single message.
    const auto length = static_cast<std::uint32_t>(bytes_.size() - sizeof(std::uint32_t));
    std::memcpy(bytes_.data(), &length, sizeof length);
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
  bool U8(std::uint8_t& v) { return Raw(&v, 1); }
  bool Flag(bool& v) {
    std::uint8_t b = 0;
    // Only 0 or 1 is accepted, so a stray byte fails the parse instead of becoming true.
    if (!U8(b) || b > 1) return false;
    v = b != 0;
    return true;
  }
  bool U32(std::uint32_t& v) { return Raw(&v, sizeof v); }
  bool F64(double& v) { return Raw(&v, sizeof v); }
  bool Text(std::string& s) {
    std::uint32_t n = 0;
    // n > left_ keeps the copy within the buffer, because the text is assigned straight from p_
    // rather than through Raw.
    if (!U32(n) || n > kMaxReason || n > left_) return false;
    s.assign(reinterpret_cast<const char*>(p_), n);
    Skip(n);
    return true;
  }
  bool Types(std::vector<std::uint32_t>& types) {
    std::uint32_t n = 0;
    // The count is bounded before resize, so a forged count cannot cause a large allocation. Each
    // type is then read with its own bounds check.
    if (!U32(n) || n > kMaxOrder) return false;
    types.resize(n);
    for (std::uint32_t& t : types) {
      if (!U32(t)) return false;
    }
    return true;
  }
  bool Raw(void* out, std::size_t n) {
    if (n > left_) return false;
    if (n == 0) return true;  // an empty field may have no buffer at all
    std::memcpy(out, p_, n);
    Skip(n);
    return true;
  }
  bool AtEnd() const { return left_ == 0; }
  std::size_t Left() const { return left_; }

 private:
  void Skip(std::size_t n) {
    p_ += n;
    left_ -= n;
  }
  const std::uint8_t* p_;
  std::size_t left_;
};

void PutColour(Writer& w, const ColourInfo& c) {
  // A profile larger than kMaxProfileBytes is sent as empty rather than cut, since GetColour
  // refuses any longer one.
  const std::size_t n = c.icc.size() <= kMaxProfileBytes ? c.icc.size() : 0;
  w.U32(static_cast<std::uint32_t>(n));
  w.Raw(c.icc.data(), n);
  w.U8(c.primaries);
  w.U8(c.transfer);
  w.U8(c.matrix);
  w.U8(c.fullRange);
  w.U8(c.srgbChunk);
  w.F64(c.gamma);
  w.U8(c.hasChromaticities);
  // Each of the four points is two doubles, in the white, red, green, blue order that GetColour
  // reads back.
  for (const double* pair : {c.white, c.red, c.green, c.blue}) {
    w.F64(pair[0]);
    w.F64(pair[1]);
  }
  w.U8(c.cmyk);
}

bool GetColour(Reader& r, ColourInfo& c) {
  std::uint32_t n = 0;
  // Checking against r.Left() before resize keeps a forged length from allocating more than the
  // message holds.
  if (!r.U32(n) || n > kMaxProfileBytes || n > r.Left()) return false;
  c.icc.resize(n);
  if (!r.Raw(c.icc.data(), n)) return false;
  if (!r.U8(c.primaries) || !r.U8(c.transfer) || !r.U8(c.matrix) || !r.Flag(c.fullRange) ||
      !r.Flag(c.srgbChunk) || !r.F64(c.gamma) || !r.Flag(c.hasChromaticities)) {
    return false;
  }
  for (double* pair : {c.white, c.red, c.green, c.blue}) {
    if (!r.F64(pair[0]) || !r.F64(pair[1])) return false;
  }
  return r.Flag(c.cmyk);
}

// The field order here is the order GetAnswer reads. The store's pixels go last, with nothing
// after them.
void PutAnswer(Writer& w, const DecodeAnswer& a) {
  w.U8(a.ok);
  w.Text(a.reason);
  w.U32(a.type);
  w.U32(a.width);
  w.U32(a.height);
  w.U8(a.orientation);
  w.F64(a.xDpi);
  w.F64(a.yDpi);
  w.Text(a.colourProfile);
  w.U8(a.bitDepth);
  PutColour(w, a.colour);
  w.U32(a.route.reducedScale);
  w.U8(a.route.splitInTwo);
  w.U8(static_cast<std::uint8_t>(a.route.rawSource));
  w.U8(a.route.rawStreamed);
  w.U32(a.store.Width());
  w.U32(a.store.Height());
  // An empty store sends only its sizes.
  if (!a.store.Empty()) w.Raw(a.store.Data(), a.store.Stride() * a.store.Height());
}

bool GetAnswer(Reader& r, DecodeAnswer& a) {
  std::uint8_t rawSource = 0;
  std::uint32_t storeWidth = 0, storeHeight = 0;
  if (!r.Flag(a.ok) || !r.Text(a.reason) || !r.U32(a.type) || !r.U32(a.width) || !r.U32(a.height) ||
      !r.U8(a.orientation) || !r.F64(a.xDpi) || !r.F64(a.yDpi) || !r.Text(a.colourProfile) ||
      !r.U8(a.bitDepth) || !GetColour(r, a.colour) || !r.U32(a.route.reducedScale) ||
      !r.Flag(a.route.splitInTwo) || !r.U8(rawSource) || !r.Flag(a.route.rawStreamed) ||
      !r.U32(storeWidth) || !r.U32(storeHeight)) {
    return false;
  }
  // A byte past the last RawSource is refused before it is turned into the enum.
  if (rawSource > static_cast<std::uint8_t>(RawSource::kLibRaw)) return false;
  // Only what a file may state; the values come from another process.
  if ((a.xDpi != 0 || a.yDpi != 0) && !UsableResolution(a.xDpi, a.yDpi)) return false;
  a.route.rawSource = static_cast<RawSource>(rawSource);
  // Zero sizes mean no store, and that is accepted only when both are zero; a single zero side is
  // malformed.
  if (storeWidth == 0 || storeHeight == 0) return storeWidth == storeHeight;
  // The pixel bytes must be exactly what remains: width times height four-byte pixels, computed in
  // 64 bits. For example, 100 by 50 needs 20000 bytes left.
  const std::uint64_t bytes = std::uint64_t{storeWidth} * storeHeight * sizeof(std::uint32_t);
  if (bytes != r.Left()) return false;
  a.store = PixelStore::Make(storeWidth, storeHeight);
  // An empty store from Make fails the parse instead of being read into.
  return !a.store.Empty() && r.Raw(a.store.Data(), static_cast<std::size_t>(bytes));
}

}  // namespace

// The field order must match ParseRequest. The descriptor is not in these bytes; SendMessage
// attaches it beside them.
std::vector<std::uint8_t> Serialize(const DecodeRequest& q) {
  Writer w;
  w.U32(q.job.type);
  w.U32(q.job.minLongSide);
  w.U8(q.job.keepPixels);
  w.U8(q.job.headerOnly);
  w.U8(static_cast<std::uint8_t>(q.misbehave));
  w.U8(q.fresh);
  w.Types(q.order);
  w.U32(q.next);
  w.U8(q.failed);
  w.Text(q.firstReason);
  return w.Done();
}

// A reply carries either the ended answer or the trial's order, next index, failed flag and first
// reason, never both, as the leading byte says.
std::vector<std::uint8_t> Serialize(const DecodeReply& p) {
  Writer w;
  w.U8(p.ended ? kEnded : kGoOn);
  if (p.ended) {
    PutAnswer(w, p.answer);
  } else {
    w.Types(p.order);
    w.U32(p.next);
    w.U8(p.failed);
    w.Text(p.firstReason);
  }
  return w.Done();
}

// AtEnd makes trailing bytes a failure, just as missing ones are.
bool ParseRequest(const std::uint8_t* data, std::size_t size, DecodeRequest& q) {
  Reader r(data, size);
  std::uint8_t misbehave = 0;
  if (!r.U32(q.job.type) || !r.U32(q.job.minLongSide) || !r.Flag(q.job.keepPixels) ||
      !r.Flag(q.job.headerOnly) || !r.U8(misbehave) || !r.Flag(q.fresh) || !r.Types(q.order) ||
      !r.U32(q.next) || !r.Flag(q.failed) || !r.Text(q.firstReason) || !r.AtEnd()) {
    return false;
  }
  // Values past kIdle, the last Misbehave, are refused.
  if (misbehave > static_cast<std::uint8_t>(Misbehave::kIdle)) return false;
  q.misbehave = static_cast<Misbehave>(misbehave);
  return true;
}

bool ParseReply(const std::uint8_t* data, std::size_t size, DecodeReply& p) {
  Reader r(data, size);
  std::uint8_t kind = 0;
  if (!r.U8(kind) || (kind != kEnded && kind != kGoOn)) return false;
  p.ended = kind == kEnded;
  // GetAnswer has already taken the pixels, which must fill the rest, so AtEnd only confirms that
  // nothing trails.
  if (p.ended) return GetAnswer(r, p.answer) && r.AtEnd();
  return r.Types(p.order) && r.U32(p.next) && r.Flag(p.failed) && r.Text(p.firstReason) &&
         r.AtEnd();
}

// Loops because sendmsg on a stream socket may send only part of the message. The descriptor goes
// with the first chunk only, so the receiver gets it once. MSG_NOSIGNAL makes a closed peer give
// an error rather than SIGPIPE.
bool SendMessage(int socket, const std::vector<std::uint8_t>& message, int fd) {
  std::size_t done = 0;
  while (done < message.size()) {
    iovec io{const_cast<std::uint8_t*>(message.data() + done), message.size() - done};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0 && done == 0) {
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&header);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    const ssize_t n = sendmsg(socket, &header, MSG_NOSIGNAL);
    // An interrupted call sent nothing, so the same chunk is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes sent would loop forever, so it fails like an error.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The four-byte length is read with recvmsg, where an attached descriptor arrives, and the body
// with plain read. MSG_CMSG_CLOEXEC marks a received descriptor close-on-exec.
bool ReceiveMessage(int socket, std::vector<std::uint8_t>& message, int& fd) {
  fd = -1;
  std::uint32_t length = 0;
  std::size_t got = 0;
  while (got < sizeof length) {
    iovec io{reinterpret_cast<std::uint8_t*>(&length) + got, sizeof length - got};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
          c->cmsg_len == CMSG_LEN(sizeof(int)) && fd < 0) {
        std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      }
    }
    got += static_cast<std::size_t>(n);
  }
  // The length is bounded before resize, so anything past kMaxMessage (256 MiB plus 64 KiB) fails
  // instead of allocating.
  if (length > kMaxMessage) return false;
  message.resize(length);
  got = 0;
  while (got < length) {
    const ssize_t n = read(socket, message.data() + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace quenmoor::imaging
