// The files quenmoor-info analyses, one at a time: the arguments in their order, then the names of
// a list of files, and with -r the pictures inside folders, all found as they are needed so that a
// huge tree or list never sits in memory.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quenmoor {

struct WalkItem {
  std::string path;
  // Set when the item is a folder that could not be read: why, in plain words.
  std::optional<std::string> failure;
};

// The names a list of files holds (--files-from), read one at a time. A name is the bytes up to a
// newline, or up to a NUL byte with `nulSeparated` (as find -print0 writes them): a CR before the
// newline is part of it, as is every other byte. Empty names are skipped; the last name needs no
// separator after it.
class NameList {
 public:
  // Opens the list; "-" is standard input. When it cannot be opened, Failure() tells why.
  NameList(const std::string& path, bool nulSeparated);
  ~NameList();
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // The next name; false at the end of the list, or when it cannot be read on (Failure()).
  bool Next(std::string& name);
  // Why the list could not be opened or read to its end, in plain words; empty when it was.
  const std::string& Failure() const { return failure_; }

 private:
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  bool nulSeparated_;
  bool ended_ = false;
  char* line_ = nullptr;  // getdelim's buffer, as long as the longest name so far
  std::size_t capacity_ = 0;
  std::string failure_;
};

class PathWalker {
 public:
  // `list`, when given, names more files after the arguments; it must outlive the walker.
  PathWalker(std::vector<std::string> arguments, bool recursive, NameList* list = nullptr);

  // The next file to analyse, false at the end. Inside a folder: entries sorted by their names'
  // bytes, each sub-folder walked where its name sorts; hidden entries (names starting with '.')
  // are skipped, so are files whose names have no picture extension; a folder reached a second
  // time (through a link) is not walked again, which ends link loops.
  bool Next(WalkItem& item);

 private:
  struct Folder {
    std::string path;
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  // Reads a folder's entries; false (and `failure`) when it cannot be read.
  bool Enter(const std::string& path, std::string& failure);

  std::vector<std::string> arguments_;
  std::size_t nextArgument_ = 0;
  NameList* list_;
  bool recursive_;
  std::vector<Folder> stack_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace quenmoor
