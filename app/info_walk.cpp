/*
 * Produces the paths quenmoor-info analyses, one per call. PathWalker hands out its arguments in
 * order, then pulls names from an optional NameList, and with recursion turns a folder into a
 * depth-first walk. That walk is kept as a stack of sorted folder listings, so only the folders on
 * the current branch are held. A set of device and inode pairs stops a folder reached a second
 * time from being listed again. NameList reads its list through getdelim, reusing one buffer, and
 * records why reading stopped early.
 */
#include "app/info_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/imaging/image_type.h"
#include "platform/text/wide_text.h"

namespace quenmoor {

namespace {

// stat follows links, so a link to a folder counts as a folder; a failing stat gives false, so a
// dangling link is handed on as a file.
bool IsFolder(const std::string& path, struct stat& info) {
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HasPictureExtension(const std::string& name) {
  return imaging::PathTypeOf(WideFromBytes(name)).type != imaging::kTypeUnknown;
}

// Avoids a doubled slash for a folder given with a trailing one: "pics/" and "a.jpg" give
// "pics/a.jpg", as do "pics" and "a.jpg".
std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

NameList::NameList(const std::string& path, bool nulSeparated) : nulSeparated_(nulSeparated) {
  if (path == "-") {
    file_ = stdin;
  } else {
    file_ = std::fopen(path.c_str(), "rb");
    ownsFile_ = file_ != nullptr;
  }
  struct stat info {};
  if (file_ == nullptr) {
    failure_ = std::strerror(errno);
  } else if (fstat(fileno(file_), &info) == 0 && S_ISDIR(info.st_mode)) {
    // A folder opens, and fails only at its first read: say so before any work starts.
    failure_ = std::strerror(EISDIR);
    // Only a file this object opened is closed; standard input is left open.
    if (ownsFile_) std::fclose(file_);
    file_ = nullptr;
    ownsFile_ = false;
  }
}

NameList::~NameList() {
  if (ownsFile_) std::fclose(file_);
  std::free(line_);
}

bool NameList::Next(std::string& name) {
  const char separator = nulSeparated_ ? '\0' : '\n';
  while (!ended_) {
    // Cleared so that an end of file, which sets no errno, is not blamed on an older error.
    errno = 0;
    // getdelim grows line_ as needed and updates capacity_; the buffer is released with free in
    // the destructor.
    const ssize_t read = getdelim(&line_, &capacity_, separator, file_);
    if (read < 0) {
      ended_ = true;
      // A plain end of file leaves failure_ empty; only a read error is recorded, as EIO when
      // getdelim left errno at zero.
      if (std::ferror(file_)) failure_ = std::strerror(errno != 0 ? errno : EIO);
      break;
    }
    auto length = static_cast<std::size_t>(read);
    // The last name may lack its separator, so only a separator that is present is dropped:
    // "a.jpg\n" and a final "a.jpg" both give five bytes.
    if (length > 0 && line_[length - 1] == separator) --length;
    if (length == 0) continue;
    // A name cannot hold a NUL: the list was written by find -print0 and is read by lines.
    if (!nulSeparated_ && std::memchr(line_, '\0', length) != nullptr) {
      ended_ = true;
      failure_ =
          "a name holds a NUL byte (names that end in NUL, as find -print0 writes them, need -0)";
      break;
    }
    name.assign(line_, length);
    return true;
  }
  return false;
}

PathWalker::PathWalker(std::vector<std::string> arguments, bool recursive, NameList* list)
    : arguments_(std::move(arguments)), list_(list), recursive_(recursive) {}

bool PathWalker::Enter(const std::string& path, std::string& failure) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    failure = std::string("the folder cannot be read: ") + std::strerror(errno);
    return false;
  }
  // The device and inode pair identifies the folder whatever path reached it; a folder already in
  // the set is treated as done, not as a failure.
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
  // Sorting by bytes gives the same order on every run, whatever order readdir returns.
  std::sort(folder.names.begin(), folder.names.end());
  stack_.push_back(std::move(folder));
  return true;
}

bool PathWalker::Next(WalkItem& item) {
  item.failure.reset();
  for (;;) {
    while (!stack_.empty()) {
      Folder& top = stack_.back();
      // A finished folder is dropped, and the loop resumes with its parent's next name.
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
    std::string argument;
    if (nextArgument_ < arguments_.size()) {
      argument = std::move(arguments_[nextArgument_++]);
    } else if (list_ == nullptr || !list_->Next(argument)) {
      return false;
    }
    struct stat info {};
    // Without -r, a folder argument is not entered; it falls through and is handed on as a file
    // path.
    if (recursive_ && IsFolder(argument, info)) {
      std::string failure;
      if (!Enter(argument, failure)) {
        item.path = argument;
        item.failure = failure;
        return true;
      }
      continue;
    }
    // A file named on the command line or in the list is analysed whatever its name.
    item.path = std::move(argument);
    return true;
  }
}

}  // namespace quenmoor
