// The plugin flavour (Morvane.Nagios): whole results and their exit codes for each way a run ends.
#include "output/output.h"

#include <gtest/gtest.h>

#include <functional>

namespace morvane {
namespace {

// Two channels of a press line: a time in seconds and a raw word without unit.
void TwoChannels(TSensorOutput& out) {
  out.WriteChannel("T10: Conveyor delay", "150", "Sec", "Sec");
  out.WriteChannel("T11: Raw", "37", "", "Int");
}

const char* const kTwoChannelsPerfData = "|'T10: Conveyor delay'=150s 'T11: Raw'=37\n"
                                         "T10: Conveyor delay = 150 Sec\n"
                                         "T11: Raw = 37\n";

TEST(NagiosOutput, WholeResultAndExitCodeForEachEnd) {
  struct TCase {
    const char* Name;
    std::function<void(TSensorOutput&)> Run;
    std::string Expected;
    int ExitCode;
  };
  const TCase cases[] = {
      {"typical run",
       [](TSensorOutput& out) {
         out.WriteHeader();
         TwoChannels(out);
         out.WriteSummaryText(" (SPS) Press 4: Timer-Values,Strt=10,No=2 ");
         out.WriteFooter();
       },
       std::string("S7 TIMERS OK: (SPS) Press 4: Timer-Values,Strt=10,No=2") + kTwoChannelsPerfData, psOk},
      {"invalid timer words",
       [](TSensorOutput& out) {
         out.WriteHeader();
         out.WriteChannel("T10: Conveyor delay", "150", "Sec", "Sec");
         out.ReportError("T12: invalid timer word 0A12 ", ekInvalidValue);
         out.WriteChannel("T11: Raw", "37", "", "Int");
         out.ReportError("T13: invalid timer word 00F0", ekInvalidValue);
         out.WriteFooter();
       },
       std::string("S7 TIMERS WARNING: T12: invalid timer word 0A12; T13: invalid timer word 00F0") +
           kTwoChannelsPerfData,
       psWarning},
      {"failed connection",
       [](TSensorOutput& out) {
         out.WriteHeader();
         out.ReportError("Unit Connection: SPS TCP : Connection refused");
         out.WriteFooter();
       },
       "S7 TIMERS CRITICAL: Unit Connection: SPS TCP : Connection refused\n", psCritical},
      {"failed clock read",
       [](TSensorOutput& out) {
         out.WriteHeader();
         out.ReportFatalError("Error 1008: SPS Date/Time failed...");
       },
       "S7 TIMERS CRITICAL: Error 1008: SPS Date/Time failed...\n", psCritical},
      {"start-up error",
       [](TSensorOutput& out) { out.ReportStartupError(" Error 1006: Profile /srv/s7/P.Prf missing... "); },
       "S7 TIMERS UNKNOWN: Error 1006: Profile /srv/s7/P.Prf missing...\n", psUnknown},
      {"trace file that cannot be created",
       [](TSensorOutput& out) { out.WriteLine("* Trace-File failed..."); },
       "S7 TIMERS UNKNOWN: * Trace-File failed...\n", psUnknown},
      {"run deadline after channels and an invalid word",
       [](TSensorOutput& out) {
         out.WriteHeader();
         TwoChannels(out);
         out.ReportError("T12: invalid timer word 0A12", ekInvalidValue);
         out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during disconnection");
       },
       std::string("S7 TIMERS UNKNOWN: T12: invalid timer word 0A12; Error 1009: Run deadline of 20 s passed during "
                   "disconnection") +
           kTwoChannelsPerfData,
       psUnknown},
      {"run deadline before the header",
       [](TSensorOutput& out) { out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during profile read"); },
       "S7 TIMERS UNKNOWN: Error 1009: Run deadline of 20 s passed during profile read\n", psUnknown},
      {"uncaught failure",
       [](TSensorOutput& out) { out.FinishAfterFailure("\"x\" is not a valid integer (Strt=)"); },
       "S7 TIMERS UNKNOWN: \"x\" is not a valid integer (Strt=)\n", psUnknown},
  };
  for (const TCase& c : cases) {
    TSensorOutput out;
    out.SetFlavour(ofNagios);
    c.Run(out);
    EXPECT_EQ(out.Text(), c.Expected) << c.Name;
    EXPECT_EQ(out.ExitCode(), c.ExitCode) << c.Name;
    EXPECT_EQ(out.FailureExitCode(), psUnknown) << c.Name;
  }
}

TEST(NagiosOutput, NothingBeforeTheEndAndNothingAfterIt) {
  TSensorOutput out;
  out.SetFlavour(ofNagios);
  EXPECT_FALSE(out.PausesAtEnd());
  out.WriteHeader();
  TwoChannels(out);
  EXPECT_EQ(out.Text(), "") << "the result is written once, at the end";
  EXPECT_EQ(out.ExitCode(), psUnknown) << "a run that ends before its result is UNKNOWN";
  out.WriteSummaryText("(SPS) Press 4: Timer-Values,Strt=10,No=2");
  out.WriteFooter();
  const std::string result = out.Text();
  out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during release");
  out.FinishAfterFailure("cannot write the trace file: No space left on device");
  EXPECT_EQ(out.Text(), result) << "one status line only";
  EXPECT_EQ(out.ExitCode(), psOk);
}

TEST(NagiosOutput, LabelsAndUnitsOfMeasure) {
  struct TCase {
    const char* Name;
    const char* Format;
    const char* Label;
    const char* UnitOfMeasure;
  };
  const TCase cases[] = {
      {"T1: Two  blanks", "mSec", "'T1: Two  blanks'", "ms"},
      {"T2: Operator's key", "Sec", "'T2: Operator''s key'", "s"},
      {"T3: a=b", "Min", "'T3: a_b'", ""},
      {"T4: 'x'='y'", "mMin", "'T4: ''x''_''y'''", ""},
      {"T5: BCD", "Bcd", "'T5: BCD'", ""},
      {"T6: no format", "", "'T6: no format'", ""},
  };
  for (const TCase& c : cases) {
    TSensorOutput out;
    out.SetFlavour(ofNagios);
    out.WriteChannel(c.Name, "-5", "u n'i=t", c.Format);
    out.WriteSummaryText("S");
    out.WriteFooter();
    EXPECT_EQ(out.Text(), std::string("S7 TIMERS OK: S|") + c.Label + "=-5" + c.UnitOfMeasure + "\n" + c.Name +
                              " = -5 u n'i=t\n")
        << c.Name << ", the long output keeps the name and the unit as they are";
  }
}

// The format passed with a channel, the exit codes and the pause leave the other flavours as
// they were.
TEST(NagiosOutput, OtherFlavoursUnchanged) {
  for (TOutputFlavour flavour : {ofPrtgXml, ofStatistic, ofConText}) {
    TSensorOutput with;
    with.SetFlavour(flavour);
    with.WriteChannel("T10: Conveyor delay", "150", "Sec", "Sec");
    with.ReportError("T12: invalid timer word 0A12", ekInvalidValue);
    with.FinishAfterFailure("\"x\" is not a valid integer (Strt=)");
    TSensorOutput without;
    without.SetFlavour(flavour);
    without.WriteChannel("T10: Conveyor delay", "150", "Sec");
    without.ReportError("T12: invalid timer word 0A12");
    EXPECT_EQ(with.Text(), without.Text()) << flavour;
    EXPECT_EQ(with.ExitCode(), 0) << flavour;
    EXPECT_EQ(with.FailureExitCode(), 1) << flavour;
    EXPECT_TRUE(with.PausesAtEnd()) << flavour;
  }
}

}  // namespace
}  // namespace morvane
