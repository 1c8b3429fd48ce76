#include "app/info_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/imaging/image_type.h"
#include "platform/text/wide_text.h"

namespace quenmoor {

namespace {

bool IsFolder(const std::string& path, struct stat& info) {
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HasPictureExtension(const std::string& name) {
  return imaging::PathTypeOf(WideFromBytes(name)).type != imaging::kTypeUnknown;
}

std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

PathWalker::PathWalker(std::vector<std::string> arguments, bool recursive)
    : arguments_(std::move(arguments)), recursive_(recursive) {}

bool PathWalker::Enter(const std::string& path, std::string& failure) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    failure = std::string("the folder cannot be read: ") + std::strerror(errno);
    return false;
  }
  if (!visited_.insert({info.st_dev, info.st_ino}).second) return true;  // seen: a link loop
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    failure = std::string("the folder cannot be read: ") + std::strerror(errno);
    return false;
  }
  Folder folder;
  folder.path = path;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // ".", ".." and hidden entries
    folder.names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(folder.names.begin(), folder.names.end());
  stack_.push_back(std::move(folder));
  return true;
}

bool PathWalker::Next(WalkItem& item) {
  item.failure.reset();
  for (;;) {
    while (!stack_.empty()) {
      Folder& top = stack_.back();
      if (top.next == top.names.size()) {
        stack_.pop_back();
        continue;
      }
      const std::string path = Join(top.path, top.names[top.next++]);
      struct stat info {};
      if (IsFolder(path, info)) {
        std::string failure;
        if (!Enter(path, failure)) {
          item.path = path;
          item.failure = failure;
          return true;
        }
        continue;
      }
      // Pictures by name, as the window picks them; a dangling link fails when it is opened.
      if (HasPictureExtension(path)) {
        item.path = path;
        return true;
      }
    }
    if (nextArgument_ == arguments_.size()) return false;
    const std::string& argument = arguments_[nextArgument_++];
    struct stat info {};
    if (recursive_ && IsFolder(argument, info)) {
      std::string failure;
      if (!Enter(argument, failure)) {
        item.path = argument;
        item.failure = failure;
        return true;
      }
      continue;
    }
    // A file named on the command line is analysed whatever its name.
    item.path = argument;
    return true;
  }
}

}  // namespace quenmoor
