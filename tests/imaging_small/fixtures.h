// The good and malformed fixtures written by tests/data/make_small_fixtures.py.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/imaging_small/support.h"

namespace quenmoor::imaging::test {

// Formats whose fixtures the script writes, by folder.
inline const std::vector<std::string>& FixtureFolders() {
  // BadFixtures walks these folders in this order. A folder without a "bad" subfolder is skipped,
  // not treated as an error.
  static const std::vector<std::string> kFolders = {"bmp", "ico", "pcx", "pgx",
                                                    "pnm", "ras", "tga", "wbmp"};
  return kFolders;
}

// Keeps the text before the first '/', so "bmp/bad/x.bmp" gives "bmp". With no slash, find returns
// npos and the whole string is returned.
inline std::string FolderOf(const std::string& relative) {
  return relative.substr(0, relative.find('/'));
}

// A good picture: "folder/name.ext" and its size; its pixels are in "folder/name.rgba".
struct Fixture {
  std::string path;
  // The sizes default to zero, so a list line missing its numbers still yields a Fixture, with
  // zero width and height.
  std::uint32_t width = 0, height = 0;
};

inline void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.path;
}

// Reads small_fixtures.txt, one "path width height" per line, skipping empty lines and lines
// starting with '#'. If the file cannot be opened, getline fails at once and the list comes back
// empty.
inline std::vector<Fixture> GoodFixtures() {
  std::vector<Fixture> all;
  std::ifstream list(DataPath("small_fixtures.txt"));
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Fixture f;
    fields >> f.path >> f.width >> f.height;
    all.push_back(f);
  }
  return all;
}

inline std::vector<std::uint8_t> ExpectedPixels(const Fixture& f) {
  // Replaces everything after the last '.' with "rgba", so "pnm/a.pbm" reads "pnm/a.rgba".
  return ReadFileBytes(DataPath(f.path.substr(0, f.path.rfind('.')) + ".rgba"));
}

inline std::vector<std::string> BadFixtures() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  for (const auto& folder : FixtureFolders()) {
    const fs::path dir = DataPath(folder + "/bad");
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(folder + "/bad/" + entry.path().filename().string());
  }
  // Directory iteration order is unspecified, so sorting keeps the parameter order and generated
  // test names stable from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// These Path overloads let the single TestName template serve both string and Fixture parameters.
inline std::string Path(const std::string& s) {
  return s;
}
inline std::string Path(const Fixture& f) {
  return f.path;
}

template <typename T>
std::string TestName(const ::testing::TestParamInfo<T>& info) {
  std::string name = Path(info.param);
  // gtest names may hold only letters, digits and '_', so every other character becomes '_':
  // "bmp/bad/huge.bmp" becomes "bmp_bad_huge_bmp".
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace quenmoor::imaging::test
