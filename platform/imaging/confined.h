// Confined decoding: every byte of a picture file is parsed in a decoder process of ours
// (quenmoor-decode, started with posix_spawn, never a fork of the program), which gets the open
// file's descriptor over a socket, confines itself before it reads a byte (a seccomp filter that
// kills it on any call decoding does not need: no open, no socket, no exec, no ptrace; and
// resource limits) and sends the answer back (decode_channel.h).
//
// The program's own decoders (JPEG, the small formats) run in the plain decoder process; a
// family module (decoder_module.h) runs in a decoder process of that family, which loads its
// module before it confines itself, as it could not open it after. A load whose next decoder
// lives elsewhere goes on in that process with the same descriptor.
//
// One budget for every load: its processes may use at most 256 MiB above what an empty decoder
// process uses, and the load at most 10 s of their processor time (and three times that on the
// clock, for a process that waits instead of working); past either, the load fails with a plain
// reason. A machine busy with other work slows a load down without failing it.
// Each thread keeps its own processes and reuses them for the files it loads; a process is
// replaced when it dies, exceeds its budget, or after a fixed number of files.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/decode_channel.h"
#include "platform/imaging/decode_job.h"

namespace quenmoor::imaging {

struct LoadControl;

// The reasons a confined load fails with when it goes over the budget or breaks a rule.
inline constexpr char kMemoryReason[] = "the picture needs more memory than allowed";
inline constexpr char kTimeReason[] = "the picture took too long to decode";
inline constexpr char kForbiddenReason[] = "the decoder was stopped for a forbidden call";
inline constexpr char kCrashReason[] = "the decoder's process crashed";
inline constexpr char kStoppedReason[] = "the load was stopped";

struct Confinement {
  std::chrono::milliseconds timeLimit{10000};            // per load: its processor time
  std::uint64_t memoryLimit = std::uint64_t{256} << 20;  // per process, above its empty state
  unsigned filesPerProcess = 200;
  // The decoder program; empty for quenmoor-decode, looked up where the modules are.
  std::string program;
};

// The confinement new loads get. Tests lower the limits (and name the test build of the decoder
// program); processes started before keep the memory limit they were started with.
Confinement CurrentConfinement();
void SetConfinement(const Confinement& confinement);

// Decodes the open file `fd` (which stays the caller's) in this thread's decoder processes.
// With a `control`, its rows follow the load and its stop ends it (the process is killed).
DecodeAnswer DecodeConfined(int fd, const DecodeJob& job, LoadControl* control = nullptr,
                            Misbehave misbehave = Misbehave::kNone);
// The same for the file at `path` (its name's bytes); fails when it cannot be opened.
DecodeAnswer DecodeFileConfined(const std::string& path, const DecodeJob& job,
                                LoadControl* control = nullptr);

// This thread's decoder processes, for tests: the family ("" for the plain one) and process id.
struct DecoderProcessInfo {
  std::string family;
  int pid = 0;
};
std::vector<DecoderProcessInfo> DecoderProcessesOfThisThread();
// Ends this thread's decoder processes (they also end with the thread).
void EndDecoderProcesses();

}  // namespace quenmoor::imaging
