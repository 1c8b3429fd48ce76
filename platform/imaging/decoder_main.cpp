// quenmoor-decode: the decoder process of the imaging kit (confined.h). Started by the kit with
// its end of a socket and a shared page; it loads its family's module (when it has one), lowers
// its limits, installs its seccomp filter, and only then takes requests: each brings a picture's
// open descriptor, and the answer goes back on the socket.
//
//   quenmoor-decode FAMILY|- INTERFACE PARENT_PID MEMORY_BYTES CPU_SECONDS
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decode_channel.h"
#include "platform/imaging/decode_job.h"
#include "platform/imaging/decoder_module.h"

namespace {

using namespace quenmoor::imaging;

// Exit codes the kit reads (confined.cpp).
constexpr int kExitUsage = 2;
constexpr int kExitOtherBuild = 3;
constexpr int kExitNoConfinement = 4;

// Free memory a process may keep between files; it counts against the next file's budget.
constexpr int kKeptFreeBytes = 4 << 20;

std::atomic<std::uint32_t>* gAllocationFailures = nullptr;

[[maybe_unused]] void NoteAllocationFailure() {
  if (gAllocationFailures != nullptr) gAllocationFailures->fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Every allocation of the process, the libraries' included, passes here on its way to the C
// library's allocator, so that one refused by the memory limit is counted where the kit sees it.
// (The sanitizers bring their own allocator and cannot live with a memory limit.)
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);

void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  if (p == nullptr) NoteAllocationFailure();
  return p;
}
void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  if (p == nullptr) NoteAllocationFailure();
  return p;
}
void* realloc(void* old, std::size_t size) {
  void* p = __libc_realloc(old, size);
  if (p == nullptr && size > 0) NoteAllocationFailure();
  return p;
}
void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) NoteAllocationFailure();
  return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(std::size_t size) {
  void* p = __libc_valloc(size);
  if (p == nullptr) NoteAllocationFailure();
  return p;
}
void* pvalloc(std::size_t size) {
  void* p = __libc_pvalloc(size);
  if (p == nullptr) NoteAllocationFailure();
  return p;
}
}
#endif

// The C library counts processors by reading a file, which the filter forbids; the libraries
// that size their thread pools by it get the count of processors the process may run on, taken
// before the filter.
namespace {
int gProcessors = 1;
}

extern "C" {
long __sysconf(int);

int get_nprocs() {
  return gProcessors;
}
int get_nprocs_conf() {
  return gProcessors;
}
long sysconf(int name) {
  if (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF) return gProcessors;
  return __sysconf(name);
}
}

namespace {

// What the process holds as its own data (what RLIMIT_DATA counts), in bytes; 0 when unknown.
[[maybe_unused]] std::uint64_t DataBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmData: %llu kB", &kib) == 1) break;
  }
  std::fclose(f);
  return std::uint64_t{kib} * 1024;
}

void Limit(int resource, rlim_t value) {
  const rlimit r{value, value};
  setrlimit(resource, &r);
}

// The calls decoding needs; any other kills the process. What the libraries do lazily (loading
// a plugin, reading the processor count from a file) is done before, while the process may.
bool Confine() {
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (ctx == nullptr) return false;
  bool ok = true;
  auto rule = [&](std::uint32_t action, int call, unsigned count = 0, scmp_arg_cmp a = {}) {
    const int r = count == 0 ? seccomp_rule_add(ctx, action, call, 0)
                             : seccomp_rule_add(ctx, action, call, 1, a);
    ok = ok && r == 0;
  };
  for (int call :
       {// the picture and the channel
        SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(lseek),
        SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(sendmsg), SCMP_SYS(recvmsg), SCMP_SYS(close),
        SCMP_SYS(fstat),
        // memory
        SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise),
        // threads and time
        SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
        SCMP_SYS(sched_getaffinity), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),
        SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(gettimeofday), SCMP_SYS(getpid),
        SCMP_SYS(gettid), SCMP_SYS(getrusage), SCMP_SYS(getrandom), SCMP_SYS(sysinfo),
        // signals, and the end
        SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn),
        SCMP_SYS(sigaltstack), SCMP_SYS(exit), SCMP_SYS(exit_group)}) {
    rule(SCMP_ACT_ALLOW, call);
  }
  // Mapping, but nothing executable: no decoder makes code.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  rule(SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
  // fstat of a descriptor, as the C library asks it; never of a path.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1, SCMP_A3(SCMP_CMP_EQ, AT_EMPTY_PATH));
  // Threads, never processes; clone3's arguments cannot be checked, so the C library is told it
  // is missing and uses clone.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
  rule(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
  // abort() signals its own process only.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
       SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid())));
  rule(SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME));
  // Asking whether stderr is a terminal finds none.
  rule(SCMP_ACT_ERRNO(ENOTTY), SCMP_SYS(ioctl));
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer checks whether memory is readable by writing it into a pipe.
  rule(SCMP_ACT_ALLOW, SCMP_SYS(pipe2));
  rule(SCMP_ACT_ALLOW, SCMP_SYS(pipe));
