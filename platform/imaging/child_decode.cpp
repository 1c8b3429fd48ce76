/*
 * Runs a caller's decode in a forked child and replays what it produces into the caller's sink, so
 * a crash or hang in the decode ends as a failed result instead of ending the process. The child
 * wraps a pipe in PipeSink, which turns Begin and Row into tagged messages, and RunChild finishes
 * with an end message holding success, tag and reason. The parent reads these through PipeReader,
 * which gives up at the deadline or when the stop flag is set, and checks each message before
 * handing it on. The order must be one Begin, then any rows, then the end; anything else fails.
 * EndChild always reaps the child and kills it first unless it sent its end.
 */
#include "platform/imaging/child_decode.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quenmoor::imaging {
namespace {

// Messages from the child: 'B' and Begin's four numbers; 'R', the row number and the row; 'E',
// success, the tag and the reason. Numbers are in the machine's own byte order (same binary).
constexpr char kBegin = 'B';
constexpr char kRow = 'R';
constexpr char kEnd = 'E';

// Loops over partial writes and retries on EINTR; a write of zero bytes or an error ends it with
// false, so callers learn the pipe is gone.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Child-side sink: it keeps the announced row width to know how many bytes each row message
// carries, and the row count to drop rows outside it.
class PipeSink final : public RowSink {
 public:
  explicit PipeSink(int fd) : fd_(fd) {}
  bool Begin(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t rowWidth,
             std::uint32_t rowCount) override {
    const std::uint32_t numbers[4] = {fullWidth, fullHeight, rowWidth, rowCount};
    rowWidth_ = rowWidth;
    rowCount_ = rowCount;
    return WriteAll(fd_, &kBegin, 1) && WriteAll(fd_, numbers, sizeof numbers);
  }
  void Row(std::uint32_t y, const std::uint8_t* rgba) override {
    // Rows outside the announced count never reach the pipe; the parent drops them too.
    if (y >= rowCount_) return;
    if (!WriteAll(fd_, &kRow, 1) || !WriteAll(fd_, &y, sizeof y) ||
        !WriteAll(fd_, rgba, std::size_t{rowWidth_} * 4)) {
      _exit(1);  // the parent has gone or given up
    }
  }

 private:
  int fd_;
  std::uint32_t rowWidth_ = 0;
  std::uint32_t rowCount_ = 0;
};

[[noreturn]] void RunChild(const ChildDecode& decode, int fd) {
  // A write to a pipe the parent has closed then ends the child at once, even if the parent
  // ignored SIGPIPE and the child inherited that.
  signal(SIGPIPE, SIG_DFL);
  PipeSink sink(fd);
  int tag = 0;
  // The default stands when the decode throws, so an exception is reported as this failure; `tag`
  // keeps whatever the decode set before throwing.
  DecodeResult result = DecodeFail("the decoder failed");
  try {
    result = decode(sink, tag);
  } catch (...) {
  }
  const char* reason = result.reason.c_str();
  // The length travels in one byte, so reasons are cut to 255 bytes; the parent's 256-byte zeroed
  // buffer then always ends in a zero.
  const std::uint8_t length =
      static_cast<std::uint8_t>(std::min<std::size_t>(result.reason.size(), 255));
  const std::uint8_t ok = result.ok ? 1 : 0;
  const bool sent = WriteAll(fd, &kEnd, 1) && WriteAll(fd, &ok, 1) &&
                    WriteAll(fd, &tag, sizeof tag) && WriteAll(fd, &length, 1) &&
                    WriteAll(fd, reason, length);
  // No exit handlers: they belong to the parent (its files, its leak checks).
  _exit(sent ? 0 : 1);
}

// Reads from the child's pipe until a deadline.
class PipeReader {
 public:
  PipeReader(int fd, std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* stop)
      : fd_(fd), deadline_(deadline), stop_(stop) {}

