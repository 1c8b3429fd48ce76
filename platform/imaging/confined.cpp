#include "platform/imaging/confined.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoder_module.h"
#include "platform/imaging/load_control.h"
#include "platform/imaging/shrink_sink.h"

extern char** environ;

namespace quenmoor::imaging {

namespace {

constexpr char kProgram[] = "quenmoor-decode";
// While a watched load runs, its rows are copied this often; also how soon a stop is seen.
constexpr int kWatchMs = 20;
// A load may wait this many times its processor time limit for its answer.
constexpr int kWallFactor = 3;
// Exit codes of the decoder program before it serves (decoder_main.cpp).
constexpr int kExitOtherBuild = 3;
constexpr int kExitNoConfinement = 4;

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

Confinement& Settings() {
  static Confinement settings;
  return settings;
}

// Whole seconds of processor time a process may use over its life (every thread counted); the
// kit's limit per load ends a load first, this ends a process whose kit is gone.
std::uint64_t CpuSeconds(const Confinement& c) {
  const auto perLoad = std::chrono::duration_cast<std::chrono::seconds>(c.timeLimit).count() + 1;
  return static_cast<std::uint64_t>(perLoad) * 4 * std::max(1u, c.filesPerProcess);
}

class DecoderProcess {
 public:
  explicit DecoderProcess(std::string family) : family_(std::move(family)) {}
  ~DecoderProcess() { End(); }
  DecoderProcess(const DecoderProcess&) = delete;
  DecoderProcess& operator=(const DecoderProcess&) = delete;

  const std::string& Family() const { return family_; }
  bool Running() const { return pid_ > 0; }
  int Pid() const { return pid_; }
  int Socket() const { return socket_; }
  SharedPage* Page() const { return page_; }
  unsigned& Files() { return files_; }

  bool Start(const Confinement& c, std::string& problem);
  // Kills the process (when it still runs) and waits for it; its wait status.
  int End();

 private:
  std::string family_;
  pid_t pid_ = -1;
  int socket_ = -1;
  SharedPage* page_ = nullptr;
  unsigned files_ = 0;
};

bool DecoderProcess::Start(const Confinement& c, std::string& problem) {
  std::string looked;
  const std::string program = !c.program.empty() ? c.program : FindKitFile(kProgram, &looked);
  if (program.empty()) {
    problem = std::string("the decoder program is not installed (") + kProgram +
              " is in none of: " + (looked.empty() ? std::string("no folder") : looked) + ")";
    return false;
  }
  problem = "the decoder program could not be started";
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  const int shared = memfd_create("quenmoor-decode", MFD_CLOEXEC);
  void* page = MAP_FAILED;
  if (shared >= 0 && ftruncate(shared, sizeof(SharedPage)) == 0) {
    page = mmap(nullptr, sizeof(SharedPage), PROT_READ | PROT_WRITE, MAP_SHARED, shared, 0);
  }
  if (page == MAP_FAILED) {
    if (shared >= 0) close(shared);
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  page_ = new (page) SharedPage();

  const std::string parent = std::to_string(getpid());
  const std::string memory = std::to_string(c.memoryLimit);
  const std::string cpu = std::to_string(CpuSeconds(c));
  const std::string family = family_.empty() ? "-" : family_;
  const char* argv[] = {kProgram,       family.c_str(), QUENMOOR_MODULE_INTERFACE,
                        parent.c_str(), memory.c_str(), cpu.c_str(),
                        nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, pair[1], kChannelDescriptor);
  posix_spawn_file_actions_adddup2(&actions, shared, kSharedDescriptor);
  // Nothing of the program's standard input and output: stderr stays for libraries' warnings.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The program's blocked or ignored signals are not the decoder's.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes,
                                  const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pair[1]);
  close(shared);
  if (spawned != 0) {
    close(pair[0]);
    munmap(page_, sizeof(SharedPage));
    page_ = nullptr;
    problem += std::string(" (") + std::strerror(spawned) + ")";
    return false;
  }
  pid_ = pid;
  socket_ = pair[0];
  files_ = 0;
  problem.clear();
  return true;
}

int DecoderProcess::End() {
  int status = 0;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (socket_ >= 0) close(socket_);
  if (page_ != nullptr) munmap(page_, sizeof(SharedPage));
  pid_ = -1;
  socket_ = -1;
  page_ = nullptr;
  return status;
}

// The processes of one thread: the plain one and one per family met so far.
struct ThreadProcesses {
  std::vector<std::unique_ptr<DecoderProcess>> list;

  DecoderProcess* Get(const std::string& family, const Confinement& c, std::string& problem) {
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const auto& p) { return p->Family() == family; });
    if (found == list.end()) {
      list.push_back(std::make_unique<DecoderProcess>(family));
      found = list.end() - 1;
    }
    DecoderProcess& p = **found;
    if (!p.Running() && !p.Start(c, problem)) return nullptr;
    return &p;
  }
};

