// The plugin flavour (Morvane.Nagios) beyond the scenarios of the output: one writing at the end,
// performance data labels and units of measure.
#include "output/plugin.h"

#include <gtest/gtest.h>

#include "tests/outcome_text.h"

namespace morvane {
namespace {

// Two channels of a press line: a time in seconds and a raw word without unit.
void TwoChannels(TRunOutcome& out) {
  out.AddChannel(Channel("T10: Conveyor delay", 150, "Sec", tfSec));
  out.AddChannel(Channel("T11: Raw", 37, "", tfInt));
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

}  // namespace
}  // namespace morvane
