/*
 * Builds a single plain reason from a path and a decoder's message, asking the file system before
 * the decoder.
 */
#include "platform/imaging/load_failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quenmoor::imaging {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string RefusedNameReason(const std::string& path) {
  return IsFolder(path) ? kFolderReason : "the name does not end in a picture's extension";
}

std::string LoadFailureReason(const std::string& path, const std::string& decoderReason) {
  struct stat info {};
  // The first failing check wins, in this order: cannot stat, folder, not regular, unreadable,
  // empty. Only a readable, non-empty regular file falls through to the decoder's words.
  if (stat(path.c_str(), &info) != 0) {
    return std::string("the file cannot be opened: ") + std::strerror(errno);
  }
  if (S_ISDIR(info.st_mode)) return kFolderReason;
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if (access(path.c_str(), R_OK) != 0) {
    return std::string("the file cannot be opened: ") + std::strerror(errno);
  }
  if (info.st_size == 0) return "the file is empty";
  return decoderReason.empty() ? "no decoder accepts the file" : decoderReason;
}

}  // namespace quenmoor::imaging