#endif
  ok = ok && seccomp_load(ctx) == 0;
  seccomp_release(ctx);
  return ok;
}

#ifdef QUENMOOR_DECODE_MISBEHAVE
// The test build's misdeeds; each that the filter lets pass is answered as a plain failure.
DecodeAnswer Misbehaviour(Misbehave what) {
  DecodeAnswer answer;
  switch (what) {
    case Misbehave::kOpenFile: {
      const int fd = open("/etc/hostname", O_RDONLY | O_CLOEXEC);
      answer.reason = fd >= 0 ? "opened a file" : "could not open a file";
      break;
    }
    case Misbehave::kOpenSocket: {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      answer.reason = fd >= 0 ? "opened a socket" : "could not open a socket";
      break;
    }
    case Misbehave::kExec:
      execl("/bin/true", "true", static_cast<char*>(nullptr));
      answer.reason = "could not run a program";
      break;
    case Misbehave::kHog: {
      constexpr std::size_t kChunk = std::size_t{16} << 20;
      std::vector<void*> held;
      answer.reason = "allocated without end";
      for (int i = 0; i < 1024; ++i) {
        void* p = std::malloc(kChunk);
        if (p == nullptr) {
          answer.reason = "an allocation failed";
          break;
        }
        std::memset(p, 1, kChunk);
        held.push_back(p);
      }
      for (void* p : held) std::free(p);
      break;
    }
    case Misbehave::kHang:
      for (std::atomic<unsigned long> spin{0};; spin.fetch_add(1, std::memory_order_relaxed)) {
      }
    case Misbehave::kIdle:
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      answer.reason = "waited";
      break;
    case Misbehave::kNone:
      break;
  }
  return answer;
}
#endif