thread_local ThreadProcesses tProcesses;

enum class Waited { kMessage, kTimeUp, kStopped, kBroken };

// A load's time: the processor time its decoder processes spend on it, so that a busy machine,
// which gives them less of it, does not fail a large picture; and a wall-clock bound, for a
// process that waits without end.
struct TimeBudget {
  std::chrono::nanoseconds processorLeft;
  std::chrono::steady_clock::time_point wallDeadline;
  // The process at work and its processor time when the current request was sent.
  clockid_t clock = CLOCK_MONOTONIC;
  bool counting = false;
  std::chrono::nanoseconds startedAt{0};

  static std::chrono::nanoseconds Now(clockid_t c) {
    timespec t{};
    if (clock_gettime(c, &t) != 0) return std::chrono::nanoseconds(0);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }
  void Start(const DecoderProcess& p) {
    counting = clock_getcpuclockid(p.Pid(), &clock) == 0;
    startedAt = counting ? Now(clock) : std::chrono::nanoseconds(0);
  }
  std::chrono::nanoseconds Used() const {
    return counting ? Now(clock) - startedAt : std::chrono::nanoseconds(0);
  }
  // Charges the current request's processor time to the load.
  void Finish() {
    processorLeft -= Used();
    counting = false;
  }
  bool Over() const {
    return Used() >= processorLeft || std::chrono::steady_clock::now() >= wallDeadline;
  }
};

// How often a load looks at its process's processor time.
constexpr int kTimeCheckMs = 50;

// Reads exactly `size` bytes from the process within the load's time, copying its progress into
// `control` meanwhile and giving up when that is stopped.
Waited ReadFor(DecoderProcess& p, void* data, std::size_t size, const TimeBudget& time,
               LoadControl* control) {
  auto* out = static_cast<std::uint8_t*>(data);
  for (;;) {
    if (control != nullptr) {
      control->rowsTotal.store(p.Page()->progress.rowsTotal.load(std::memory_order_relaxed),
                               std::memory_order_relaxed);
      control->rowsDone.store(p.Page()->progress.rowsDone.load(std::memory_order_relaxed),
                              std::memory_order_relaxed);
      if (control->Stopped()) return Waited::kStopped;
    }
    if (size == 0) return Waited::kMessage;
    if (time.Over()) return Waited::kTimeUp;
    // Processor time runs no faster than the wall clock times the cores; looking every few
    // milliseconds finds it spent soon enough.
    const auto wallLeft = std::chrono::ceil<std::chrono::milliseconds>(
        time.wallDeadline - std::chrono::steady_clock::now());
    const long long wait = std::max<long long>(
        1, std::min<long long>(wallLeft.count(), control != nullptr ? kWatchMs : kTimeCheckMs));
    pollfd pfd{p.Socket(), POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(wait, 1 << 30)));
    if (ready < 0 && errno != EINTR) return Waited::kBroken;
    if (ready <= 0) continue;
    const ssize_t n = read(p.Socket(), out, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Waited::kBroken;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
}

Waited ReadReply(DecoderProcess& p, std::vector<std::uint8_t>& message, const TimeBudget& time,
                 LoadControl* control) {
  std::uint32_t length = 0;
  Waited w = ReadFor(p, &length, sizeof length, time, control);
  if (w != Waited::kMessage) return w;
  if (length > kMaxMessage) return Waited::kBroken;
  message.resize(length);
  return ReadFor(p, message.data(), length, time, control);
}

// Why a process that broke off its answer ended.
std::string DeathReason(int status, bool allocationFailed) {
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) return kForbiddenReason;
  if (allocationFailed) return kMemoryReason;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) return kTimeReason;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOtherBuild)
    return "the decoder program belongs to another build of the program";
  if (WIFEXITED(status) && WEXITSTATUS(status) == kExitNoConfinement)
    return "the decoder program could not confine itself";
  return kCrashReason;
}

// A trial reported by a decoder process: every decoder one of the kit's, none tried twice, and
// the next one not the reporting process's own.
bool ValidTrial(const DecodeReply& reply, const std::string& reporter,
                std::vector<const Decoder*>& order) {
  if (reply.next >= reply.order.size()) return false;
  order.clear();
  for (std::uint32_t type : reply.order) {
    const std::span<const Decoder> all = AllDecoders();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const Decoder& d) { return d.type == type; });
    if (found == all.end() || std::find(order.begin(), order.end(), &*found) != order.end())
      return false;
    order.push_back(&*found);
  }
  const char* family = ModuleFamilyOf(reply.order[reply.next]);
  return family != nullptr && reporter != family;
}

