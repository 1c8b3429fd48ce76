#include "platform/imaging/decode_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/imaging/colour.h"

namespace quenmoor::imaging {

namespace {

constexpr std::uint8_t kEnded = 'A';
constexpr std::uint8_t kGoOn = 'E';
constexpr std::size_t kMaxReason = 4096;
constexpr std::size_t kMaxOrder = 256;

// Writes a message's fields. Writer and Reader take the same calls, so that each message's fields
// are listed once (the *Fields functions below) for both directions.
class Writer {
 public:
  Writer() { bytes_.resize(sizeof(std::uint32_t)); }
  bool operator()(std::uint8_t v) {
    bytes_.push_back(v);
    return true;
  }
  bool operator()(bool v) { return (*this)(static_cast<std::uint8_t>(v)); }
  bool operator()(std::uint32_t v) { return Raw(&v, sizeof v); }
  bool operator()(double v) { return Raw(&v, sizeof v); }
  bool operator()(const std::string& s) {
    const std::size_t n = std::min(s.size(), kMaxReason);
    return (*this)(static_cast<std::uint32_t>(n)) && Raw(s.data(), n);
  }
  bool operator()(const std::vector<std::uint32_t>& types) {
    (*this)(static_cast<std::uint32_t>(types.size()));
    for (std::uint32_t t : types) (*this)(t);
    return true;
  }
  template <typename Enum>
  bool Choice(Enum v, Enum) {
    return (*this)(static_cast<std::uint8_t>(v));
  }
  // A profile too large to be used travels as none.
  bool Profile(const std::vector<std::uint8_t>& icc) {
    const std::size_t n = icc.size() <= kMaxProfileBytes ? icc.size() : 0;
    return (*this)(static_cast<std::uint32_t>(n)) && Raw(icc.data(), n);
  }
  bool Raw(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return true;
  }
  std::vector<std::uint8_t> Done() {
    const auto length = static_cast<std::uint32_t>(bytes_.size() - sizeof(std::uint32_t));
    std::memcpy(bytes_.data(), &length, sizeof length);
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads what Writer wrote; every call fails on a malformed field.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
  bool operator()(std::uint8_t& v) { return Raw(&v, 1); }
  bool operator()(bool& v) {
    std::uint8_t b = 0;
    if (!(*this)(b) || b > 1) return false;
    v = b != 0;
    return true;
  }
  bool operator()(std::uint32_t& v) { return Raw(&v, sizeof v); }
  bool operator()(double& v) { return Raw(&v, sizeof v); }
  bool operator()(std::string& s) {
    std::uint32_t n = 0;
    if (!(*this)(n) || n > kMaxReason || n > left_) return false;
    s.assign(reinterpret_cast<const char*>(p_), n);
    Skip(n);
    return true;
  }
  bool operator()(std::vector<std::uint32_t>& types) {
    std::uint32_t n = 0;
    if (!(*this)(n) || n > kMaxOrder) return false;
    types.resize(n);
    for (std::uint32_t& t : types) {
      if (!(*this)(t)) return false;
    }
    return true;
  }
  // One of an enumeration's values, up to `last`.
  template <typename Enum>
  bool Choice(Enum& v, Enum last) {
    std::uint8_t b = 0;
    if (!(*this)(b) || b > static_cast<std::uint8_t>(last)) return false;
    v = static_cast<Enum>(b);
    return true;
  }
  bool Profile(std::vector<std::uint8_t>& icc) {
    std::uint32_t n = 0;
    if (!(*this)(n) || n > kMaxProfileBytes || n > left_) return false;
    icc.resize(n);
    return Raw(icc.data(), n);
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

// Each message's fields in the order they travel, for a Writer (with const messages) or a Reader.
template <typename Wire, typename Colour>
bool ColourFields(Wire& w, Colour& c) {
  bool ok = w.Profile(c.icc) && w(c.primaries) && w(c.transfer) && w(c.matrix) && w(c.fullRange) &&
            w(c.srgbChunk) && w(c.gamma) && w(c.hasChromaticities);
  for (auto* pair : {c.white, c.red, c.green, c.blue}) ok = ok && w(pair[0]) && w(pair[1]);
  return ok && w(c.cmyk);
}

template <typename Wire, typename Answer>
bool AnswerFields(Wire& w, Answer& a) {
  return w(a.ok) && w(a.reason) && w(a.type) && w(a.width) && w(a.height) && w(a.orientation) &&
         w(a.xDpi) && w(a.yDpi) && w(a.colourProfile) && w(a.bitDepth) &&
         ColourFields(w, a.colour) && w(a.route.reducedScale) && w(a.route.splitInTwo) &&
         w.Choice(a.route.rawSource, RawSource::kLibRaw) && w(a.route.rawStreamed);
}

// Where a trial stands: in a request, and in a reply that asks the kit to go on with it.
template <typename Wire, typename Message>
bool TrialFields(Wire& w, Message& m) {
  return w(m.order) && w(m.next) && w(m.failed) && w(m.firstReason);
}

template <typename Wire, typename Request>
bool RequestFields(Wire& w, Request& q) {
  return w(q.job.type) && w(q.job.minLongSide) && w(q.job.keepPixels) && w(q.job.headerOnly) &&
         w.Choice(q.misbehave, Misbehave::kIdle) && w(q.fresh) && TrialFields(w, q);
}

// The store ends an answer: its size, then every pixel.
void PutStore(Writer& w, const PixelStore& store) {
  w(store.Width());
  w(store.Height());
  if (!store.Empty()) w.Raw(store.Data(), store.Stride() * store.Height());
}

bool GetStore(Reader& r, PixelStore& store) {
  std::uint32_t width = 0, height = 0;
  if (!r(width) || !r(height)) return false;
  if (width == 0 || height == 0) return width == height;
  const std::uint64_t bytes = std::uint64_t{width} * height * sizeof(std::uint32_t);
  if (bytes != r.Left()) return false;
  store = PixelStore::Make(width, height);
  return !store.Empty() && r.Raw(store.Data(), static_cast<std::size_t>(bytes));
}

bool GetAnswer(Reader& r, DecodeAnswer& a) {
  if (!AnswerFields(r, a)) return false;
  // Only what a file may state; the values come from another process.
  if ((a.xDpi != 0 || a.yDpi != 0) && !UsableResolution(a.xDpi, a.yDpi)) return false;
  return GetStore(r, a.store);
}

}  // namespace

std::vector<std::uint8_t> Serialize(const DecodeRequest& q) {
  Writer w;
  RequestFields(w, q);
  return w.Done();
}

std::vector<std::uint8_t> Serialize(const DecodeReply& p) {
  Writer w;
  w(p.ended ? kEnded : kGoOn);
  if (p.ended) {
    AnswerFields(w, p.answer);
    PutStore(w, p.answer.store);
  } else {
    TrialFields(w, p);
  }
  return w.Done();
}

bool ParseRequest(const std::uint8_t* data, std::size_t size, DecodeRequest& q) {
  Reader r(data, size);
  return RequestFields(r, q) && r.AtEnd();
}

bool ParseReply(const std::uint8_t* data, std::size_t size, DecodeReply& p) {
  Reader r(data, size);
  std::uint8_t kind = 0;
  if (!r(kind) || (kind != kEnded && kind != kGoOn)) return false;
  p.ended = kind == kEnded;
  if (p.ended) return GetAnswer(r, p.answer) && r.AtEnd();
  return TrialFields(r, p) && r.AtEnd();
}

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
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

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