void Serve(const DecodeRequest& q, int fd, const std::string& family, SharedPage& page,
           DecodeReply& reply) {
  reply.ended = true;
  if (q.misbehave != Misbehave::kNone) {
#ifdef QUENMOOR_DECODE_MISBEHAVE
    reply.answer = Misbehaviour(q.misbehave);
#else
    reply.answer.reason = "this decoder program takes no test requests";
#endif
    return;
  }
  FileByteSource source;
  if (!source.Adopt(fd, false)) {
    reply.answer.reason = "the file cannot be read";
    return;
  }
  Trial trial;
  if (q.fresh) {
    trial = StartTrial(source, q.job.type);
  } else {
    const std::span<const Decoder> all = AllDecoders();
    for (std::uint32_t type : q.order) {
      for (const Decoder& d : all) {
        if (d.type == type) trial.order.push_back(&d);
      }
    }
    if (trial.order.size() != q.order.size() || q.next >= q.order.size()) {
      reply.answer.reason = "the request was malformed";
      return;
    }
    trial.next = q.next;
    trial.failed = q.failed;
    trial.firstReason = q.firstReason;
  }
  const auto runsHere = [&family](const Decoder& d) {
    const char* own = ModuleFamilyOf(d.type);
    return own == nullptr || family == own;
  };
  if (RunTrial(source, q.job, &page.progress, trial, reply.answer, runsHere)) return;
  reply.ended = false;
  for (const Decoder* d : trial.order) reply.order.push_back(d->type);
  reply.next = static_cast<std::uint32_t>(trial.next);
  reply.failed = trial.failed;
  reply.firstReason = trial.firstReason;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return kExitUsage;
  // Nothing of the kit's but the socket, the shared page and the standard streams.
  close_range(kSharedDescriptor + 1, ~0u, 0);
  // The process ends with the thread that started it; if the kit is already gone, at once.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != static_cast<pid_t>(std::strtol(argv[3], nullptr, 10))) _exit(0);
  if (std::strcmp(argv[2], QUENMOOR_MODULE_INTERFACE) != 0) _exit(kExitOtherBuild);
  const std::string family = std::strcmp(argv[1], "-") == 0 ? std::string() : argv[1];
  const std::uint64_t memoryLimit = std::strtoull(argv[4], nullptr, 10);
  const rlim_t cpuSeconds = std::strtoull(argv[5], nullptr, 10);

  void* shared =
      mmap(nullptr, sizeof(SharedPage), PROT_READ | PROT_WRITE, MAP_SHARED, kSharedDescriptor, 0);
  if (shared == MAP_FAILED) _exit(kExitNoConfinement);
  auto& page = *static_cast<SharedPage*>(shared);
  gAllocationFailures = &page.allocationFailures;
  // One malloc arena for every thread: each more would keep freed memory of its own, and
  // shrinking one reads a file the first time, which the filter forbids.
  mallopt(M_ARENA_MAX, 1);
  // Small pictures come by the hundred (--fast over a library): giving their few pages back and
  // faulting them in again for the next file cost more than reading it.
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);

  // A thread's stack counts against the memory limit in full: the libraries' worker threads get
  // 2 MiB each instead of the usual 8.
  pthread_attr_t threads;
  if (pthread_attr_init(&threads) == 0) {
    pthread_attr_setstacksize(&threads, std::size_t{2} << 20);
    pthread_setattr_default_np(&threads);
    pthread_attr_destroy(&threads);
  }
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) == 0)
    gProcessors = std::max(1, CPU_COUNT(&usable));
  if (!family.empty()) {
    std::string problem;
    // A module that cannot be loaded fails each decode with its reason.
    PreloadModule(family.c_str(), problem);
  }
  ForbidModuleLoading();

#if !defined(__SANITIZE_ADDRESS__)
  const std::uint64_t data = DataBytes();
  if (data == 0) _exit(kExitNoConfinement);
  Limit(RLIMIT_DATA, data + memoryLimit);
#else
  (void)memoryLimit;
#endif
  Limit(RLIMIT_CORE, 0);
  Limit(RLIMIT_FSIZE, 0);
  Limit(RLIMIT_CPU, cpuSeconds);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !Confine()) _exit(kExitNoConfinement);

  for (;;) {
    std::vector<std::uint8_t> message;
    int fd = -1;
    if (!ReceiveMessage(kChannelDescriptor, message, fd)) break;
    DecodeReply reply;
    try {
      DecodeRequest request;
      if (ParseRequest(message.data(), message.size(), request)) {
        Serve(request, fd, family, page, reply);
      } else {
        reply.ended = true;
        reply.answer.reason = "the request was malformed";
      }
    } catch (const std::bad_alloc&) {
      reply = DecodeReply();
      reply.ended = true;
      reply.answer.reason = "there is not enough memory";
    } catch (...) {
      reply = DecodeReply();
      reply.ended = true;
      reply.answer.reason = "the decoder failed";
    }
    if (fd >= 0) close(fd);
    message.clear();
    message.shrink_to_fit();
    if (!SendMessage(kChannelDescriptor, Serialize(reply))) break;
    // What the picture needed goes back to the system, so an idle process holds little.
    reply = DecodeReply();
    if (mallinfo2().fordblks > kKeptFreeBytes) malloc_trim(0);
  }
  // No exit handlers: the libraries' would do what the filter forbids.
  _exit(0);
}
