// Runs a program with arguments (and, when given, text on its standard input) and collects its
// exit status, stdout and stderr.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace quenmoor::testing {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Streams the file in binary mode so the bytes come back unchanged; a file that cannot be opened
// yields an empty string.
inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Output goes to temporary files rather than pipes, so the child can write any amount without
// blocking while this process waits for it. Both files are read back once the child has ended,
// then removed.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::optional<std::string>& input = std::nullopt) {
  // mkstemp fills in the trailing XXXXXX in place, so these must be writable arrays; the filled-in
  // names are what is later read and unlinked.
  char out_path[] = "/tmp/quenmoor-test-out-XXXXXX";
  char err_path[] = "/tmp/quenmoor-test-err-XXXXXX";
  char in_path[] = "/tmp/quenmoor-test-in-XXXXXX";
  const int out_fd = mkstemp(out_path);
  const int err_fd = mkstemp(err_path);
  if (input) {
    const int in_fd = mkstemp(in_path);
    if (write(in_fd, input->data(), input->size()) != static_cast<ssize_t>(input->size())) {
      std::perror("the test's input");
    }
    close(in_fd);
  }
  // argv[0] is the program itself and the list ends with a null pointer; the strings must stay
  // alive until posix_spawn returns.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  // Without input the child reads /dev/null, so any read gets end-of-file at once.
  posix_spawn_file_actions_addopen(&actions, 0, input ? in_path : "/dev/null", O_RDONLY, 0);
  ProcessResult result;
  pid_t pid = 0;
  // posix_spawn does no PATH search, so program must be a path. If the spawn fails, status stays
  // -1 and out and err come back empty.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent's descriptors are closed before the files are read back.
  close(out_fd);
  close(err_fd);
  result.out = ReadWhole(out_path);
  result.err = ReadWhole(err_path);
  unlink(out_path);
  unlink(err_path);
  if (input) unlink(in_path);
  return result;
}

}  // namespace quenmoor::testing