// A load's answer as it came, checked against what the kit accepts of any decoder.
bool ValidAnswer(const DecodeAnswer& a, const DecodeJob& job) {
  if (!a.ok) return true;
  if (a.width == 0 || a.height == 0 || a.width > kMaxSide || a.height > kMaxSide ||
      std::uint64_t{a.width} * a.height > kMaxPixels || a.orientation < 1 || a.orientation > 8)
    return false;
  if (job.headerOnly) return a.store.Empty();
  return !a.store.Empty() && a.store.Width() <= ShrinkSink::kMaxStoreSide &&
         a.store.Height() <= ShrinkSink::kMaxStoreSide;
}

DecodeAnswer Fail(std::string reason) {
  DecodeAnswer answer;
  answer.reason = std::move(reason);
  return answer;
}

DecodeAnswer Run(int fd, const DecodeJob& job, LoadControl* control, Misbehave misbehave) {
  const Confinement c = CurrentConfinement();
  TimeBudget time{c.timeLimit, std::chrono::steady_clock::now() + kWallFactor * c.timeLimit};
  DecodeRequest request;
  request.job = job;
  request.misbehave = misbehave;
  std::string family;
  std::vector<const Decoder*> order;
  for (;;) {
    if (control != nullptr && control->Stopped()) return Fail(kStoppedReason);
    std::string problem;
    DecoderProcess* p = tProcesses.Get(family, c, problem);
    if (p == nullptr) return Fail(problem);
    const std::uint32_t failuresBefore =
        p->Page()->allocationFailures.load(std::memory_order_relaxed);
    p->Page()->progress.rowsDone.store(0, std::memory_order_relaxed);
    p->Page()->progress.rowsTotal.store(0, std::memory_order_relaxed);
    ++p->Files();

    std::vector<std::uint8_t> message;
    time.Start(*p);
    const bool sent = SendMessage(p->Socket(), Serialize(request), fd);
    const Waited waited = sent ? ReadReply(*p, message, time, control) : Waited::kBroken;
    time.Finish();
    const bool allocationFailed =
        p->Page()->allocationFailures.load(std::memory_order_relaxed) != failuresBefore;
    // A process that broke a rule, went over the budget or sent nonsense is not used again.
    const auto end = [p](std::string reason) {
      p->End();
      return Fail(std::move(reason));
    };
    switch (waited) {
      case Waited::kMessage:
        break;
      case Waited::kTimeUp:
        return end(kTimeReason);
      case Waited::kStopped:
        return end(kStoppedReason);
      case Waited::kBroken:
        return Fail(DeathReason(p->End(), allocationFailed));
    }
    DecodeReply reply;
    if (!ParseReply(message.data(), message.size(), reply)) return end(kCrashReason);
    // A process whose allocations failed may have its memory in pieces: a fresh one follows.
    if (allocationFailed || p->Files() >= c.filesPerProcess) p->End();
    if (reply.ended) {
      if (!ValidAnswer(reply.answer, job)) return end(kCrashReason);
      if (!reply.answer.ok && allocationFailed) reply.answer.reason = kMemoryReason;
      return std::move(reply.answer);
    }
    if (!ValidTrial(reply, family, order)) return end(kCrashReason);
    family = ModuleFamilyOf(reply.order[reply.next]);
    request.fresh = false;
    request.order = std::move(reply.order);
    request.next = reply.next;
    request.failed = reply.failed;
    request.firstReason = std::move(reply.firstReason);
  }
}

}  // namespace

Confinement CurrentConfinement() {
  const std::lock_guard<std::mutex> guard(SettingsLock());
  return Settings();
}

void SetConfinement(const Confinement& confinement) {
  const std::lock_guard<std::mutex> guard(SettingsLock());
  Settings() = confinement;
}

DecodeAnswer DecodeConfined(int fd, const DecodeJob& job, LoadControl* control,
                            Misbehave misbehave) {
  try {
    return Run(fd, job, control, misbehave);
  } catch (const std::bad_alloc&) {
    return Fail("there is not enough memory");
  } catch (...) {
    return Fail(kCrashReason);
  }
}

DecodeAnswer DecodeFileConfined(const std::string& path, const DecodeJob& job,
                                LoadControl* control) {
  FileByteSource file;
  if (!file.Open(path)) return Fail("the file cannot be opened");
  return DecodeConfined(file.Descriptor(), job, control);
}

std::vector<DecoderProcessInfo> DecoderProcessesOfThisThread() {
  std::vector<DecoderProcessInfo> running;
  for (const auto& p : tProcesses.list) {
    if (p->Running()) running.push_back({p->Family(), p->Pid()});
  }
  return running;
}

void EndDecoderProcesses() {
  tProcesses.list.clear();
}

}  // namespace quenmoor::imaging
