// quenmoor-info --files-from: names read from a list file or standard input, by lines or ended by
// NUL, after the names on the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/info_report.h"
#include "platform/text/wide_text.h"
#include "tests/app/run_process.h"

namespace quenmoor {
namespace {

using testing::RunProcess;
using namespace std::string_literals;

// This is the fixtures folder given at build time.
const std::string kData = QUENMOOR_TEST_DATA;

// The "location" of each JSON line, as written (escaped); a line without one shows as "?".
std::vector<std::string> Locations(const std::string& out) {
  // Each output line gives one entry. A line holding "\"location\": " yields the quoted text up to
  // and including the quote before the next ", ", kept escaped; a line without it yields "?".
  std::vector<std::string> found;
  const std::string key = "\"location\": ";
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    const std::size_t at = line.find(key);
    const std::size_t close = at == std::string::npos ? at : line.find("\", ", at + key.size());
    found.push_back(close == std::string::npos
                        ? "?"
                        : line.substr(at + key.size(), close + 1 - at - key.size()));
    // When the output ends in a newline, start reaches its size and the loop stops, so no empty
    // trailing entry is added. Empty output yields an empty list.
    start = end + 1;
  }
  return found;
}

class InfoList : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/quenmoor-list-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::filesystem::create_directory(dir_ + "/sub");
    // The name holding a newline can only be listed when names end in NUL. sub/e.png is found only
    // when -r walks the listed folder.
    for (const char* name : {"a.png", "b c.png", "new\nline.png", "d.png", "sub/e.png"})
      std::filesystem::copy_file(kData + "/png/palette_16x16.png", dir_ + "/" + name);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Every '%' becomes the test folder's path and a slash.
  std::string Expand(const std::string& text) const {
    std::string out;
    // For example, "%a.png" becomes the test folder's path, then "/a.png".
    for (char c : text) out += c == '%' ? dir_ + "/" : std::string(1, c);
    return out;
  }
  std::string WriteList(const std::string& bytes) const {
    const std::string path = dir_ + "/list";
    // The file is written in binary so that CR and NUL bytes reach the list unchanged. The
    // temporary stream is closed at the end of the statement, before the program reads the list.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
  std::string Json(const std::string& name) const {
    // The expected location is the same escaped JSON string that the program writes for the full
    // path.
    return JsonString(WideFromBytes(dir_ + "/" + name));
  }
  std::string dir_;
};

TEST_F(InfoList, ReadsTheNamesInOrderAfterTheArguments) {
  // Lists holding NUL bytes use the s suffix. A plain string literal would end at the first NUL.
  const struct Case {
    const char* what;
    std::string list;               // '%' is the folder
    std::vector<std::string> args;  // "LIST" is the list file's path; '%' the folder
    bool onStdin;
    std::vector<std::string> want;  // the files reported, in order
    int status;
  } cases[] = {
      {"lines, the last without a newline",
       "%a.png\n%b c.png\n%d.png",
       {"--json", "--files-from", "LIST"},
       false,
       {"a.png", "b c.png", "d.png"},
       0},
      {"empty lines are skipped",
       "\n%a.png\n\n\n%d.png\n\n",
       {"--json", "--files-from", "LIST"},
       false,
       {"a.png", "d.png"},
       0},
      {"names ended by NUL may hold newlines; empty names are skipped",
       "%a.png\0%new\nline.png\0\0%b c.png"s,
       {"--json", "--files-from", "LIST", "-0"},
       false,
       {"a.png", "new\nline.png", "b c.png"},
       0},
      {"standard input",
       "%d.png\n%a.png\n",
       {"--json", "--files-from", "-"},
       true,
       {"d.png", "a.png"},
       0},
      {"standard input, NUL-separated, --files-from=",
       "%new\nline.png\0%d.png\0"s,
       {"--null", "--json", "--files-from=-"},
       true,
       {"new\nline.png", "d.png"},
       0},
      {"names on the command line come first",
       "%b c.png\n",
       {"--json", "%d.png", "--files-from", "LIST", "%a.png"},
       false,
       {"d.png", "a.png", "b c.png"},
       0},
      {"a name that does not exist fails and the rest goes on",
       "%a.png\n%missing.png\n%d.png\n",
       {"--json", "--files-from", "LIST"},
       false,
       {"a.png", "missing.png", "d.png"},
       1},
      {"the CR of a CRLF line is part of the name",
       "%a.png\r\n",
       {"--json", "--files-from", "LIST"},
       false,
       {"a.png\r"},
       1},
      {"with -r a listed folder is walked",
       "%sub\n%a.png\n",
       {"--json", "-r", "--files-from", "LIST"},
       false,
       {"sub/e.png", "a.png"},
       0},
      {"an empty list", "", {"--json", "--files-from", "LIST"}, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string listed = Expand(c.list);
    const std::string list = WriteList(listed);
    std::vector<std::string> args;
    // Only the literal "LIST" argument becomes the list's path; every other argument has its '%'
    // expanded.
    for (const std::string& a : c.args) args.push_back(a == "LIST" ? list : Expand(a));
    const auto r = RunProcess(QUENMOOR_INFO, args,
                              c.onStdin ? std::optional<std::string>(listed) : std::nullopt);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::vector<std::string> want;
    // The CRLF case expects "a.png\r" with status 1: that file does not exist, yet it is still
    // reported with its location.
    for (const std::string& name : c.want) want.push_back(Json(name));
    EXPECT_EQ(Locations(r.out), want) << r.out;
  }
}

// Many names on several threads come back in the list's order, one JSON line each.
TEST_F(InfoList, KeepsTheOrderWithSeveralJobs) {
  const char* names[] = {"a.png", "new\nline.png", "b c.png", "d.png"};
  std::string list;
  std::vector<std::string> want;
  for (int i = 0; i < 60; ++i) {
    // The 60 names cycle through the four files, NUL-ended, so a name holding a newline is also
    // mixed in.
    list += dir_ + "/" + names[i % 4] + '\0';
    want.push_back(Json(names[i % 4]));
  }
  const auto r = RunProcess(QUENMOOR_INFO, {"-j", "3", "--json", "-0", "--files-from", "-"}, list);
  EXPECT_EQ(r.status, 0) << r.err;
  // The order must match the list's order exactly even with three jobs.
  EXPECT_EQ(Locations(r.out), want);
}

// A listed file that fails is reported on stderr exactly as when it is named on the command line.
TEST_F(InfoList, AFailingNameReadsAsOnTheCommandLine) {
  const std::string missing = dir_ + "/missing.jpg";
  const auto listed = RunProcess(QUENMOOR_INFO, {"--files-from", WriteList(missing + "\n")});
  const auto named = RunProcess(QUENMOOR_INFO, {missing});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(named.err, "");
  // Standard error must be identical byte for byte, whether the name came from a list or from the
  // command line.
  EXPECT_EQ(listed.err, named.err);
}

// A list that cannot be read is a wrong argument: status 2, one line on stderr, nothing analysed.
TEST_F(InfoList, AListThatCannotBeReadIsAWrongArgument) {
  const std::string list = WriteList(Expand("%a.png\n"));
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> input;
    std::string reason;
  } cases[] = {
      {{"--files-from", dir_ + "/nowhere"},
       std::nullopt,
       "the list of files '" + dir_ + "/nowhere' cannot be opened: No such file or directory"},
      {{"--files-from", dir_}, std::nullopt, "cannot be opened: Is a directory"},
      {{"--files-from"}, std::nullopt, "--files-from needs a file"},
      {{"--files-from", list, "--files-from", list}, std::nullopt, "--files-from is given twice"},
      {{"-0", Expand("%a.png")}, std::nullopt, "-0 needs --files-from"},
      {{"--files-from", list, "--pixels", "10", "10"}, std::nullopt, "cannot be mixed"},
      // find -print0's output read by lines.
      {{"--files-from", "-"},
       Expand("%a.png\0%d.png\0"s),
       "the list of files on standard input could not be read to its end: a name holds a NUL "
       "byte (names that end in NUL, as find -print0 writes them, need -0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const auto r = RunProcess(QUENMOOR_INFO, c.args, c.input);
    // Each of these must fail before any file is analysed, so standard output stays empty.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // The reason must fit on one line with a single trailing newline.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

}  // namespace
}  // namespace quenmoor