  // Exactly `size` bytes, unless the pipe ends, fails or the time is up.
  bool Read(void* data, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
      // Rounding up keeps a remainder such as 0.4 ms from counting as expired before the last
      // wait.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut_ = true;
        return false;
      }
      if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) return false;
      // With a stop flag to watch, the wait is short.
      const long long most = stop_ != nullptr ? 20 : 1000;
      pollfd pfd{fd_, POLLIN, 0};
      // The wait is the smaller of the time left and the cap: with 3500 ms left and a stop flag it
      // is 20 ms, without one 1000 ms.
      const int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), most)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return false;
      // A wait that ends with nothing to read loops back to check the deadline and the stop flag
      // again.
      if (ready == 0) continue;
      const ssize_t n = read(fd_, p, size);
      if (n < 0 && errno == EINTR) continue;
      // Zero bytes means the child closed its end or exited, so the message cannot be completed.
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool TimedOut() const { return timedOut_; }

 private:
  int fd_;
  std::chrono::steady_clock::time_point deadline_;
  const std::atomic<bool>* stop_;
  // Set only by the deadline; a stop or a closed pipe leaves it false.
  bool timedOut_ = false;
};

// Reaping the child here keeps it from lingering as a zombie; the kill is sent only when it has
// not sent its end.
void EndChild(pid_t pid, bool kill_) {
  if (kill_) kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

DecodeResult Failure(const char* reason) {
  return DecodeFail(reason);
}

}  // namespace

DecodeResult DecodeInChild(const ChildDecode& decode, RowSink& sink,
                           std::chrono::milliseconds limit, int* tag,
                           const std::atomic<bool>* stop) {
  if (tag != nullptr) *tag = 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Failure("the decoder's process could not start (no pipe)");
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return Failure("the decoder's process could not start");
  }
  if (pid == 0) {
    close(fds[0]);
    RunChild(decode, fds[1]);
  }
  // With the parent's copy of the write end closed, reads see end of file once the child exits or
  // dies.
  close(fds[1]);
  const int fd = fds[0];
  PipeReader in(fd, std::chrono::steady_clock::now() + limit, stop);

  bool begun = false;
  std::uint32_t rowWidth = 0, rowCount = 0;
  std::vector<std::uint8_t> row;
  // Stays the result whenever the pipe ends or fails before an end message; a stop also leaves it
  // in place.
  DecodeResult result = Failure("the decoder's process crashed");
  bool finished = false;
  for (;;) {
    char kind = 0;
    if (!in.Read(&kind, 1)) break;
    // Begin is taken once; a second Begin, or a row before Begin, falls to the garbage branch.
    if (kind == kBegin && !begun) {
      std::uint32_t n[4];
      if (!in.Read(n, sizeof n)) break;
      // Only the row width and row count are bounded here, since they size the buffer and the
      // reads; the full size goes to the sink as sent.
      if (n[2] == 0 || n[3] == 0 || n[2] > kMaxSide || n[3] > kMaxSide) {
        result = Failure("the decoder's process sent a bad size");
        break;
      }
      begun = true;
      rowWidth = n[2];
      rowCount = n[3];
      row.resize(std::size_t{rowWidth} * 4);
      if (!sink.Begin(n[0], n[1], rowWidth, rowCount)) {
        result = Failure("the picture could not be stored");
        break;
      }
    } else if (kind == kRow && begun) {
      std::uint32_t y = 0;
      if (!in.Read(&y, sizeof y) || !in.Read(row.data(), row.size())) break;
      // A row with an out-of-range number is still read in full, so the next message starts at the
      // right byte, and then dropped.
      if (y < rowCount) sink.Row(y, row.data());
    } else if (kind == kEnd) {
      std::uint8_t ok = 0, length = 0;
      int childTag = 0;
      char reason[256] = {};
      if (!in.Read(&ok, 1) || !in.Read(&childTag, sizeof childTag) || !in.Read(&length, 1) ||
          !in.Read(reason, length)) {
        break;
      }
      if (tag != nullptr) *tag = childTag;
      // A child reason of length zero gives an empty failure reason.
      result = ok != 0 ? DecodeOk() : Failure(reason);
      finished = true;
      break;
    } else {
      result = Failure("the decoder's process sent garbage");
      break;
    }
  }
  // A timeout replaces whatever failure the loop chose.
  if (in.TimedOut()) result = Failure("the decoder took too long");
  close(fd);
  // A child that sent its end exits by itself; any other is stopped.
  EndChild(pid, !finished);
  return result;
}

}  // namespace quenmoor::imaging
