// The JSON flavour (Morvane.Json): whole objects and exit codes for each way a run ends, and its
// strings.
#include "output/json.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/outcome_text.h"

namespace morvane {
namespace {

constexpr std::string_view kJson = "Morvane.Json";

TEST(JsonOutput, WholeObjectAndExitCodeForEachEnd) {
  struct TCase {
    const char* Name;
    std::function<void(TRunOutcome&)> Run;
    std::string Expected;
    int ExitCode;
  };
  const TCase cases[] = {
      {"typical run with the clock",
       [](TRunOutcome& out) {
         out.ReachController();
         out.SetClock(46371.5 + 1.0 / 86400);  // 15 December 2026, 12:00:01
         out.AddChannel({10, "T10: Conveyor delay", 45, "Sec", tfSec, 0x2045});
         out.AddChannel({11, "T11: Raw", 37, "", tfInt, 0x0025});
         out.AddSummary(" (SPS) Press 4: Timer-Values,Strt=10,No=2 ");
         out.EndNormally();
         out.Write();
       },
       "{\"state\":\"OK\",\"text\":\"(SPS) Press 4: Timer-Values,Strt=10,No=2\",\"clock\":\"2026-12-15T12:00:01\","
       "\"channels\":[{\"timer\":10,\"name\":\"T10: Conveyor delay\",\"value\":45,\"unit\":\"Sec\",\"format\":\"Sec\","
       "\"word\":\"2045\"},{\"timer\":11,\"name\":\"T11: Raw\",\"value\":37,\"unit\":\"\",\"format\":\"Int\","
       "\"word\":\"0025\"}],\"errors\":[]}\n",
       0},
      {"invalid word beside a channel, no clock read",
       [](TRunOutcome& out) {
         out.ReachController();
         out.AddError(ekInvalidValue, "T12: invalid timer word 0A12 ");
         out.AddChannel({13, "T13: Fan", -1, "u", tfBcd, 0x0001});
         out.EndNormally();
         out.Write();
       },
       "{\"state\":\"WARNING\",\"text\":\"T12: invalid timer word 0A12\",\"channels\":[{\"timer\":13,\"name\":"
       "\"T13: Fan\",\"value\":-1,\"unit\":\"u\",\"format\":\"Bcd\",\"word\":\"0001\"}],\"errors\":[{\"kind\":"
       "\"invalid-value\",\"text\":\"T12: invalid timer word 0A12\"}]}\n",
       0},
      {"fatal clock read",
       [](TRunOutcome& out) {
         out.ReachController();
         out.EndWithFatalError("Error 1008: SPS Date/Time failed...");
         out.Write();
       },
       "{\"state\":\"CRITICAL\",\"text\":\"Error 1008: SPS Date/Time failed...\",\"channels\":[],\"errors\":[{\"kind\":"
       "\"failure\",\"text\":\"Error 1008: SPS Date/Time failed...\"}]}\n",
       0},
      {"trace file that cannot be created",
       [](TRunOutcome& out) {
         out.EndWithTraceFailure("* Trace-File failed...");
         out.Write();
       },
       "{\"state\":\"UNKNOWN\",\"text\":\"* Trace-File failed...\",\"channels\":[],\"errors\":[{\"kind\":\"startup\","
       "\"text\":\"* Trace-File failed...\"}]}\n",
       0},
      {"run deadline after the summary",
       [](TRunOutcome& out) {
         out.ReachController();
         out.AddSummary("S");
         out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during release");
       },
       "{\"state\":\"UNKNOWN\",\"text\":\"Error 1009: Run deadline of 20 s passed during release\",\"channels\":[],"
       "\"errors\":[{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 20 s passed during release\"}]}\n",
       0},
      {"run deadline while the controller is reached: a network timeout is CRITICAL, its kind still deadline",
       [](TRunOutcome& out) {
         out.ReachController();
         out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during connection", ekTimeout);
       },
       "{\"state\":\"CRITICAL\",\"text\":\"Error 1009: Run deadline of 20 s passed during connection\","
       "\"channels\":[],\"errors\":[{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 20 s passed "
       "during connection\"}]}\n",
       0},
      {"uncaught failure",
       [](TRunOutcome& out) { out.FinishAfterFailure("\"x\" is not a valid integer (Strt=)"); },
       "{\"state\":\"UNKNOWN\",\"text\":\"\\\"x\\\" is not a valid integer (Strt=)\",\"channels\":[],\"errors\":"
       "[{\"kind\":\"internal\",\"text\":\"\\\"x\\\" is not a valid integer (Strt=)\"}]}\n",
       1},
  };
  for (const TCase& c : cases) {
    TTestOutcome out(kJson);
    c.Run(out);
    EXPECT_EQ(out.Text(), c.Expected) << c.Name;
    EXPECT_EQ(out.ExitCode(), c.ExitCode) << c.Name;
    EXPECT_FALSE(out.PausesAtEnd()) << c.Name;
  }
}

TEST(JsonOutput, Strings) {
  using namespace std::string_literals;
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Json;
  };
  const TCase cases[] = {
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line ends and tab", "a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {"other control characters", "\x01\x1f\0"s, "\"\\u0001\\u001f\\u0000\""},
      {"delete and slash pass", "\x7f/", "\"\x7f/\""},
      {"UTF-8 unchanged", "L\xC3\xBC" "fter \xE2\x82\xAC", "\"L\xC3\xBC" "fter \xE2\x82\xAC\""},
      {"Windows-1252 as UTF-8", "L\xFC" "fter \x80", "\"L\xC3\xBC" "fter \xE2\x82\xAC\""},
      {"a lead byte at the end", "x\xC3", "\"x\xC3\x83\""},
  };
  for (const TCase& c : cases) {
    std::string out;
    AppendJsonString(out, c.Text);
    EXPECT_EQ(out, c.Json) << c.Name;
  }
}

}  // namespace
}  // namespace morvane
