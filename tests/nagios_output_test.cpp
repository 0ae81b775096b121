// The plugin flavour (Morvane.Nagios): whole results and their exit codes for each way a run ends.
#include "output/plugin.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/outcome_text.h"

namespace morvane {
namespace {

// Two channels of a press line: a time in seconds and a raw word without unit.
void TwoChannels(TRunOutcome& out) {
  out.AddChannel(Channel("T10: Conveyor delay", 150, "Sec", tfSec));
  out.AddChannel(Channel("T11: Raw", 37, "", tfInt));
}

const char* const kTwoChannelsPerfData = "|'T10: Conveyor delay'=150s 'T11: Raw'=37\n"
                                         "T10: Conveyor delay = 150 Sec\n"
                                         "T11: Raw = 37\n";

TEST(NagiosOutput, WholeResultAndExitCodeForEachEnd) {
  struct TCase {
    const char* Name;
    std::function<void(TRunOutcome&)> Run;
    std::string Expected;
    int ExitCode;
  };
  const TCase cases[] = {
      {"typical run",
       [](TRunOutcome& out) {
         out.ReachController();
         TwoChannels(out);
         out.AddSummary(" (SPS) Press 4: Timer-Values,Strt=10,No=2 ");
         out.EndNormally();
         out.Write();
       },
       std::string("S7 TIMERS OK: (SPS) Press 4: Timer-Values,Strt=10,No=2") + kTwoChannelsPerfData, psOk},
      {"invalid timer words",
       [](TRunOutcome& out) {
         out.ReachController();
         out.AddChannel(Channel("T10: Conveyor delay", 150, "Sec", tfSec));
         out.AddError(ekInvalidValue, "T12: invalid timer word 0A12 ");
         out.AddChannel(Channel("T11: Raw", 37, "", tfInt));
         out.AddError(ekInvalidValue, "T13: invalid timer word 00F0");
         out.EndNormally();
         out.Write();
       },
       std::string("S7 TIMERS WARNING: T12: invalid timer word 0A12; T13: invalid timer word 00F0") +
           kTwoChannelsPerfData,
       psWarning},
      {"an invalid word and then a failure: the worst state, not the latest",
       [](TRunOutcome& out) {
         out.ReachController();
         out.AddError(ekFailure, "T-Read: SPS CPU : Item not available");
         out.AddError(ekInvalidValue, "T12: invalid timer word 0A12");
         out.EndNormally();
         out.Write();
       },
       "S7 TIMERS CRITICAL: T-Read: SPS CPU : Item not available; T12: invalid timer word 0A12\n", psCritical},
      {"failed connection",
       [](TRunOutcome& out) {
         out.ReachController();
         out.AddError(ekFailure, "Unit Connection: SPS TCP : Connection refused");
         out.EndNormally();
         out.Write();
       },
       "S7 TIMERS CRITICAL: Unit Connection: SPS TCP : Connection refused\n", psCritical},
      {"failed clock read",
       [](TRunOutcome& out) {
         out.ReachController();
         out.EndWithFatalError("Error 1008: SPS Date/Time failed...");
         out.Write();
       },
       "S7 TIMERS CRITICAL: Error 1008: SPS Date/Time failed...\n", psCritical},
      {"start-up error",
       [](TRunOutcome& out) {
         out.EndWithStartupError(" Error 1006: Profile /srv/s7/P.Prf missing... ");
         out.Write();
       },
       "S7 TIMERS UNKNOWN: Error 1006: Profile /srv/s7/P.Prf missing...\n", psUnknown},
      {"trace file that cannot be created",
       [](TRunOutcome& out) {
         out.EndWithTraceFailure("* Trace-File failed...");
         out.Write();
       },
       "S7 TIMERS UNKNOWN: * Trace-File failed...\n", psUnknown},
      {"run deadline after channels and an invalid word",
       [](TRunOutcome& out) {
         out.ReachController();
         TwoChannels(out);
         out.AddError(ekInvalidValue, "T12: invalid timer word 0A12");
         out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during disconnection");
       },
       std::string("S7 TIMERS UNKNOWN: T12: invalid timer word 0A12; Error 1009: Run deadline of 20 s passed during "
                   "disconnection") +
           kTwoChannelsPerfData,
       psUnknown},
      {"run deadline after the summary: the summary gives way to the error",
       [](TRunOutcome& out) {
         out.ReachController();
         TwoChannels(out);
         out.AddSummary("(SPS) Press 4: Timer-Values,Strt=10,No=2");
         out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during disconnection");
       },
       std::string("S7 TIMERS UNKNOWN: Error 1009: Run deadline of 20 s passed during disconnection") +
           kTwoChannelsPerfData,
       psUnknown},
      {"run deadline while the controller is read: a network timeout, CRITICAL",
       [](TRunOutcome& out) {
         out.ReachController();
         TwoChannels(out);
         out.FinishAtDeadline("Error 1009: Run deadline of 8 s passed during timer read", ekTimeout);
       },
       std::string("S7 TIMERS CRITICAL: Error 1009: Run deadline of 8 s passed during timer read") +
           kTwoChannelsPerfData,
       psCritical},
      {"network timeout with -t 8:unknown",
       [](TRunOutcome& out) {
         out.SetTimeoutState(psUnknown);
         out.ReachController();
         out.FinishAtDeadline("Error 1009: Run deadline of 8 s passed during connection", ekTimeout);
       },
       "S7 TIMERS UNKNOWN: Error 1009: Run deadline of 8 s passed during connection\n", psUnknown},
      {"network timeout with -t 8:ok: the state the monitor chose, the text still the deadline's",
       [](TRunOutcome& out) {
         out.SetTimeoutState(psOk);
         out.ReachController();
         out.FinishAtDeadline("Error 1009: Run deadline of 8 s passed during connection", ekTimeout);
       },
       "S7 TIMERS OK: Error 1009: Run deadline of 8 s passed during connection\n", psOk},
      {"network timeout with -t 8:warning after an invalid word: the worst state",
       [](TRunOutcome& out) {
         out.SetTimeoutState(psOk);
         out.ReachController();
         out.AddError(ekInvalidValue, "T12: invalid timer word 0A12");
         out.FinishAtDeadline("Error 1009: Run deadline of 8 s passed during timer read", ekTimeout);
       },
       "S7 TIMERS WARNING: T12: invalid timer word 0A12; Error 1009: Run deadline of 8 s passed during timer read\n",
       psWarning},
      {"the chosen state is for network timeouts only: other deadlines stay UNKNOWN",
       [](TRunOutcome& out) {
         out.SetTimeoutState(psOk);
         out.ReachController();
         out.FinishAtDeadline("Error 1009: Run deadline of 8 s passed during disconnection");
       },
       "S7 TIMERS UNKNOWN: Error 1009: Run deadline of 8 s passed during disconnection\n", psUnknown},
      {"run deadline before the header",
       [](TRunOutcome& out) { out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during profile read"); },
       "S7 TIMERS UNKNOWN: Error 1009: Run deadline of 20 s passed during profile read\n", psUnknown},
      {"uncaught failure",
       [](TRunOutcome& out) { out.FinishAfterFailure("\"x\" is not a valid integer (Strt=)"); },
       "S7 TIMERS UNKNOWN: \"x\" is not a valid integer (Strt=)\n", psUnknown},
  };
  for (const TCase& c : cases) {
    TTestOutcome out(kPlugin);
    c.Run(out);
    EXPECT_EQ(out.Text(), c.Expected) << c.Name;
    EXPECT_EQ(out.ExitCode(), c.ExitCode) << c.Name;
    EXPECT_EQ(out.FailureExitCode(), psUnknown) << c.Name;
  }
}

TEST(NagiosOutput, NothingBeforeTheEndAndNothingAfterIt) {
  TTestOutcome out(kPlugin);
  out.ReachController();
  TwoChannels(out);
  EXPECT_EQ(out.Text(), "") << "the result is written once, at the end";
  EXPECT_EQ(out.ExitCode(), psUnknown) << "a run that ends before its result is UNKNOWN";
  out.AddSummary("(SPS) Press 4: Timer-Values,Strt=10,No=2");
  out.EndNormally();
  const std::string result = out.Written();
  EXPECT_FALSE(out.PausesAtEnd());
  EXPECT_EQ(out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during release"), psOk);
  EXPECT_EQ(out.FinishAfterFailure("cannot write the trace file: No space left on device"), psUnknown);
  EXPECT_EQ(out.Text(), result) << "one status line only";
  EXPECT_EQ(out.ExitCode(), psOk);
}

TEST(NagiosOutput, LabelsAndUnitsOfMeasure) {
  struct TCase {
    const char* Name;
    TTimerFormat Format;
    const char* Label;
    const char* UnitOfMeasure;
  };
  const TCase cases[] = {
      {"T1: Two  blanks", tfMSec, "'T1: Two  blanks'", "ms"},
      {"T2: Operator's key", tfSec, "'T2: Operator''s key'", "s"},
      {"T3: a=b", tfMin, "'T3: a_b'", ""},
      {"T4: 'x'='y'", tfMMin, "'T4: ''x''_''y'''", ""},
      {"T5: BCD", tfBcd, "'T5: BCD'", ""},
      {"T6: raw", tfInt, "'T6: raw'", ""},
  };
  for (const TCase& c : cases) {
    TTestOutcome out(kPlugin);
    out.AddChannel(Channel(c.Name, -5, "u n'i=t", c.Format));
    out.AddSummary("S");
    out.EndNormally();
    EXPECT_EQ(out.Written(), std::string("S7 TIMERS OK: S|") + c.Label + "=-5" + c.UnitOfMeasure + "\n" + c.Name +
                                 " = -5 u n'i=t\n")
        << c.Name << ", the long output keeps the name and the unit as they are";
  }
}

// The exit codes and the pause of the other flavours.
TEST(NagiosOutput, OtherFlavoursExitZeroAndPause) {
  for (std::string_view marker : {kXml, kStatistic, kConText}) {
    TTestOutcome out(marker);
    out.AddChannel(Channel("T10: Conveyor delay", 150, "Sec", tfSec));
    out.AddError(ekInvalidValue, "T12: invalid timer word 0A12");
    out.EndNormally();
    EXPECT_EQ(out.Write(), 0) << marker;
    EXPECT_EQ(out.FailureExitCode(), 1) << marker;
    EXPECT_TRUE(out.PausesAtEnd()) << marker;
    TTestOutcome failed(marker);
    EXPECT_EQ(failed.FinishAfterFailure("\"x\" is not a valid integer (Strt=)"), 1) << marker;
    EXPECT_EQ(failed.Text(), "") << marker << ": the failure goes to standard error only";
  }
}

}  // namespace
}  // namespace morvane
