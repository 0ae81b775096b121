#include "sensor/deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "output/trace.h"
#include "tests/outcome_text.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

// A bound the watchdog cannot reach while a test runs. A test that needs the deadline in a
// particular stage starts the watchdog with it, enters the stage, and only then gives the real
// bound (counted from the start as ever), so a slow machine cannot let the deadline pass first.
constexpr std::chrono::hours kHeld{1};

using namespace std::chrono_literals;

const std::string kMessage = "Error 1009: Run deadline of 20 s passed during timer read";

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

TEST(RunDeadline, MessageNamesTheStageAndTheBound) {
  EXPECT_EQ(DeadlineMessage("timer read", kRunDeadline), kMessage);
  EXPECT_EQ(DeadlineMessage("connection", 1500ms), "Error 1009: Run deadline of 2 s passed during connection");
  EXPECT_LE(kRunDeadline, 30s) << "well below the 60 s a monitor grants a sensor";
  EXPECT_GE(kRunDeadline, 15s) << "room for a silent controller's two attempts, the retry pause and the closing pause";
}

TEST(RunDeadline, StartUpErrorDocumentIsComplete) {
  TTestOutcome out;
  out.EndWithStartupError("Error 1006: Profile /x/ missing...");
  out.FinishAtDeadline(kMessage);
  EXPECT_EQ(out.Text(), "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1006: Profile /x/ missing...</Text>\r\n\r\n</Prtg>\r\n");
}

TEST(RunDeadline, RunThatEndsInTimeIsLeftAlone) {
  TTempDir dir;
  std::string path = dir.Path() + "/out.txt";
  std::FILE* sink = std::fopen(path.c_str(), "wb");
  ASSERT_NE(sink, nullptr);
  {
    TRunOutcome out(sink);
    TTrace trace;
    TRunDeadline deadline(out, trace, kHeld);
    deadline.Enter("timer read");
    out.ReachController();
    out.EndNormally();
    out.Write();
  }
  std::fclose(sink);
  EXPECT_EQ(ReadFile(path), "\r\n<Prtg>\r\n\r\n</Prtg>\r\n\r\n");
}

// A run that ended in time disarms the watchdog, which then never expires: the bound moved to
// one already passed wakes it, and it ends instead of adding the deadline's error (which would
// end this process).
TEST(RunDeadline, DisarmedWatchdogNeverExpires) {
  TTempDir dir;
  std::string path = dir.Path() + "/out.txt";
  std::FILE* sink = std::fopen(path.c_str(), "wb");
  ASSERT_NE(sink, nullptr);
  {
    TRunOutcome out(sink);
    out.SetFlavour(FlavourOf(kConText));
    TTrace trace;
    TRunDeadline deadline(out, trace, 60s);
    deadline.Enter("timer read");
    out.ReachController();
    out.AddChannel(Channel("T10: Pump", 150, "Sec"));
    out.EndNormally();
    out.Write();
    EXPECT_TRUE(deadline.Disarm());
    deadline.SetBound(0ms);
  }
  std::fclose(sink);
  EXPECT_EQ(ReadFile(path).find("Error 1009"), std::string::npos);
}

// Once the bound passed, the watchdog is ending the process: Disarm says so, and the watchdog
// still ends it with its document completed. The hook holds the watchdog inside its end until
// the run has asked.
void RunDisarmedAtTheDeadline(const std::string& directory) {
  std::FILE* sink = std::fopen((directory + "/out.txt").c_str(), "wb");
  TRunOutcome out(sink);
  out.SetFlavour(FlavourOf(kConText));
  TTrace trace;
  std::promise<void> expiring;
  std::promise<void> asked;
  std::shared_future<void> answered = asked.get_future().share();
  TRunDeadline deadline(out, trace, kHeld, [&](TDeadlinePoint point) {
    if (point != dpTraceSealed) return;
    expiring.set_value();
    answered.wait();
  });
  deadline.Enter("timer read");
  deadline.SetBound(10ms);
  expiring.get_future().wait();
  std::fprintf(stderr, "disarmed: %s\n", deadline.Disarm() ? "yes" : "no");
  asked.set_value();
  std::this_thread::sleep_for(30s);
  std::exit(3);
}

