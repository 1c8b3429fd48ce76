/*
 * Remembers the folder of the last picture in a state file that holds exactly the folder's bytes,
 * with no newline. DefaultStateFile picks that file's path. RememberFolderOf first makes the state
 * folders, then writes through a temporary file and a rename. ReadLastFolder reads the file back
 * and accepts it only while it still names an absolute, existing folder.
 */
#include "ui/last_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/text/wide_text.h"

namespace quenmoor::ui {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes every missing folder of `path` (absolute), as mkdir -p does.
bool MakeFolders(const std::string& path) {
  // Walks the slashes from index 1, so the leading one yields no empty part: "/a/b" makes "/a",
  // then the whole "/a/b". An existing folder is no failure, and the last step checks that the
  // result is a folder.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return IsFolder(path);
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string DefaultStateFile() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  return base + "/quenmoor/last-folder";
}

std::wstring ReadLastFolder(const std::string& stateFile) {
  if (stateFile.empty()) return {};
  // O_NONBLOCK keeps a FIFO placed at that path from stalling the open.
  const int fd = open(stateFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > 65536) {  // no folder path is that long: not our file
      bytes.clear();
      break;
    }
  }
  close(fd);
  // The bytes are tested as they stand, so a trailing newline added by hand makes the folder
  // unknown.
  if (bytes.empty() || bytes[0] != '/' || !IsFolder(bytes)) return {};
  return WideFromBytes(bytes);
}

bool RememberFolderOf(const std::string& stateFile, std::wstring_view picture) {
  if (stateFile.empty()) return false;
  const std::string path = BytesFromWide(picture);
  const size_t slash = path.find_last_of('/');
  if (path.empty() || path[0] != '/' || slash == std::string::npos) return false;
  // A picture at "/pic.jpg" gives the root folder "/".
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  if (!IsFolder(folder)) return false;
  const size_t stateSlash = stateFile.find_last_of('/');
  // A state file directly under the root is refused; otherwise its folders are made with mode
  // 0700.
  if (stateSlash == std::string::npos || stateSlash == 0 ||
      !MakeFolders(stateFile.substr(0, stateSlash)))
    return false;
  const std::string temporary = stateFile + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, folder);
  const bool closed = close(fd) == 0;
  // rename replaces the old file in one step; on any failure the temporary is removed and the old
  // file stays.
  if (!written || !closed || rename(temporary.c_str(), stateFile.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace quenmoor::ui
