// The messages between the kit and its decoder processes (confined.h, decoder_main.cpp), over a
// stream socket: each is its length (4 bytes) and its fields. Both ends are the same build (the
// decoder program refuses another build's kit), so numbers travel in the machine's byte order;
// everything a decoder process sends is still checked, since it parsed an untrusted file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/decode_job.h"
#include "platform/imaging/load_control.h"

namespace quenmoor::imaging {

// A decoder process's descriptors: its end of the socket, and a page it shares with the kit.
inline constexpr int kChannelDescriptor = 3;
inline constexpr int kSharedDescriptor = 4;

// The shared page: the decoder process writes it as it goes, the kit reads it (and trusts none of
// it): the rows of the load in progress, and how many allocations have failed so far, which
// tells a picture that needs more memory than allowed from a broken one, even when the library
// crashes on the failed allocation.
struct SharedPage {
  LoadControl progress;
  std::atomic<std::uint32_t> allocationFailures{0};
};

// What a test build of the decoder program does instead of decoding, to show its confinement;
// the program made for use refuses every request that asks for one.
enum class Misbehave : std::uint8_t {
  kNone,
  kOpenFile,    // opens a file
  kOpenSocket,  // opens a network socket
  kExec,        // runs another program
  kHog,         // allocates memory without end
  kHang,        // computes without end
  kIdle,        // waits 400 ms without computing, then answers
};

// The kit asks a decoder process to go on with a trial; the picture's descriptor travels with it.
struct DecodeRequest {
  DecodeJob job;
  Misbehave misbehave = Misbehave::kNone;
  bool fresh = true;  // no order yet: the process makes it from the file's first bytes
  std::vector<std::uint32_t> order;  // the decoders' types
  std::uint32_t next = 0;
  bool failed = false;
  std::string firstReason;
};

// A decoder process answers with the load's end, or with the trial as far as it got when the
// next decoder lives in a module it has not loaded.
struct DecodeReply {
  bool ended = false;
  DecodeAnswer answer;               // when ended
  std::vector<std::uint32_t> order;  // when not: the trial to go on with
  std::uint32_t next = 0;
  bool failed = false;
  std::string firstReason;
};

// Messages as bytes (with their length in front), and back; Parse* fail on anything malformed.
std::vector<std::uint8_t> Serialize(const DecodeRequest& request);
std::vector<std::uint8_t> Serialize(const DecodeReply& reply);
bool ParseRequest(const std::uint8_t* data, std::size_t size, DecodeRequest& request);
bool ParseReply(const std::uint8_t* data, std::size_t size, DecodeReply& reply);

// The most a message may hold: a store of every pixel, with room for the rest.
inline constexpr std::size_t kMaxMessage = (std::size_t{1} << 28) + (std::size_t{1} << 16);

// Sends a message whole, with `fd` attached when it is not negative; false on failure.
bool SendMessage(int socket, const std::vector<std::uint8_t>& message, int fd = -1);

// Receives one message, blocking (the decoder process's side). `fd` receives an attached
// descriptor (-1 when none). False at the end of the stream or on a malformed one.
bool ReceiveMessage(int socket, std::vector<std::uint8_t>& message, int& fd);

}  // namespace quenmoor::imaging
