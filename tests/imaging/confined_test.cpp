// Confined decoding: a decoder process that breaks a rule or goes over its budget is ended, the
// load fails with a plain reason, and the next load in the same program works. The misdeeds are
// the test build of the decoder program's (quenmoor-decode-test).
#include "platform/imaging/confined.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/imaging/decoder_module.h"
#include "platform/imaging/load_control.h"
#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"

namespace quenmoor::imaging {
namespace {

const std::string kJpeg = QUENMOOR_TEST_DATA "/jpeg/gradient_40x24.jpg";
const std::string kPng = QUENMOOR_TEST_DATA "/png/interlaced_37x23.png";

class Confined : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentConfinement();
    Confinement test = saved_;
    test.program = FindKitFile("quenmoor-decode-test");
    ASSERT_FALSE(test.program.empty());
    SetConfinement(test);
    fd_ = open(kJpeg.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    EndDecoderProcesses();
    SetConfinement(saved_);
    close(fd_);
  }
  void Limit(std::chrono::milliseconds time, std::uint64_t memory) {
    Confinement c = CurrentConfinement();
    c.timeLimit = time;
    c.memoryLimit = memory;
    SetConfinement(c);
  }
  static DecodeJob Job() {
    DecodeJob job;
    job.type = kTypeJpeg;
    job.minLongSide = kPreviewLongSide;
    return job;
  }
  // The program goes on: a picture still loads, with the window's load.
  static void NextLoadWorks() {
    CxImage image;
    ASSERT_TRUE(image.LoadFromFile(WideFromBytes(kPng).c_str(), kTypePng)) << image.LastError();
    EXPECT_EQ(image.PixelWidth(), 37u);
  }
  Confinement saved_;
  int fd_ = -1;
};

TEST_F(Confined, AForbiddenCallKillsTheDecoderAndTheLoadFails) {
  for (const Misbehave m : {Misbehave::kOpenFile, Misbehave::kOpenSocket, Misbehave::kExec}) {
    SCOPED_TRACE(static_cast<int>(m));
    const DecodeAnswer answer = DecodeConfined(fd_, Job(), nullptr, m);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.reason, kForbiddenReason);
    NextLoadWorks();
  }
}

TEST_F(Confined, AMemoryHogFailsWithTheMemoryReason) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator runs without a memory limit";
#endif
  Limit(std::chrono::seconds(60), std::uint64_t{64} << 20);
  const DecodeAnswer answer = DecodeConfined(fd_, Job(), nullptr, Misbehave::kHog);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.reason, kMemoryReason);
  NextLoadWorks();
}

TEST_F(Confined, AHangFailsWithTheTimeReasonAndLaterFilesLoad) {
  Limit(std::chrono::milliseconds(300), CurrentConfinement().memoryLimit);
  const DecodeAnswer answer = DecodeConfined(fd_, Job(), nullptr, Misbehave::kHang);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.reason, kTimeReason);
  NextLoadWorks();
}

// The limit is on the processor time a load takes: a decoder that waits (as it does on a machine
// busy with other work) is not failed for the time that passes, until three times the limit.
TEST_F(Confined, TheTimeLimitCountsProcessorTimeAndBoundsWaiting) {
  Limit(std::chrono::milliseconds(250), CurrentConfinement().memoryLimit);
  const DecodeAnswer waited = DecodeConfined(fd_, Job(), nullptr, Misbehave::kIdle);
  EXPECT_FALSE(waited.ok);
  EXPECT_EQ(waited.reason, "waited");

  Limit(std::chrono::milliseconds(100), CurrentConfinement().memoryLimit);
  const DecodeAnswer waitedTooLong = DecodeConfined(fd_, Job(), nullptr, Misbehave::kIdle);
  EXPECT_FALSE(waitedTooLong.ok);
  EXPECT_EQ(waitedTooLong.reason, kTimeReason);
  // The next load with the usual limit: a sanitized program's start alone takes 100 ms.
  Limit(std::chrono::seconds(10), CurrentConfinement().memoryLimit);
  NextLoadWorks();
}

// The window's stop ends a load that would otherwise run to the time limit.
TEST_F(Confined, AStopEndsARunningLoad) {
  Limit(std::chrono::minutes(10), CurrentConfinement().memoryLimit);
  LoadControl control;
  std::thread stopper([&control] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    control.stop = true;
  });
  const DecodeAnswer answer = DecodeConfined(fd_, Job(), &control, Misbehave::kHang);
  stopper.join();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.reason, kStoppedReason);
  NextLoadWorks();
}

// The decoder program made for use honours none of the test build's requests.
TEST_F(Confined, TheInstalledProgramRefusesTestRequests) {
  Confinement c = CurrentConfinement();
  c.program.clear();
  SetConfinement(c);
  const DecodeAnswer answer = DecodeConfined(fd_, Job(), nullptr, Misbehave::kOpenFile);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.reason, "this decoder program takes no test requests");
}

// A thread reuses its processes: one for the kit's own decoders, one per family module, each
// replaced after its number of files or when it was killed.
TEST_F(Confined, ProcessesAreReusedAndReplaced) {
  Confinement c = CurrentConfinement();
  c.filesPerProcess = 3;
  SetConfinement(c);
  auto pids = [] {
    std::vector<std::pair<std::string, int>> list;
    for (const DecoderProcessInfo& p : DecoderProcessesOfThisThread())
      list.emplace_back(p.family, p.pid);
    return list;
  };
  ASSERT_TRUE(DecodeConfined(fd_, Job()).ok);
  const auto first = pids();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].first, "");
  ASSERT_TRUE(DecodeConfined(fd_, Job()).ok);
  EXPECT_EQ(pids(), first);
  ASSERT_TRUE(DecodeConfined(fd_, Job()).ok);  // its third file: it is replaced
  EXPECT_TRUE(pids().empty());

  // A PNG goes on from the plain process to the png family's.
  const int png = open(kPng.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(png, 0);
  DecodeJob job = Job();
  job.type = kTypePng;
  const DecodeAnswer answer = DecodeConfined(png, job);
  close(png);
  ASSERT_TRUE(answer.ok) << answer.reason;
  EXPECT_EQ(answer.type, kTypePng);
  const auto both = pids();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].first, "");
  EXPECT_EQ(both[1].first, "png");

  EXPECT_EQ(DecodeConfined(fd_, Job(), nullptr, Misbehave::kExec).reason, kForbiddenReason);
  ASSERT_EQ(pids().size(), 1u);
  EXPECT_EQ(pids()[0].first, "png");
}

}  // namespace
}  // namespace quenmoor::imaging
