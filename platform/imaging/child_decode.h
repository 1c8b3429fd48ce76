// Runs a decode in a child process. Some decoding libraries of the distribution crash or loop on
// hostile files in code we cannot mend; in a child, such a fault ends as a failed decode (and the
// time limit ends a runaway one) instead of taking the program with it. The rows travel through
// a pipe to the real sink; the library's working memory stays in the child.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// The decode as the child runs it: it hands rows to `sink` and may set `tag` (a small number the
// parent gets back, such as where the pixels came from).
using ChildDecode = std::function<DecodeResult(RowSink& sink, int& tag)>;

// The decode's result; a child that crashes, is killed, or sends something malformed fails, as
// does one still running after `limit`. A sink that refuses the picture ends the child at once,
// as does setting `*stop` (from another thread), within a few tens of milliseconds.
DecodeResult DecodeInChild(const ChildDecode& decode, RowSink& sink,
                           std::chrono::milliseconds limit, int* tag = nullptr,
                           const std::atomic<bool>* stop = nullptr);

}  // namespace quenmoor::imaging