TEST(RunDeadlineDeathTest, DisarmAfterTheBoundLeavesTheEndToTheWatchdog) {
  TTempDir dir;
  EXPECT_EXIT(RunDisarmedAtTheDeadline(dir.Path()), ::testing::ExitedWithCode(0), "disarmed: no");
  EXPECT_EQ(ReadFile(dir.Path() + "/out.txt"), "Error 1009: Run deadline of 1 s passed during timer read\r\n");
}

// A run stuck in a stage: the watchdog completes the document and the trace, and ends the
// process with exit code 0 while the run's thread is still stuck. (The death tests fork without
// a new start, so the child writes into the parent's temporary directory.)
void StuckRun(const std::string& directory) {
  std::FILE* sink = std::fopen((directory + "/out.txt").c_str(), "wb");
  TRunOutcome out(sink);
  out.SetFlavour(FlavourOf(kStatistic));
  TTrace trace;
  trace.Open(directory);
  TRunDeadline deadline(out, trace, kHeld);
  out.ReachController();
  out.AddChannel(Channel("T10: Pump", 150, "Sec"));
  trace.Line("SET T Start=10, Items=1, Size=2");
  deadline.Enter("timer read");
  deadline.SetBound(1s);
  std::this_thread::sleep_for(30s);
  std::fprintf(stderr, "not stopped\n");
  std::exit(3);
}

TEST(RunDeadlineDeathTest, StuckRunEndsWithItsDocumentCompleted) {
  TTempDir dir;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EXIT(StuckRun(dir.Path()), ::testing::ExitedWithCode(0), "");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(ReadFile(dir.Path() + "/out.txt"),
            "Message.T10__Pump: T10: Pump (Sec)\r\nStatistic.T10__Pump: 150\r\n\r\n"
            "# Error: Error 1009: Run deadline of 1 s passed during timer read\r\n\r\n");
  std::string trace = ReadFile(dir.Path() + "/Profiler.Trc");
  EXPECT_NE(trace.find(" SET T Start=10, Items=1, Size=2\r\n"), std::string::npos) << trace;
  EXPECT_TRUE(trace.ends_with(" ZEL Error 1009: Run deadline of 1 s passed during timer read\r\n")) << trace;
}

// A line of the run that comes in the worst moment: after the watchdog sealed the trace and
// before it writes its own line. It never reaches the file, so the watchdog's line is the last
// and the run cannot keep the watchdog from the lock by writing without a pause.
void RunTracingAtTheDeadline(const std::string& directory) {
  std::FILE* sink = std::fopen((directory + "/out.txt").c_str(), "wb");
  TRunOutcome out(sink);
  TTrace trace;
  trace.Open(directory);
  trace.Line("DMP 21 50 02 75 31 80 14 50");
  TRunDeadline deadline(out, trace, kHeld, [&trace](TDeadlinePoint point) {
    if (point == dpTraceSealed) trace.Line("DMP the run's line after the seal");
  });
  deadline.Enter("timer read");
  deadline.SetBound(10ms);
  std::this_thread::sleep_for(30s);
  std::exit(3);
}

