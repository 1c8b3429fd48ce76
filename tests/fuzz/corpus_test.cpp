// Runs a fuzz target over its stored corpus: every seed picture and every input the fuzzers kept.
// A crash, a sanitizer report or a broken decoder contract fails the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> parts;
  std::stringstream s(list);
  for (std::string part; std::getline(s, part, ':');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

TEST(FuzzCorpus, EveryStoredInputRunsCleanly) {
  int inputs = 0;
  for (const std::string& dir : Split(QUENMOOR_FUZZ_CORPUS)) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
      ++inputs;
    }
  }
  // Truncations of nothing and of one byte, which no stored file covers.
  const std::uint8_t one = 0xFF;
  LLVMFuzzerTestOneInput(&one, 0);
  LLVMFuzzerTestOneInput(&one, 1);
  EXPECT_GT(inputs, 0) << "no corpus in " << QUENMOOR_FUZZ_CORPUS;
}

}  // namespace
