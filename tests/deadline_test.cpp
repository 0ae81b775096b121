#include "sensor/deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "output/plugin.h"
#include "output/trace.h"
#include "tests/outcome_text.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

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

// The document at the deadline, for each point the run may have reached, in each flavour.
TEST(RunDeadline, CompletesTheBegunDocumentInItsFlavour) {
  struct TCase {
    const char* Name;
    std::string_view Marker;
    void (*Reach)(TRunOutcome&);
    const char* Expected;
  };
  auto nothing = [](TRunOutcome&) {};
  auto header = [](TRunOutcome& out) { out.Begin(); };
  auto channel = [](TRunOutcome& out) {
    out.Begin();
    out.AddChannel(Channel("T10: Pump", 150, "Sec"));
  };
  auto footer = [](TRunOutcome& out) {
    out.Begin();
    out.EndWithFooter();
  };
  auto fatal = [](TRunOutcome& out) {
    out.Begin();
    out.EndWithFatalError("Error 1008: SPS Date/Time failed...");
  };
  auto traceFailed = [](TRunOutcome& out) { out.EndWithBareLine("* Trace-File failed..."); };
  const TCase cases[] = {
      {"nothing written, XML", kXml, nothing,
       "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1009: Run deadline of 20 s passed during timer read</Text>\r\n"
       "\r\n</Prtg>\r\n"},
      {"nothing written, Statistic", kStatistic, nothing,
       "Error 1009: Run deadline of 20 s passed during timer read\r\n"},
      {"nothing written, ConText", kConText, nothing,
       "Error 1009: Run deadline of 20 s passed during timer read\r\n"},
      {"header, XML", kXml, header,
       "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Error 1009: Run deadline of 20 s passed during timer read</Text>\r\n"
       "\r\n\r\n</Prtg>\r\n\r\n"},
      {"header, Statistic", kStatistic, header,
       "# Error: Error 1009: Run deadline of 20 s passed during timer read\r\n\r\n"},
      {"header, ConText", kConText, header,
       "# Error: Error 1009: Run deadline of 20 s passed during timer read\r\n\r\n"},
      {"a channel, XML", kXml, channel,
       "\r\n<Prtg>\r\n\r\n<Result><Channel>T10: Pump</Channel>\r\n<Unit>Custom</Unit>\r\n"
       "<CustomUnit>Sec</CustomUnit>\r\n<Value>150</Value></Result>\r\n"
       "<Error>1</Error>\r\n<Text>Error 1009: Run deadline of 20 s passed during timer read</Text>\r\n"
       "\r\n\r\n</Prtg>\r\n\r\n"},
      {"a channel, Statistic", kStatistic, channel,
       "Message.T10__Pump: T10: Pump (Sec)\r\nStatistic.T10__Pump: 150\r\n\r\n"
       "# Error: Error 1009: Run deadline of 20 s passed during timer read\r\n\r\n"},
      {"a channel, ConText", kConText, channel,
       "ConText.T10__Pump 150, <T10: Pump (Sec)>\r\n"
       "# Error: Error 1009: Run deadline of 20 s passed during timer read\r\n\r\n"},
      {"footer, XML", kXml, footer, "\r\n<Prtg>\r\n\r\n</Prtg>\r\n\r\n"},
      {"footer, ConText", kConText, footer, "\r\n"},
      {"fatal stop, XML", kXml, fatal,
       "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Error 1008: SPS Date/Time failed...</Text>\r\n\r\n</Prtg>\r\n"},
      {"fatal stop, Statistic", kStatistic, fatal, "# Error: Error 1008: SPS Date/Time failed...\r\n"},
      {"trace failure line, XML", kXml, traceFailed, "* Trace-File failed...\r\n"},
      {"trace failure line, Statistic", kStatistic, traceFailed, "* Trace-File failed...\r\n"},
      {"trace failure line, ConText", kConText, traceFailed, "* Trace-File failed...\r\n"},
  };
  // The document flavours write a network timeout as every other deadline.
  for (const TCase& c : cases) {
    for (TErrorKind kind : {ekDeadline, ekTimeout}) {
      TTestOutcome out(c.Marker);
      c.Reach(out);
      out.FinishAtDeadline(kMessage, kind);
      EXPECT_EQ(out.Text(), c.Expected) << c.Name << (kind == ekTimeout ? ", network timeout" : "");
      EXPECT_EQ(out.ExitCode(), 0) << c.Name;
    }
  }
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
    TRunDeadline deadline(out, trace, 1s);
    deadline.Enter("timer read");
    out.Begin();
    out.EndWithFooter();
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
    out.Begin();
    out.AddChannel(Channel("T10: Pump", 150, "Sec"));
    out.EndWithFooter();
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
  TRunDeadline deadline(out, trace, 10ms, [&](TDeadlinePoint point) {
    if (point != dpTraceSealed) return;
    expiring.set_value();
    answered.wait();
  });
  deadline.Enter("timer read");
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
  TRunDeadline deadline(out, trace, 1s);
  out.Begin();
  out.AddChannel(Channel("T10: Pump", 150, "Sec"));
  trace.Line("SET T Start=10, Items=1, Size=2");
  deadline.Enter("timer read");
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
  TRunDeadline deadline(out, trace, 10ms, [&trace](TDeadlinePoint point) {
    if (point == dpTraceSealed) trace.Line("DMP the run's line after the seal");
  });
  deadline.Enter("timer read");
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
  out.Begin();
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
  TRunDeadline deadline(out, trace, 1s);
  out.Begin();
  out.AddChannel(Channel("T10: Pump", 150, "Sec", tfSec));
  deadline.Enter("disconnection");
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
  TRunDeadline deadline(out, trace, 1s);
  deadline.Enter("profile read");
  out.Begin();
  deadline.Enter("connection", TRunDeadline::skController);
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
