// Runs a piece of a test in a child process with a bounded address space, to see that a load
// stays within a memory bound.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>

namespace quenmoor::imaging::testing {

// Runs `body` in a child process whose address space may grow by at most `limitMiB` from here;
// true when `body` returned true there (no crash, no allocation failure on the way).
inline bool InChildWithin(std::size_t limitMiB, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::size_t pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t limit =
        pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{limitMiB} << 20);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    _exit(body() ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quenmoor::imaging::testing
