/*
 * Runs the built quenmoor-info program as a child process and checks its exit status, standard
 * output and standard error. The cases cover reports made from pixel counts alone, in labelled
 * text, JSON and CSV, and print plans for custom sizes and a viewing distance. Bad arguments and
 * silly plans must fail with status 2, an empty standard output and a single line of reason. The
 * help text must name every option and limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/run_process.h"

namespace quenmoor {
namespace {

using testing::RunProcess;

// Every case goes through here, so each test runs a fresh process at the path QUENMOOR_INFO names.
testing::ProcessResult Info(const std::vector<std::string>& args) {
  return RunProcess(QUENMOOR_INFO, args);
}

TEST(InfoCli, PrintsLabelledLines) {
  // With no file there are no Format or Location lines. 2500 bytes shows as "3 KB".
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
  // Options may come in any order. 1000000001 bytes shows as "1000 MB". The inner quotes of the
  // inch text are escaped as \" inside the JSON string.
  auto r = Info({"--json", "--pixels", "167", "167", "--bytes", "1000000001"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\"size\": \"1000 MB (Mega Bytes)\", \"dimensions\": \"167 X 167 Pixels\", "
            "\"aspect_ratio\": \" 1.00 (1:1)\", \"max_print_cm\": \"17 X 17 cm\", "
            "\"max_print_in\": \"6.6\\\" X 6.6\\\"\", \"max_print_width\": 16.7, "
            "\"printable\": true, \"portrait\": false}\n");

  // Without --bytes the "size" key is left out entirely. max_print_width keeps its fraction
  // (293.33334), while the text rounds it to 293.
  r = Info({"--pixels", "4000", "3000", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("\"size\""), std::string::npos);
  EXPECT_NE(r.out.find("\"max_print_width\": 293.33334,"), std::string::npos);

  // 167 x 167 is printable, but a picture only 166 wide is not. Its height of 500 above its width
  // makes it portrait.
  r = Info({"--json", "--pixels", "166", "500"});
  EXPECT_NE(r.out.find("\"max_print_cm\": \"Too Small\", \"max_print_in\": \"Too Small\""),
            std::string::npos);
  EXPECT_NE(r.out.find("\"printable\": false, \"portrait\": true"), std::string::npos);
}

TEST(InfoCli, AcceptsTheLimits) {
  // Pixels start at 1, but a byte count of 0 is accepted.
  EXPECT_EQ(Info({"--pixels", "1", "1", "--bytes", "0"}).status, 0);
  // These are the largest signed 32-bit and 64-bit values. The next case list shows that one more
  // than either is refused.
  const auto r = Info({"--pixels", "2147483647", "2147483647", "--bytes", "9223372036854775807"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Dimensions: 2147483647 X 2147483647 Pixels\n"), std::string::npos);
}

TEST(InfoCli, RejectsBadArgumentsWithOneLineAndStatus2) {
  // Each entry breaks one rule: a missing count, zero, a sign (even '+'), letters, a decimal or
  // exponent, a leading space, a value one past the limit, a repeated --pixels, --bytes without
  // --pixels, an unknown option, or an empty string.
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
    // Brackets make empty or space-led arguments visible in a failure message.
    for (const auto& a : args) shown += "[" + a + "] ";
    const auto r = Info(args);
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    ASSERT_FALSE(r.err.empty()) << shown;
    // The only newline must be the last character, so the reason is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << r.err;
  }
}

// The planner's worked case: a 6000 x 4000 picture judged at custom sizes and from a distance.
TEST(InfoCli, PlansCustomSizesAndADistance) {
  auto r = Info(
      {"--pixels", "6000", "4000", "--print", "20x30cm", "--print", "60x90cm", "--distance", "3m"});
  EXPECT_EQ(r.status, 0);
  // 6000 px over a 30 cm side gives 200.0 pixels per cm, and over 90 cm gives 66.7. The 20 x 30
  // request is turned to 30 x 20 to match the landscape 3:2 picture, so nothing is cropped.
  EXPECT_EQ(r.out,
            "Dimensions: 6000 X 4000 Pixels\n"
            "Aspect ratio:  1.50 (3:2)\n"
            "Max High quality print possible (Centimeter): 330 X 220 cm\n"
            "Max High quality print possible (Inch): 129.9\" X 86.6\"\n"
            "Print 20 x 30 cm (30 x 20 cm): 200.0 pixels per cm, 0.0% cropped, Excellent, sharp "
            "from 17 cm\n"
            "Print 60 x 90 cm (90 x 60 cm): 66.7 pixels per cm, 0.0% cropped, Excellent, sharp "
            "from 52 cm\n"
            "Sharp from 3 m: up to 523.6 x 349.1 cm (206.1 x 137.4 in)\n");

  // --sizes adds the standard ones after the custom one; a finer eye stands farther back.
  r = Info({"--json", "--pixels", "6000", "4000", "--print", "8x10in", "--sizes", "--acuity", "0.5",
            "--distance", "300"});
  EXPECT_EQ(r.status, 0);
  // On a 10 x 8 in print the 4000-pixel height limits: 4000 / 8 = 500 per inch. The width then
  // uses 5000 of 6000 pixels, so 1000 / 6000 = 16.7% is cropped.
  EXPECT_NE(r.out.find("\"sizes\": [{\"print\": \"8 x 10 in\", \"unit\": \"in\", \"width\": 10, "
                       "\"height\": 8, \"pixels_per_unit\": 500.0, \"crop_percent\": 16.7, "
                       "\"quality\": 100, \"verdict\": \"Excellent\", \"sharp_from_cm\": 34.9}, "
                       "{\"print\": \"10 x 15 cm\""),
            std::string::npos)
      << r.out;
  // A distance without a unit is read in cm. With --acuity 0.5 the sharp size is half of the 523.6
  // x 349.1 cm that the first case gives at 3 m.
  EXPECT_NE(r.out.find("\"sharp_at_distance\": {\"distance_cm\": 300, \"max_print_cm\": "
                       "[261.8, 174.5], \"max_print_in\": [103.1, 68.7]}}\n"),
            std::string::npos)
      << r.out;

  // CSV: a verdict and a sharp-from column per size, then the distance's three.
  r = Info({"--csv", "--pixels", "6000", "4000", "--print", "40x60cm", "--distance", "3m"});
  // CSV rows end in CRLF.
  EXPECT_NE(
      r.out.find(",40 x 60 cm,40 x 60 cm sharp_from_cm,distance_cm,"
                 "sharp_max_print_width_cm,sharp_max_print_height_cm,colour_profile,bit_depth\r\n"),
      std::string::npos)
      << r.out;
  // The colour_profile and bit_depth columns stay empty because there is no file.
  EXPECT_NE(r.out.find(",Excellent,34.4,300,523.6,349.1,,\r\n"), std::string::npos) << r.out;
}

// Zero, negative, non-numbers, 1e308, sizes over 100 m, distances over 1 km: status 2 and the
// reason, never an answer.
TEST(InfoCli, RefusesSillyPlansWithTheReason) {
  // 10001 cm is just over the 100 m limit. 1e308 is refused by that range, not as a non-number.
  const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
      {{"--print", "0x60cm"}, "--print: the width must be more than 0"},
      {{"--print", "-40x60cm"}, "--print: the width must be more than 0, not '-40'"},
      {{"--print", "axb"}, "--print: 'b' is not a number"},
      {{"--print", "1e308x60"}, "--print: the width must be at most 100 m"},
      {{"--print", "10001x60cm"}, "--print: the width must be at most 100 m"},
      {{"--print"}, "--print needs a size, such as 40x60cm"},
      {{"--distance", "0"}, "--distance: the distance must be more than 0"},
      {{"--distance", "1.5km"}, "--distance: the distance must be at most 1 km"},
      {{"--distance", "far"}, "--distance: 'far' is not a number"},
      {{"--distance", "3m", "--distance", "4m"}, "--distance is given twice"},
      {{"--acuity", "0"}, "--acuity: the acuity must be from 0.1 to 10 minutes of arc"},
      {{"--acuity", "nan"}, "--acuity: 'nan' is not a number of minutes of arc"},
  };
  for (const auto& [extra, reason] : bad) {
    // Each bad plan is appended to valid pixels, so only the plan can be at fault.
    std::vector<std::string> args = {"--pixels", "6000", "4000"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = Info(args);
    EXPECT_EQ(r.status, 2) << reason;
    EXPECT_EQ(r.out, "") << reason;
    // The reason must come first on standard error, after the program's name.
    EXPECT_EQ(r.err.find("quenmoor-info: " + reason), 0u) << r.err;
  }
}

TEST(InfoCli, HelpDescribesTheArguments) {
  const auto r = Info({"--help"});
  EXPECT_EQ(r.status, 0);
  // These are substring checks only: options, the two numeric limits, example commands and CSV
  // column names.
  for (const char* word : {"--pixels W H",
                           "--bytes N",
                           "--json",
                           "2147483647",
                           "9223372036854775807",
                           "exit status is 2",
                           "--recursive",
                           "--jobs N",
                           "--files-from LIST",
                           "-0, --null",
                           "--fast",
                           "--sizes",
                           "--csv",
                           "location_bytes",
                           "quenmoor-info -r ~/Pictures",
                           "quenmoor-info --sizes photo.jpg",
                           "--print WxH",
                           "--distance D",
                           "--acuity MINUTES",
                           "sharp_from_cm",
                           "print_at_file_dpi_cm",
                           "3438 / ppi"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace quenmoor
