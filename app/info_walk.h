// The files quenmoor-info analyses, one at a time: the arguments in their order, and with -r the
// pictures inside folders, found as they are needed so that a huge tree never sits in memory.
#pragma once

#include <dirent.h>
#include <sys/types.h>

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

class PathWalker {
 public:
  PathWalker(std::vector<std::string> arguments, bool recursive);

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
  bool recursive_;
  std::vector<Folder> stack_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace quenmoor