TEST(RunDeadlineDeathTest, NoLineOfTheRunFollowsTheDeadlineInTheTrace) {
  TTempDir dir;
  EXPECT_EXIT(RunTracingAtTheDeadline(dir.Path()), ::testing::ExitedWithCode(0), "");
  const std::string trace = ReadFile(dir.Path() + "/Profiler.Trc");
  EXPECT_NE(trace.find(" DMP 21 50"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("after the seal"), std::string::npos) << trace;
  EXPECT_TRUE(trace.ends_with(" ZEL Error 1009: Run deadline of 1 s passed during timer read\r\n")) << trace;
}

// A plugin's shorter -t moves the bound of a watchdog that already waits for the longer one: the
// run ends at the shorter bound. The hook holds the run until the watchdog waits.
void RunWhoseBoundShrinks(const std::string& directory) {
  std::FILE* sink = std::fopen((directory + "/out.txt").c_str(), "wb");
  TRunOutcome out(sink);
  out.SetFlavour(FlavourOf(kConText));
  TTrace trace;
  std::promise<void> waiting;
  std::atomic<bool> told = false;
  TRunDeadline deadline(out, trace, 60s, [&](TDeadlinePoint point) {
    if (point == dpWaiting && !told.exchange(true)) waiting.set_value();
  });
  waiting.get_future().wait();
  deadline.Enter("connection");
  deadline.SetBound(1s);
  std::this_thread::sleep_for(30s);
  std::exit(3);
}

TEST(RunDeadlineDeathTest, ShorterBoundReachesAWaitingWatchdog) {
  TTempDir dir;
  EXPECT_EXIT(RunWhoseBoundShrinks(dir.Path()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(dir.Path() + "/out.txt"), "Error 1009: Run deadline of 1 s passed during connection\r\n");
}

// A write of the run that holds the output's lock does not keep the watchdog from ending the
// process; what the watchdog cannot write without interleaving, it leaves out.
void RunStuckInAWrite(const std::string& directory) {
  std::FILE* sink = std::fopen((directory + "/out.txt").c_str(), "wb");
  TRunOutcome out(sink);
  out.SetFlavour(FlavourOf(kConText));
  TTrace trace;
  out.ReachController();
  TRunDeadline deadline(out, trace, 1s);
  std::thread writer([&out] {
    std::lock_guard hold(out.Lock());
    std::this_thread::sleep_for(30s);
  });
  writer.join();
  std::exit(3);
}

TEST(RunDeadlineDeathTest, WriteStuckOnTheLockDoesNotHoldTheEnd) {
  TTempDir dir;
  EXPECT_EXIT(RunStuckInAWrite(dir.Path()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(dir.Path() + "/out.txt"), "");
}

// In the plugin flavour a deadline that passes outside the controller's exchanges ends the run
// UNKNOWN: its result and its exit code say so.
void StuckPluginRun(const std::string& directory) {
  std::FILE* sink = std::fopen((directory + "/out.txt").c_str(), "wb");
  TRunOutcome out(sink);
  out.SetFlavour(FlavourOf(kPlugin));
  TTrace trace;
  TRunDeadline deadline(out, trace, kHeld);
  out.ReachController();
  out.AddChannel(Channel("T10: Pump", 150, "Sec", tfSec));
  deadline.Enter("disconnection");
  deadline.SetBound(1s);
  std::this_thread::sleep_for(30s);
  std::exit(0);
}

TEST(RunDeadlineDeathTest, PluginRunEndsUnknown) {
  TTempDir dir;
  EXPECT_EXIT(StuckPluginRun(dir.Path()), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadFile(dir.Path() + "/out.txt"),
            "S7 TIMERS UNKNOWN: Error 1009: Run deadline of 1 s passed during disconnection|'T10: Pump'=150s\n"
            "T10: Pump = 150 Sec\n");
}

// A plugin run stuck while the controller is reached or read: a network timeout, CRITICAL, or the
// state a plugin's -t SECONDS:STATE chose.
void StuckPluginConnection(const std::string& directory, std::optional<TPluginState> timeoutState) {
  std::FILE* sink = std::fopen((directory + "/out.txt").c_str(), "wb");
  TRunOutcome out(sink);
  out.SetFlavour(FlavourOf(kPlugin));
  if (timeoutState) out.SetTimeoutState(*timeoutState);
  TTrace trace;
  TRunDeadline deadline(out, trace, kHeld);
  deadline.Enter("profile read");
  out.ReachController();
  deadline.Enter("connection", TRunDeadline::skController);
  deadline.SetBound(1s);
  std::this_thread::sleep_for(30s);
  std::exit(0);
}

TEST(RunDeadlineDeathTest, PluginRunStuckWithTheControllerEndsCritical) {
  TTempDir dir;
  EXPECT_EXIT(StuckPluginConnection(dir.Path(), std::nullopt), ::testing::ExitedWithCode(2), "");
  EXPECT_EQ(ReadFile(dir.Path() + "/out.txt"),
            "S7 TIMERS CRITICAL: Error 1009: Run deadline of 1 s passed during connection\n");
}

TEST(RunDeadlineDeathTest, PluginRunStuckWithTheControllerTakesTheChosenState) {
  TTempDir dir;
  EXPECT_EXIT(StuckPluginConnection(dir.Path(), psWarning), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadFile(dir.Path() + "/out.txt"),
            "S7 TIMERS WARNING: Error 1009: Run deadline of 1 s passed during connection\n");
}

}  // namespace
}  // namespace morvane
