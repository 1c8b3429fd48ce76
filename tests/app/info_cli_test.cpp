#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/run_process.h"

namespace quenmoor {
namespace {

using testing::RunProcess;

testing::ProcessResult Info(const std::vector<std::string>& args) {
  return RunProcess(QUENMOOR_INFO, args);
}

TEST(InfoCli, PrintsLabelledLines) {
  const auto r = Info({"--pixels", "4000", "3000", "--bytes", "2500"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Size: 3 KB (Kilo Bytes)\n"
            "Dimensions: 4000 X 3000 Pixels\n"
            "Aspect ratio:  1.33 (4:3)\n"
            "Max High quality print possible (Centimeter): 293 X 221 cm\n"
            "Max High quality print possible (Inch): 115.5\" X 86.8\"\n");
}

TEST(InfoCli, PrintsOneJsonObject) {
  auto r = Info({"--json", "--pixels", "167", "167", "--bytes", "1000000001"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\"size\": \"1000 MB (Mega Bytes)\", \"dimensions\": \"167 X 167 Pixels\", "
            "\"aspect_ratio\": \" 1.00 (1:1)\", \"max_print_cm\": \"17 X 17 cm\", "
            "\"max_print_in\": \"6.6\\\" X 6.6\\\"\", \"max_print_width\": 16.7, "
            "\"printable\": true, \"portrait\": false}\n");

  r = Info({"--pixels", "4000", "3000", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("\"size\""), std::string::npos);
  EXPECT_NE(r.out.find("\"max_print_width\": 293.33334,"), std::string::npos);

  r = Info({"--json", "--pixels", "166", "500"});
  EXPECT_NE(r.out.find("\"max_print_cm\": \"Too Small\", \"max_print_in\": \"Too Small\""),
            std::string::npos);
  EXPECT_NE(r.out.find("\"printable\": false, \"portrait\": true"), std::string::npos);
}

TEST(InfoCli, AcceptsTheLimits) {
  EXPECT_EQ(Info({"--pixels", "1", "1", "--bytes", "0"}).status, 0);
  const auto r = Info({"--pixels", "2147483647", "2147483647", "--bytes", "9223372036854775807"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Dimensions: 2147483647 X 2147483647 Pixels\n"), std::string::npos);
}

TEST(InfoCli, RejectsBadArgumentsWithOneLineAndStatus2) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--pixels"},
      {"--pixels", "100"},
      {"--pixels", "0", "100"},
      {"--pixels", "100", "0"},
      {"--pixels", "-5", "100"},
      {"--pixels", "+5", "100"},
      {"--pixels", "abc", "100"},
      {"--pixels", "10.5", "100"},
      {"--pixels", " 10", "100"},
      {"--pixels", "2147483648", "100"},
      {"--pixels", "100", "99999999999999999999999"},
      {"--pixels", "100", "100", "--bytes"},
      {"--pixels", "100", "100", "--bytes", "-1"},
      {"--pixels", "100", "100", "--bytes", "9223372036854775808"},
      {"--pixels", "100", "100", "--bytes", "1e3"},
      {"--pixels", "100", "100", "--pixels", "5", "5"},
      {"--bytes", "100"},
      {"--pixels", "100", "100", "--frobnicate"},
      {"--pixels", "", "100"},
  };
  for (const auto& args : bad) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "] ";
    const auto r = Info(args);
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    ASSERT_FALSE(r.err.empty()) << shown;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << r.err;
  }
}

TEST(InfoCli, HelpDescribesTheArguments) {
  const auto r = Info({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word :
       {"--pixels W H", "--bytes N", "--json", "2147483647", "9223372036854775807",
        "exit status is 2", "--recursive", "--jobs N", "--fast", "--sizes", "--csv",
        "location_bytes", "quenmoor-info -r ~/Pictures", "quenmoor-info --sizes photo.jpg"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace quenmoor
