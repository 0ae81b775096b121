// The output of every flavour for every way a run can go: one table of scenarios, crossed with
// the flavour table. Each row is a scenario's whole output and exit code in one flavour; a new
// flavour is new rows, and a flavour without a row for some scenario fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "output/range.h"
#include "tests/outcome_text.h"

namespace morvane {
namespace {

// Only this file uses this flavour marker. Its rows build their outcome through FlavourOf, which
// throws std::invalid_argument when no flavour carries the marker, so these rows need a flavour
// registered under it.
constexpr std::string_view kJson = "Morvane.Json";

// Two channels of a press line: a time in seconds with its unit, a raw word without one.
TChannel Conveyor() { return {10, "T10: Conveyor delay", 150, "Sec", tfSec, 0x2150}; }
// Raw has an empty unit. The rows show that in several ways: XML drops the Unit and CustomUnit
// pair, Statistic and ConText print "(#)", the plugin's performance data has no unit of measure,
// and its long output has no trailing unit. The last field is the word, which the JSON rows print
// as four hex digits, 0x0025 as "0025".
TChannel Raw() { return {11, "T11: Raw", 37, "", tfInt, 0x0025}; }

// Adds Conveyor before Raw. Every flavour lists channels in the order they were added, so the rows
// that reuse these two channels depend on this order.
void TwoChannels(TRunOutcome& out) {
  out.AddChannel(Conveyor());
  out.AddChannel(Raw());
}

// Unwraps the result of ParseRange with value(), so every range text in the scenarios must parse.
// The limit scenarios use the forms "100", "10:", "30", "1000" and "@200:300".
TRange Range(std::string_view text) { return ParseRange(text).value(); }

// One way a run goes, from its start to its written result.
struct TScenario {
  // Compared by content with TRow::Scenario in ScenarioNamed and in the coverage test, so renaming
  // a scenario means renaming every row that names it.
  const char* Name;
  // A plain function pointer, so each scenario must be a lambda without captures. It drives the
  // outcome to its end. Write is called here too, except when the run ends through
  // FinishAtDeadline or FinishAfterFailure.
  void (*Run)(TRunOutcome& out);
};

// Names must be unique: ScenarioNamed returns the first match, so a second scenario with the same
// name would never run.
const TScenario kScenarios[] = {
    {"typical run",  // a channel with a unit and one without, the clock, the summary
     [](TRunOutcome& out) {
       // Reaching the controller changes the frame of the XML flavour. Runs that reached it begin
       // and end that document with a blank line. Runs that stopped before it, such as the
       // start-up error, start straight at <Prtg>.
       out.ReachController();
       // Half a day puts the time at 12:00 and 1.0 / 86400 adds one second, giving the 12:00:01 of
       // the JSON row. The document flavours print no clock, so their typical rows can be reused
       // by scenarios that never set one.
       out.SetClock(46371.5 + 1.0 / 86400);  // 15 December 2026, 12:00:01
       TwoChannels(out);
       // The blanks around the summary are trimmed in every flavour's row.
       out.AddSummary(" (SPS) Press 4: Timer-Values,Strt=10,No=2 ");
       out.EndNormally();
       out.Write();
     }},
    {"start-up error",
     [](TRunOutcome& out) {
       // The blanks around this text survive only in the Statistic and ConText rows, where the
       // text is the whole output. The XML, plugin and JSON rows trim it. Only the plugin turns it
       // into a non-zero exit code, 3 for UNKNOWN.
       out.EndWithStartupError(" Error 1006: Profile /x/ missing... ");
       out.Write();
     }},
    {"trace file that cannot be created",  // its line stands bare where a document has one
     [](TRunOutcome& out) {
       // Without ReachController the document flavours write this line alone, with no <Prtg>
       // frame. The JSON row files it under the kind "startup", the same kind as the start-up
       // error.
       out.EndWithTraceFailure("* Trace-File failed...");
       out.Write();
     }},
    {"failed connection",
     [](TRunOutcome& out) {
       out.ReachController();
       // An ekFailure makes the plugin state CRITICAL, exit code 2. No summary is added, so the
       // error text becomes the status text of the plugin and JSON rows, and the XML row wraps
       // only the error between its blank lines.
       out.AddError(ekFailure, "Unit Connection: SPS Library Error (-1)");
       out.EndNormally();
       out.Write();
     }},
    {"fatal stop",  // the clock read raised
     [](TRunOutcome& out) {
       out.ReachController();
       // Unlike the failed connection, the fatal rows end right after the error. XML has one blank
       // line fewer before </Prtg> and none after it, and Statistic and ConText drop their closing
       // blank line.
       out.EndWithFatalError("Error 1008: SPS Date/Time failed...");
       out.Write();
     }},
    {"invalid timer words among the channels",  // each error in its place, no clock read
     [](TRunOutcome& out) {
       // This run never calls SetClock, so the JSON rows of this scenario, and of every other one
       // but the typical run, carry no "clock" key.
       out.ReachController();
       out.AddChannel(Conveyor());
       // The trailing blank of this error text is trimmed in every row. The document flavours
       // print each error right after the channel added before it. The plugin and JSON rows
       // instead join all error texts with "; " into the status text and list the channels apart.
       out.AddError(ekInvalidValue, "T12: invalid timer word 0A12 ");
       out.AddChannel(Raw());
       out.AddError(ekInvalidValue, "T13: invalid timer word 00F0");
       // A channel built inline. Its tfBcd format shows as "Bcd" in the JSON row, and its value -1
       // is printed as it stands in every flavour. With only ekInvalidValue errors the plugin
       // state is WARNING, exit code 1.
       out.AddChannel({14, "T14: Fan", -1, "u", tfBcd, 0x0001});
       out.EndNormally();
       out.Write();
     }},
    {"a failure, then an invalid word",  // the worst state, not the latest
     [](TRunOutcome& out) {
       out.ReachController();
       // The ekFailure comes before the invalid value, yet the plugin state is CRITICAL: the state
       // is the worst of the errors, not the latest. The text still lists both errors in the order
       // they were added.
       out.AddError(ekFailure, "T-Read: SPS CPU : Item not available");
       out.AddError(ekInvalidValue, "T12: invalid timer word 0A12");
       out.EndNormally();
       out.Write();
     }},
    {"limits breached",  // one channel beyond its warning limit, one beyond its critical one
     [](TRunOutcome& out) {
       out.ReachController();
       TChannel conveyor = Conveyor();
       // The conveyor's 150 is beyond the warning limit 100 but within the critical 200, so it
       // counts as a warning. The plugin shows it as "(warning 100)" in the text and as ";100;200"
       // after the value in the performance data.
       conveyor.Warning = Range("100");
       conveyor.Critical = Range("200");
       TChannel raw = Raw();
       // Raw's 37 keeps the warning range "10:" but passes the critical 30, so it counts as
       // critical. The plugin row names this breach before the conveyor's, though Raw was added
       // second, and the state is CRITICAL, exit code 2.
       raw.Warning = Range("10:");
       raw.Critical = Range("30");
       out.AddChannel(std::move(conveyor));
       out.AddChannel(std::move(raw));
       // The summary is added, but the plugin and JSON rows put the breaches in its place. The
       // document flavours show neither limits nor breaches, so their rows are the typical ones.
       out.AddSummary("(SPS) Press 4: Timer-Values,Strt=10,No=2");
       out.EndNormally();
       out.Write();
     }},
    {"limits kept",  // a channel within its limits, one without any
     [](TRunOutcome& out) {
       out.ReachController();
       TChannel conveyor = Conveyor();
       // The "@" range 200:300 does not contain 150, so the conveyor stays within its warning
       // limit. The plugin row shows only the critical limit, as ";;1000", and the state stays OK
       // with the summary as text.
       conveyor.Warning = Range("@200:300");
       conveyor.Critical = Range("1000");
       out.AddChannel(std::move(conveyor));
       // Raw carries no limits here, so its performance data is the value alone.
       out.AddChannel(Raw());
       out.AddSummary("(SPS) Press 4: Timer-Values,Strt=10,No=2");
       out.EndNormally();
       out.Write();
     }},
    {"deadline before the controller",
     [](TRunOutcome& out) { out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during profile read"); }},
    {"deadline while connecting",  // a network timeout
     [](TRunOutcome& out) {
       out.ReachController();
       // ekTimeout marks this deadline as a network timeout. With no timeout state set, the plugin
       // reports it as CRITICAL, exit code 2. A plain deadline, as before the controller, is
       // UNKNOWN instead.
       out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during connection", ekTimeout);
     }},
    {"deadline during a read",  // a network timeout after the first channels
     [](TRunOutcome& out) {
       out.ReachController();
       TwoChannels(out);
       // The channels read before the deadline stay in every flavour's output, including the
       // plugin's performance data and long output, with the deadline as the status text.
       out.FinishAtDeadline("Error 1009: Run deadline of 8 s passed during timer read", ekTimeout);
     }},
    {"deadline during disconnection",  // after the channels and an invalid word
     [](TRunOutcome& out) {
       out.ReachController();
       TwoChannels(out);
       out.AddError(ekInvalidValue, "T12: invalid timer word 0A12");
       // Without ekTimeout this deadline is UNKNOWN, which outranks the WARNING of the invalid
       // word. The plugin therefore exits with 3 and joins both texts with "; ".
       out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during disconnection");
     }},
    {"deadline after the summary",  // the summary gives way to the error
     [](TRunOutcome& out) {
       out.ReachController();
       TwoChannels(out);
       out.AddSummary("(SPS) Press 4: Timer-Values,Strt=10,No=2");
       // The deadline text takes the summary's place in the plugin and JSON rows. The document
       // flavours keep the summary line and print the error after it.
       out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during release");
     }},
    {"deadline after the normal end",  // changes nothing
     [](TRunOutcome& out) {
       out.ReachController();
       out.EndNormally();
       // A deadline after EndNormally adds nothing to the result. No channels and no summary were
       // added, so the plugin row is "S7 TIMERS OK: " with an empty text and the JSON text is
       // empty.
       out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during closing pause");
     }},
    {"deadline after a fatal stop",
     [](TRunOutcome& out) {
       out.ReachController();
       out.EndWithFatalError("Error 1008: SPS Date/Time failed...");
       // The rows equal those of the fatal stop: a later deadline does not overwrite a fatal end.
       out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during release");
     }},
    {"deadline after the trace file failed",
     [](TRunOutcome& out) {
       out.EndWithTraceFailure("* Trace-File failed...");
       // Even passed as a network timeout, this deadline leaves the rows of the trace-file failure
       // unchanged, kind "startup" included.
       out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during closing pause", ekTimeout);
     }},
    {"network timeout, -t 8:unknown",
     [](TRunOutcome& out) {
       // Set before the run starts; it applies only to deadlines passed with ekTimeout. Here the
       // plugin reports UNKNOWN, exit code 3, where the same timeout without a chosen state is
       // CRITICAL.
       out.SetTimeoutState(psUnknown);
       out.ReachController();
       out.FinishAtDeadline("Error 1009: Run deadline of 8 s passed during connection", ekTimeout);
     }},
    {"network timeout, -t 8:ok",  // the state the monitor chose, the text still the deadline's
     [](TRunOutcome& out) {
       // With psOk the plugin prints OK and exits with 0, but its text and the JSON error entry
       // are still the deadline's. The document flavours print exactly what they print with
       // psUnknown.
       out.SetTimeoutState(psOk);
       out.ReachController();
       out.FinishAtDeadline("Error 1009: Run deadline of 8 s passed during connection", ekTimeout);
     }},
    {"network timeout, -t 8:ok, after an invalid word",  // the worst state
     [](TRunOutcome& out) {
       // The invalid word's WARNING is worse than the chosen OK, so the plugin row is WARNING,
       // exit code 1.
       out.SetTimeoutState(psOk);
       out.ReachController();
       out.AddError(ekInvalidValue, "T12: invalid timer word 0A12");
       out.FinishAtDeadline("Error 1009: Run deadline of 8 s passed during timer read", ekTimeout);
     }},
    {"other deadline, -t 8:ok",  // the chosen state is for network timeouts only
     [](TRunOutcome& out) {
       // Without ekTimeout the chosen psOk is ignored and the deadline is UNKNOWN, as in the plain
       // deadline during disconnection.
       out.SetTimeoutState(psOk);
       out.ReachController();
       out.FinishAtDeadline("Error 1009: Run deadline of 8 s passed during disconnection");
     }},
    {"uncaught failure before the controller",
     [](TRunOutcome& out) { out.FinishAfterFailure("\"x\" is not a valid integer (Strt=)"); }},
    {"uncaught failure after a channel",  // the result stays as far as the run got
     [](TRunOutcome& out) {
       out.ReachController();
       out.AddChannel(Conveyor());
       // The output stops where the run got. The XML row ends after the channel's </Result> with
       // no </Prtg>, and the plugin keeps the channel in its performance data and long output.
       out.FinishAfterFailure("cannot write the trace file: No space left on device");
     }},
};

// A scenario in one flavour: its whole output and its exit code.
struct TRow {
  // Must equal a TScenario::Name; ScenarioNamed throws for any other text.
  std::string_view Scenario;
  // A flavour marker; FlavourOf throws for one that no flavour carries.
  std::string_view Marker;
  // The whole text the run writes, compared with Text() after the scenario ran; empty where a
  // flavour writes nothing.
  const char* Text;
  // Compared with ExitCode(). The plugin rows use 0 to 3 for OK, WARNING, CRITICAL and UNKNOWN.
  // Every other flavour gives 0, except 1 after an uncaught failure.
  int ExitCode;
};

// A typical run in each document flavour: the channels and the summary. These flavours show no
// limits, so a run with limits reads the same there.
constexpr const char* kTypicalXml =
    "\r\n"
    "<Prtg>\r\n"
    "\r\n"
    "<Result><Channel>T10: Conveyor delay</Channel>\r\n"
    "<Unit>Custom</Unit>\r\n"
    "<CustomUnit>Sec</CustomUnit>\r\n"
    "<Value>150</Value></Result>\r\n"
    "\r\n"
    "<Result><Channel>T11: Raw</Channel>\r\n"
    "<Value>37</Value></Result>\r\n"
    "\r\n"
    "<Text>(SPS) Press 4: Timer-Values,Strt=10,No=2</Text>\r\n"
    "\r\n"
    "</Prtg>\r\n"
    "\r\n";

// Each channel becomes a Message line and a Statistic line, keyed by its name with each colon and
// blank turned into an underscore: "T10: Conveyor delay" gives "T10__Conveyor_delay". The unit
// goes in parentheses, "#" when empty, a blank line follows each channel, and the summary line
// starts with "# ".
constexpr const char* kTypicalStatistic =
    "Message.T10__Conveyor_delay: T10: Conveyor delay (Sec)\r\n"
    "Statistic.T10__Conveyor_delay: 150\r\n"
    "\r\n"
    "Message.T11__Raw: T11: Raw (#)\r\n"
    "Statistic.T11__Raw: 37\r\n"
    "\r\n"
    "# (SPS) Press 4: Timer-Values,Strt=10,No=2\r\n"
    "\r\n";

// One line per channel: the key as in the Statistic flavour, the value, then the name and unit in
// angle brackets. The summary line and closing blank line match the Statistic flavour, but no
// blank line separates the channels.
constexpr const char* kTypicalConText =
    "ConText.T10__Conveyor_delay 150, <T10: Conveyor delay (Sec)>\r\n"
    "ConText.T11__Raw 37, <T11: Raw (#)>\r\n"
    "# (SPS) Press 4: Timer-Values,Strt=10,No=2\r\n"
    "\r\n";

// Grouped by scenario, one row per flavour. The coverage test below requires exactly one row for
// each pair of a registered flavour and a scenario, so a duplicate row fails as surely as a
// missing one.
const TRow kRows[] = {
    {"typical run", kXml, kTypicalXml, 0},
    {"typical run", kStatistic, kTypicalStatistic, 0},
    {"typical run", kConText, kTypicalConText, 0},
    {"typical run", kPlugin,
     "S7 TIMERS OK: (SPS) Press 4: Timer-Values,Strt=10,No=2|'T10: Conveyor delay'=150s 'T11: Raw'=37\n"
     "T10: Conveyor delay = 150 Sec\n"
     "T11: Raw = 37\n",
     0},
    {"typical run", kJson,
     "{\"state\":\"OK\",\"text\":\"(SPS) Press 4: Timer-Values,Strt=10,No=2\",\"clock\":\"2026-12-15T12:00:01\","
     "\"channels\":[{\"timer\":10,\"name\":\"T10: Conveyor delay\",\"value\":150,\"unit\":\"Sec\",\"format\":\"Sec\",\"word\":\"2150\"},"
     "{\"timer\":11,\"name\":\"T11: Raw\",\"value\":37,\"unit\":\"\",\"format\":\"Int\",\"word\":\"0025\"}],"
     "\"errors\":[]}\n",
     0},
    {"start-up error", kXml,
     "<Prtg>\r\n"
     "\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1006: Profile /x/ missing...</Text>\r\n"
     "\r\n"
     "</Prtg>\r\n",
     0},
    {"start-up error", kStatistic,
     " Error 1006: Profile /x/ missing... \r\n",
     0},
    {"start-up error", kConText,
     " Error 1006: Profile /x/ missing... \r\n",
     0},
    {"start-up error", kPlugin,
     "S7 TIMERS UNKNOWN: Error 1006: Profile /x/ missing...\n",
     3},
    {"start-up error", kJson,
     "{\"state\":\"UNKNOWN\",\"text\":\"Error 1006: Profile /x/ missing...\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"startup\",\"text\":\"Error 1006: Profile /x/ missing...\"}]}\n",
     0},
    {"trace file that cannot be created", kXml,
     "* Trace-File failed...\r\n",
     0},
    {"trace file that cannot be created", kStatistic,
     "* Trace-File failed...\r\n",
     0},
    {"trace file that cannot be created", kConText,
     "* Trace-File failed...\r\n",
     0},
    {"trace file that cannot be created", kPlugin,
     "S7 TIMERS UNKNOWN: * Trace-File failed...\n",
     3},
    {"trace file that cannot be created", kJson,
     "{\"state\":\"UNKNOWN\",\"text\":\"* Trace-File failed...\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"startup\",\"text\":\"* Trace-File failed...\"}]}\n",
     0},
    {"failed connection", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Unit Connection: SPS Library Error (-1)</Text>\r\n"
     "\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"failed connection", kStatistic,
     "# Error: Unit Connection: SPS Library Error (-1)\r\n"
     "\r\n",
     0},
    {"failed connection", kConText,
     "# Error: Unit Connection: SPS Library Error (-1)\r\n"
     "\r\n",
     0},
    {"failed connection", kPlugin,
     "S7 TIMERS CRITICAL: Unit Connection: SPS Library Error (-1)\n",
     2},
    {"failed connection", kJson,
     "{\"state\":\"CRITICAL\",\"text\":\"Unit Connection: SPS Library Error (-1)\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"failure\",\"text\":\"Unit Connection: SPS Library Error (-1)\"}]}\n",
     0},
    {"fatal stop", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1008: SPS Date/Time failed...</Text>\r\n"
     "\r\n"
     "</Prtg>\r\n",
     0},
    {"fatal stop", kStatistic,
     "# Error: Error 1008: SPS Date/Time failed...\r\n",
     0},
    {"fatal stop", kConText,
     "# Error: Error 1008: SPS Date/Time failed...\r\n",
     0},
    {"fatal stop", kPlugin,
     "S7 TIMERS CRITICAL: Error 1008: SPS Date/Time failed...\n",
     2},
    {"fatal stop", kJson,
     "{\"state\":\"CRITICAL\",\"text\":\"Error 1008: SPS Date/Time failed...\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"failure\",\"text\":\"Error 1008: SPS Date/Time failed...\"}]}\n",
     0},
    {"invalid timer words among the channels", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "\r\n"
     "<Result><Channel>T10: Conveyor delay</Channel>\r\n"
     "<Unit>Custom</Unit>\r\n"
     "<CustomUnit>Sec</CustomUnit>\r\n"
     "<Value>150</Value></Result>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>T12: invalid timer word 0A12</Text>\r\n"
     "\r\n"
     "\r\n"
     "<Result><Channel>T11: Raw</Channel>\r\n"
     "<Value>37</Value></Result>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>T13: invalid timer word 00F0</Text>\r\n"
     "\r\n"
     "\r\n"
     "<Result><Channel>T14: Fan</Channel>\r\n"
     "<Unit>Custom</Unit>\r\n"
     "<CustomUnit>u</CustomUnit>\r\n"
     "<Value>-1</Value></Result>\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"invalid timer words among the channels", kStatistic,
     "Message.T10__Conveyor_delay: T10: Conveyor delay (Sec)\r\n"
     "Statistic.T10__Conveyor_delay: 150\r\n"
     "\r\n"
     "# Error: T12: invalid timer word 0A12\r\n"
     "Message.T11__Raw: T11: Raw (#)\r\n"
     "Statistic.T11__Raw: 37\r\n"
     "\r\n"
     "# Error: T13: invalid timer word 00F0\r\n"
     "Message.T14__Fan: T14: Fan (u)\r\n"
     "Statistic.T14__Fan: -1\r\n"
     "\r\n"
     "\r\n",
     0},
    {"invalid timer words among the channels", kConText,
     "ConText.T10__Conveyor_delay 150, <T10: Conveyor delay (Sec)>\r\n"
     "# Error: T12: invalid timer word 0A12\r\n"
     "ConText.T11__Raw 37, <T11: Raw (#)>\r\n"
     "# Error: T13: invalid timer word 00F0\r\n"
     "ConText.T14__Fan -1, <T14: Fan (u)>\r\n"
     "\r\n",
     0},
    {"invalid timer words among the channels", kPlugin,
     "S7 TIMERS WARNING: T12: invalid timer word 0A12; T13: invalid timer word 00F0|'T10: Conveyor delay'=150s 'T11: Raw'=37 'T14: Fan'=-1\n"
     "T10: Conveyor delay = 150 Sec\n"
     "T11: Raw = 37\n"
     "T14: Fan = -1 u\n",
     1},
    {"invalid timer words among the channels", kJson,
     "{\"state\":\"WARNING\",\"text\":\"T12: invalid timer word 0A12; T13: invalid timer word 00F0\","
     "\"channels\":[{\"timer\":10,\"name\":\"T10: Conveyor delay\",\"value\":150,\"unit\":\"Sec\",\"format\":\"Sec\",\"word\":\"2150\"},"
     "{\"timer\":11,\"name\":\"T11: Raw\",\"value\":37,\"unit\":\"\",\"format\":\"Int\",\"word\":\"0025\"},"
     "{\"timer\":14,\"name\":\"T14: Fan\",\"value\":-1,\"unit\":\"u\",\"format\":\"Bcd\",\"word\":\"0001\"}],"
     "\"errors\":[{\"kind\":\"invalid-value\",\"text\":\"T12: invalid timer word 0A12\"},"
     "{\"kind\":\"invalid-value\",\"text\":\"T13: invalid timer word 00F0\"}]}\n",
     0},
    {"a failure, then an invalid word", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>T-Read: SPS CPU : Item not available</Text>\r\n"
     "\r\n"
     "<Error>1</Error>\r\n"
     "<Text>T12: invalid timer word 0A12</Text>\r\n"
     "\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"a failure, then an invalid word", kStatistic,
     "# Error: T-Read: SPS CPU : Item not available\r\n"
     "# Error: T12: invalid timer word 0A12\r\n"
     "\r\n",
     0},
    {"a failure, then an invalid word", kConText,
     "# Error: T-Read: SPS CPU : Item not available\r\n"
     "# Error: T12: invalid timer word 0A12\r\n"
     "\r\n",
     0},
    {"a failure, then an invalid word", kPlugin,
     "S7 TIMERS CRITICAL: T-Read: SPS CPU : Item not available; T12: invalid timer word 0A12\n",
     2},
    {"a failure, then an invalid word", kJson,
     "{\"state\":\"CRITICAL\",\"text\":\"T-Read: SPS CPU : Item not available; T12: invalid timer word 0A12\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"failure\",\"text\":\"T-Read: SPS CPU : Item not available\"},"
     "{\"kind\":\"invalid-value\",\"text\":\"T12: invalid timer word 0A12\"}]}\n",
     0},
    {"limits breached", kXml, kTypicalXml, 0},
    {"limits breached", kStatistic, kTypicalStatistic, 0},
    {"limits breached", kConText, kTypicalConText, 0},
    {"limits breached", kPlugin,
     "S7 TIMERS CRITICAL: T11: Raw = 37 (critical 30); T10: Conveyor delay = 150 Sec (warning 100)|'T10: Conveyor delay'=150s;100;200 'T11: Raw'=37;;30\n"
     "T10: Conveyor delay = 150 Sec\n"
     "T11: Raw = 37\n",
     2},
    {"limits breached", kJson,
     "{\"state\":\"CRITICAL\",\"text\":\"T11: Raw = 37 (critical 30); T10: Conveyor delay = 150 Sec (warning 100)\","
     "\"channels\":[{\"timer\":10,\"name\":\"T10: Conveyor delay\",\"value\":150,\"unit\":\"Sec\",\"format\":\"Sec\",\"word\":\"2150\"},"
     "{\"timer\":11,\"name\":\"T11: Raw\",\"value\":37,\"unit\":\"\",\"format\":\"Int\",\"word\":\"0025\"}],"
     "\"errors\":[]}\n",
     0},
    {"limits kept", kXml, kTypicalXml, 0},
    {"limits kept", kStatistic, kTypicalStatistic, 0},
    {"limits kept", kConText, kTypicalConText, 0},
    {"limits kept", kPlugin,
     "S7 TIMERS OK: (SPS) Press 4: Timer-Values,Strt=10,No=2|'T10: Conveyor delay'=150s;;1000 'T11: Raw'=37\n"
     "T10: Conveyor delay = 150 Sec\n"
     "T11: Raw = 37\n",
     0},
    {"limits kept", kJson,
     "{\"state\":\"OK\",\"text\":\"(SPS) Press 4: Timer-Values,Strt=10,No=2\","
     "\"channels\":[{\"timer\":10,\"name\":\"T10: Conveyor delay\",\"value\":150,\"unit\":\"Sec\",\"format\":\"Sec\",\"word\":\"2150\"},"
     "{\"timer\":11,\"name\":\"T11: Raw\",\"value\":37,\"unit\":\"\",\"format\":\"Int\",\"word\":\"0025\"}],"
     "\"errors\":[]}\n",
     0},
    {"deadline before the controller", kXml,
     "<Prtg>\r\n"
     "\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1009: Run deadline of 20 s passed during profile read</Text>\r\n"
     "\r\n"
     "</Prtg>\r\n",
     0},
    {"deadline before the controller", kStatistic,
     "Error 1009: Run deadline of 20 s passed during profile read\r\n",
     0},
    {"deadline before the controller", kConText,
     "Error 1009: Run deadline of 20 s passed during profile read\r\n",
     0},
    {"deadline before the controller", kPlugin,
     "S7 TIMERS UNKNOWN: Error 1009: Run deadline of 20 s passed during profile read\n",
     3},
    {"deadline before the controller", kJson,
     "{\"state\":\"UNKNOWN\",\"text\":\"Error 1009: Run deadline of 20 s passed during profile read\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 20 s passed during profile read\"}]}\n",
     0},
    {"deadline while connecting", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1009: Run deadline of 20 s passed during connection</Text>\r\n"
     "\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"deadline while connecting", kStatistic,
     "# Error: Error 1009: Run deadline of 20 s passed during connection\r\n"
     "\r\n",
     0},
    {"deadline while connecting", kConText,
     "# Error: Error 1009: Run deadline of 20 s passed during connection\r\n"
     "\r\n",
     0},
    {"deadline while connecting", kPlugin,
     "S7 TIMERS CRITICAL: Error 1009: Run deadline of 20 s passed during connection\n",
     2},
    {"deadline while connecting", kJson,
     "{\"state\":\"CRITICAL\",\"text\":\"Error 1009: Run deadline of 20 s passed during connection\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 20 s passed during connection\"}]}\n",
     0},
    {"deadline during a read", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "\r\n"
     "<Result><Channel>T10: Conveyor delay</Channel>\r\n"
     "<Unit>Custom</Unit>\r\n"
     "<CustomUnit>Sec</CustomUnit>\r\n"
     "<Value>150</Value></Result>\r\n"
     "\r\n"
     "<Result><Channel>T11: Raw</Channel>\r\n"
     "<Value>37</Value></Result>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1009: Run deadline of 8 s passed during timer read</Text>\r\n"
     "\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"deadline during a read", kStatistic,
     "Message.T10__Conveyor_delay: T10: Conveyor delay (Sec)\r\n"
     "Statistic.T10__Conveyor_delay: 150\r\n"
     "\r\n"
     "Message.T11__Raw: T11: Raw (#)\r\n"
     "Statistic.T11__Raw: 37\r\n"
     "\r\n"
     "# Error: Error 1009: Run deadline of 8 s passed during timer read\r\n"
     "\r\n",
     0},
    {"deadline during a read", kConText,
     "ConText.T10__Conveyor_delay 150, <T10: Conveyor delay (Sec)>\r\n"
     "ConText.T11__Raw 37, <T11: Raw (#)>\r\n"
     "# Error: Error 1009: Run deadline of 8 s passed during timer read\r\n"
     "\r\n",
     0},
    {"deadline during a read", kPlugin,
     "S7 TIMERS CRITICAL: Error 1009: Run deadline of 8 s passed during timer read|'T10: Conveyor delay'=150s 'T11: Raw'=37\n"
     "T10: Conveyor delay = 150 Sec\n"
     "T11: Raw = 37\n",
     2},
    {"deadline during a read", kJson,
     "{\"state\":\"CRITICAL\",\"text\":\"Error 1009: Run deadline of 8 s passed during timer read\","
     "\"channels\":[{\"timer\":10,\"name\":\"T10: Conveyor delay\",\"value\":150,\"unit\":\"Sec\",\"format\":\"Sec\",\"word\":\"2150\"},"
     "{\"timer\":11,\"name\":\"T11: Raw\",\"value\":37,\"unit\":\"\",\"format\":\"Int\",\"word\":\"0025\"}],"
     "\"errors\":[{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 8 s passed during timer read\"}]}\n",
     0},
    {"deadline during disconnection", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "\r\n"
     "<Result><Channel>T10: Conveyor delay</Channel>\r\n"
     "<Unit>Custom</Unit>\r\n"
     "<CustomUnit>Sec</CustomUnit>\r\n"
     "<Value>150</Value></Result>\r\n"
     "\r\n"
     "<Result><Channel>T11: Raw</Channel>\r\n"
     "<Value>37</Value></Result>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>T12: invalid timer word 0A12</Text>\r\n"
     "\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1009: Run deadline of 20 s passed during disconnection</Text>\r\n"
     "\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"deadline during disconnection", kStatistic,
     "Message.T10__Conveyor_delay: T10: Conveyor delay (Sec)\r\n"
     "Statistic.T10__Conveyor_delay: 150\r\n"
     "\r\n"
     "Message.T11__Raw: T11: Raw (#)\r\n"
     "Statistic.T11__Raw: 37\r\n"
     "\r\n"
     "# Error: T12: invalid timer word 0A12\r\n"
     "# Error: Error 1009: Run deadline of 20 s passed during disconnection\r\n"
     "\r\n",
     0},
    {"deadline during disconnection", kConText,
     "ConText.T10__Conveyor_delay 150, <T10: Conveyor delay (Sec)>\r\n"
     "ConText.T11__Raw 37, <T11: Raw (#)>\r\n"
     "# Error: T12: invalid timer word 0A12\r\n"
     "# Error: Error 1009: Run deadline of 20 s passed during disconnection\r\n"
     "\r\n",
     0},
    {"deadline during disconnection", kPlugin,
     "S7 TIMERS UNKNOWN: T12: invalid timer word 0A12; Error 1009: Run deadline of 20 s passed during disconnection|'T10: Conveyor delay'=150s 'T11: Raw'=37\n"
     "T10: Conveyor delay = 150 Sec\n"
     "T11: Raw = 37\n",
     3},
    {"deadline during disconnection", kJson,
     "{\"state\":\"UNKNOWN\",\"text\":\"T12: invalid timer word 0A12; Error 1009: Run deadline of 20 s passed during disconnection\","
     "\"channels\":[{\"timer\":10,\"name\":\"T10: Conveyor delay\",\"value\":150,\"unit\":\"Sec\",\"format\":\"Sec\",\"word\":\"2150\"},"
     "{\"timer\":11,\"name\":\"T11: Raw\",\"value\":37,\"unit\":\"\",\"format\":\"Int\",\"word\":\"0025\"}],"
     "\"errors\":[{\"kind\":\"invalid-value\",\"text\":\"T12: invalid timer word 0A12\"},"
     "{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 20 s passed during disconnection\"}]}\n",
     0},
    {"deadline after the summary", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "\r\n"
     "<Result><Channel>T10: Conveyor delay</Channel>\r\n"
     "<Unit>Custom</Unit>\r\n"
     "<CustomUnit>Sec</CustomUnit>\r\n"
     "<Value>150</Value></Result>\r\n"
     "\r\n"
     "<Result><Channel>T11: Raw</Channel>\r\n"
     "<Value>37</Value></Result>\r\n"
     "\r\n"
     "<Text>(SPS) Press 4: Timer-Values,Strt=10,No=2</Text>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1009: Run deadline of 20 s passed during release</Text>\r\n"
     "\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"deadline after the summary", kStatistic,
     "Message.T10__Conveyor_delay: T10: Conveyor delay (Sec)\r\n"
     "Statistic.T10__Conveyor_delay: 150\r\n"
     "\r\n"
     "Message.T11__Raw: T11: Raw (#)\r\n"
     "Statistic.T11__Raw: 37\r\n"
     "\r\n"
     "# (SPS) Press 4: Timer-Values,Strt=10,No=2\r\n"
     "# Error: Error 1009: Run deadline of 20 s passed during release\r\n"
     "\r\n",
     0},
    {"deadline after the summary", kConText,
     "ConText.T10__Conveyor_delay 150, <T10: Conveyor delay (Sec)>\r\n"
     "ConText.T11__Raw 37, <T11: Raw (#)>\r\n"
     "# (SPS) Press 4: Timer-Values,Strt=10,No=2\r\n"
     "# Error: Error 1009: Run deadline of 20 s passed during release\r\n"
     "\r\n",
     0},
    {"deadline after the summary", kPlugin,
     "S7 TIMERS UNKNOWN: Error 1009: Run deadline of 20 s passed during release|'T10: Conveyor delay'=150s 'T11: Raw'=37\n"
     "T10: Conveyor delay = 150 Sec\n"
     "T11: Raw = 37\n",
     3},
    {"deadline after the summary", kJson,
     "{\"state\":\"UNKNOWN\",\"text\":\"Error 1009: Run deadline of 20 s passed during release\","
     "\"channels\":[{\"timer\":10,\"name\":\"T10: Conveyor delay\",\"value\":150,\"unit\":\"Sec\",\"format\":\"Sec\",\"word\":\"2150\"},"
     "{\"timer\":11,\"name\":\"T11: Raw\",\"value\":37,\"unit\":\"\",\"format\":\"Int\",\"word\":\"0025\"}],"
     "\"errors\":[{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 20 s passed during release\"}]}\n",
     0},
    {"deadline after the normal end", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"deadline after the normal end", kStatistic,
     "\r\n",
     0},
    {"deadline after the normal end", kConText,
     "\r\n",
     0},
    {"deadline after the normal end", kPlugin,
     "S7 TIMERS OK: \n",
     0},
    {"deadline after the normal end", kJson,
     "{\"state\":\"OK\",\"text\":\"\","
     "\"channels\":[],"
     "\"errors\":[]}\n",
     0},
    {"deadline after a fatal stop", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1008: SPS Date/Time failed...</Text>\r\n"
     "\r\n"
     "</Prtg>\r\n",
     0},
    {"deadline after a fatal stop", kStatistic,
     "# Error: Error 1008: SPS Date/Time failed...\r\n",
     0},
    {"deadline after a fatal stop", kConText,
     "# Error: Error 1008: SPS Date/Time failed...\r\n",
     0},
    {"deadline after a fatal stop", kPlugin,
     "S7 TIMERS CRITICAL: Error 1008: SPS Date/Time failed...\n",
     2},
    {"deadline after a fatal stop", kJson,
     "{\"state\":\"CRITICAL\",\"text\":\"Error 1008: SPS Date/Time failed...\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"failure\",\"text\":\"Error 1008: SPS Date/Time failed...\"}]}\n",
     0},
    {"deadline after the trace file failed", kXml,
     "* Trace-File failed...\r\n",
     0},
    {"deadline after the trace file failed", kStatistic,
     "* Trace-File failed...\r\n",
     0},
    {"deadline after the trace file failed", kConText,
     "* Trace-File failed...\r\n",
     0},
    {"deadline after the trace file failed", kPlugin,
     "S7 TIMERS UNKNOWN: * Trace-File failed...\n",
     3},
    {"deadline after the trace file failed", kJson,
     "{\"state\":\"UNKNOWN\",\"text\":\"* Trace-File failed...\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"startup\",\"text\":\"* Trace-File failed...\"}]}\n",
     0},
    {"network timeout, -t 8:unknown", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1009: Run deadline of 8 s passed during connection</Text>\r\n"
     "\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"network timeout, -t 8:unknown", kStatistic,
     "# Error: Error 1009: Run deadline of 8 s passed during connection\r\n"
     "\r\n",
     0},
    {"network timeout, -t 8:unknown", kConText,
     "# Error: Error 1009: Run deadline of 8 s passed during connection\r\n"
     "\r\n",
     0},
    {"network timeout, -t 8:unknown", kPlugin,
     "S7 TIMERS UNKNOWN: Error 1009: Run deadline of 8 s passed during connection\n",
     3},
    {"network timeout, -t 8:unknown", kJson,
     "{\"state\":\"UNKNOWN\",\"text\":\"Error 1009: Run deadline of 8 s passed during connection\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 8 s passed during connection\"}]}\n",
     0},
    {"network timeout, -t 8:ok", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1009: Run deadline of 8 s passed during connection</Text>\r\n"
     "\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"network timeout, -t 8:ok", kStatistic,
     "# Error: Error 1009: Run deadline of 8 s passed during connection\r\n"
     "\r\n",
     0},
    {"network timeout, -t 8:ok", kConText,
     "# Error: Error 1009: Run deadline of 8 s passed during connection\r\n"
     "\r\n",
     0},
    {"network timeout, -t 8:ok", kPlugin,
     "S7 TIMERS OK: Error 1009: Run deadline of 8 s passed during connection\n",
     0},
    {"network timeout, -t 8:ok", kJson,
     "{\"state\":\"OK\",\"text\":\"Error 1009: Run deadline of 8 s passed during connection\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 8 s passed during connection\"}]}\n",
     0},
    {"network timeout, -t 8:ok, after an invalid word", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>T12: invalid timer word 0A12</Text>\r\n"
     "\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1009: Run deadline of 8 s passed during timer read</Text>\r\n"
     "\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"network timeout, -t 8:ok, after an invalid word", kStatistic,
     "# Error: T12: invalid timer word 0A12\r\n"
     "# Error: Error 1009: Run deadline of 8 s passed during timer read\r\n"
     "\r\n",
     0},
    {"network timeout, -t 8:ok, after an invalid word", kConText,
     "# Error: T12: invalid timer word 0A12\r\n"
     "# Error: Error 1009: Run deadline of 8 s passed during timer read\r\n"
     "\r\n",
     0},
    {"network timeout, -t 8:ok, after an invalid word", kPlugin,
     "S7 TIMERS WARNING: T12: invalid timer word 0A12; Error 1009: Run deadline of 8 s passed during timer read\n",
     1},
    {"network timeout, -t 8:ok, after an invalid word", kJson,
     "{\"state\":\"WARNING\",\"text\":\"T12: invalid timer word 0A12; Error 1009: Run deadline of 8 s passed during timer read\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"invalid-value\",\"text\":\"T12: invalid timer word 0A12\"},"
     "{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 8 s passed during timer read\"}]}\n",
     0},
    {"other deadline, -t 8:ok", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "<Error>1</Error>\r\n"
     "<Text>Error 1009: Run deadline of 8 s passed during disconnection</Text>\r\n"
     "\r\n"
     "\r\n"
     "</Prtg>\r\n"
     "\r\n",
     0},
    {"other deadline, -t 8:ok", kStatistic,
     "# Error: Error 1009: Run deadline of 8 s passed during disconnection\r\n"
     "\r\n",
     0},
    {"other deadline, -t 8:ok", kConText,
     "# Error: Error 1009: Run deadline of 8 s passed during disconnection\r\n"
     "\r\n",
     0},
    {"other deadline, -t 8:ok", kPlugin,
     "S7 TIMERS UNKNOWN: Error 1009: Run deadline of 8 s passed during disconnection\n",
     3},
    {"other deadline, -t 8:ok", kJson,
     "{\"state\":\"UNKNOWN\",\"text\":\"Error 1009: Run deadline of 8 s passed during disconnection\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"deadline\",\"text\":\"Error 1009: Run deadline of 8 s passed during disconnection\"}]}\n",
     0},
    {"uncaught failure before the controller", kXml,
     "",
     1},
    {"uncaught failure before the controller", kStatistic,
     "",
     1},
    {"uncaught failure before the controller", kConText,
     "",
     1},
    {"uncaught failure before the controller", kPlugin,
     "S7 TIMERS UNKNOWN: \"x\" is not a valid integer (Strt=)\n",
     3},
    {"uncaught failure before the controller", kJson,
     "{\"state\":\"UNKNOWN\",\"text\":\"\\\"x\\\" is not a valid integer (Strt=)\","
     "\"channels\":[],"
     "\"errors\":[{\"kind\":\"internal\",\"text\":\"\\\"x\\\" is not a valid integer (Strt=)\"}]}\n",
     1},
    {"uncaught failure after a channel", kXml,
     "\r\n"
     "<Prtg>\r\n"
     "\r\n"
     "<Result><Channel>T10: Conveyor delay</Channel>\r\n"
     "<Unit>Custom</Unit>\r\n"
     "<CustomUnit>Sec</CustomUnit>\r\n"
     "<Value>150</Value></Result>\r\n",
     1},
    {"uncaught failure after a channel", kStatistic,
     "Message.T10__Conveyor_delay: T10: Conveyor delay (Sec)\r\n"
     "Statistic.T10__Conveyor_delay: 150\r\n"
     "\r\n",
     1},
    {"uncaught failure after a channel", kConText,
     "ConText.T10__Conveyor_delay 150, <T10: Conveyor delay (Sec)>\r\n",
     1},
    {"uncaught failure after a channel", kPlugin,
     "S7 TIMERS UNKNOWN: cannot write the trace file: No space left on device|'T10: Conveyor delay'=150s\n"
     "T10: Conveyor delay = 150 Sec\n",
     3},
    {"uncaught failure after a channel", kJson,
     "{\"state\":\"UNKNOWN\",\"text\":\"cannot write the trace file: No space left on device\","
     "\"channels\":[{\"timer\":10,\"name\":\"T10: Conveyor delay\",\"value\":150,\"unit\":\"Sec\",\"format\":\"Sec\",\"word\":\"2150\"}],"
     "\"errors\":[{\"kind\":\"internal\",\"text\":\"cannot write the trace file: No space left on device\"}]}\n",
     1},
};

// What a flavour does whatever the scenario: whether it pauses at the end, and its exit code after
// an uncaught failure.
struct TTraits {
  // Looked up by TraitsOf; every marker used in kRows needs an entry here.
  std::string_view Marker;
  // Compared with PausesAtEnd() on every row of the flavour, whatever its scenario.
  bool Pauses;
  // Compared with FailureExitCode(). It agrees with the exit code of the flavour's rows for
  // uncaught failures.
  int FailureExitCode;
};

// The three document flavours pause at the end; the plugin and JSON flavours do not. After an
// uncaught failure every flavour but the plugin exits with 1, and the plugin with psUnknown, which
// its rows give as 3.
const TTraits kTraits[] = {
    {kXml, true, 1}, {kStatistic, true, 1}, {kConText, true, 1}, {kPlugin, false, psUnknown}, {kJson, false, 1},
};

// Linear search on the name's content: comparing the const char* Name with a string_view compares
// characters, not pointers.
const TScenario& ScenarioNamed(std::string_view name) {
  const auto found = std::find_if(std::begin(kScenarios), std::end(kScenarios),
                                  [name](const TScenario& scenario) { return scenario.Name == name; });
  // A row naming no scenario throws, which GoogleTest reports as a failure of the whole test,
  // ending it before the later rows are checked.
  if (found == std::end(kScenarios)) throw std::invalid_argument("no scenario is named " + std::string(name));
  return *found;
}

// The same search over kTraits by marker; a marker that has rows but no traits throws in the same
// way.
const TTraits& TraitsOf(std::string_view marker) {
  const auto found = std::find_if(std::begin(kTraits), std::end(kTraits),
                                  [marker](const TTraits& traits) { return traits.Marker == marker; });
  if (found == std::end(kTraits)) throw std::invalid_argument("no traits for " + std::string(marker));
  return *found;
}

// Each row gets a fresh outcome in its own flavour, so no state carries over between rows. EXPECT
// rather than ASSERT lets one run report every wrong row.
TEST(OutputScenarios, EachRowIsTheWholeOutputAndExitCode) {
  for (const TRow& row : kRows) {
    TTestOutcome out(row.Marker);
    ScenarioNamed(row.Scenario).Run(out);
    // Labels every failure message with its scenario and flavour, since one test covers all rows.
    const std::string name = std::string(row.Scenario) + ", " + std::string(row.Marker);
    EXPECT_EQ(out.Text(), row.Text) << name;
    EXPECT_EQ(out.ExitCode(), row.ExitCode) << name;
    // The traits are checked on every row, which shows that a flavour's pause and failure exit
    // code do not vary with the scenario.
    EXPECT_EQ(out.PausesAtEnd(), TraitsOf(row.Marker).Pauses) << name;
    EXPECT_EQ(out.FailureExitCode(), TraitsOf(row.Marker).FailureExitCode) << name;
  }
}

// Crosses every registered flavour with every scenario. A row whose marker no flavour carries is
// not caught here; it is caught by FlavourOf in the test above.
TEST(OutputScenarios, EveryFlavourHasOneRowForEveryScenario) {
  for (const TFlavour& flavour : Flavours()) {
    for (const TScenario& scenario : kScenarios) {
      // Counts the rows for this pair: zero means a flavour lacks its output for the scenario, and
      // two or more means duplicate rows.
      const auto rows = std::count_if(std::begin(kRows), std::end(kRows), [&](const TRow& row) {
        return row.Marker == flavour.Marker && row.Scenario == scenario.Name;
      });
      EXPECT_EQ(rows, 1) << scenario.Name << ", " << flavour.Marker;
    }
  }
}

}  // namespace
}  // namespace morvane
