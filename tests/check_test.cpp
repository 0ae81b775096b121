/*
 * Tests CheckProfile, the --check report, by writing a profile into a temporary directory and
 * passing its path first, followed by the case's parameters. Each test then compares the lines
 * after "Findings:" and the exit code with the case's. Two table-driven suites cover findings on
 * profile lines and parameters (CheckFindings) and the plugin's -w, -c and -t as check_morvane or
 * a folder marker takes them (CheckPluginOptions). Plain tests cover addresses that do not
 * resolve, settings as listed, unreadable profiles, the parameter line a run sees and
 * FamilyOfOrderCode. Cases that reach a resolver compare only what does not depend on its answer.
 */
#include "sensor/check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sensor/probe.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

// A clean profile's six setting lines, each ended with CR LF.
const std::string kSettings =
    "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: S7-300\r\n"
    "SPS-Profile: Line 4\r\nDescription: Press 4\r\n";

// One CheckProfile call's exit code, its report and its error text; Findings parses the report the
// way every assertion reads it.
struct TChecked {
  int Code = 0;
  std::string Report;
  std::string Error;
  // The report's lines after "Findings:", without their CR LF.
  std::vector<std::string> Findings() const {
    std::vector<std::string> lines;
    // 11 is the length of "Findings:\r\n", so reading starts on the first finding; a report
    // without that header yields an empty list.
    const std::size_t at = Report.find("Findings:\r\n");
    if (at == std::string::npos) return lines;
    for (std::size_t from = at + 11; from < Report.size();) {
      // Each finding runs up to its CR LF, which is skipped by adding 2: the report
      // "Findings:\r\nA\r\nB\r\n" gives {"A", "B"}.
      std::size_t end = Report.find("\r\n", from);
      lines.push_back(Report.substr(from, end - from));
      from = end + 2;
    }
    return lines;
  }
};

// The profile's path goes in front because a monitor passes the profile first; the temporary
// directory, and the profile in it, last until CheckProfile has returned.
TChecked Check(const std::string& content, std::vector<std::string> parameters) {
  TTempDir dir;
  TChecked checked;
  parameters.insert(parameters.begin(), dir.Write("Plant1.Prf", content));
  checked.Code = CheckProfile(parameters, checked.Report, checked.Error);
  return checked;
}

// Each case: the profile, the parameters after its name, the findings and the exit code.
struct TFindingCase {
  // Printed for a failing case and turned into the test name by CaseName, so it must stay unique
  // after its non-alphanumeric characters become "_".
  const char* Name;
  std::string Profile;
  // The words after the profile's name, as a monitor passes them.
  std::vector<std::string> Parameters;
  // The findings expected, in order; an empty list means the report must end with "No findings.".
  std::vector<std::string> Findings;
  // The expected exit code, or -1 when the address the case makes does not resolve: only the
  // listed findings are then compared, as the first ones, and the exit code is not. The host-name
  // case is one of these: 100 h's plus ".invalid" make 108 characters, a run keeps 99 and drops
  // the last 9, "h.invalid", and resolving the rest then fails.
  int Code;
};

// Little-endian UTF-16 with the byte-order mark FF FE, for ASCII text only: each character is
// followed by a zero byte, so "A" becomes FF FE 41 00.
std::string Utf16(const std::string& ascii) {
  std::string text = "\xFF\xFE";
  for (char c : ascii) text.append({c, '\0'});
  return text;
}

// The tail shared by every "profile ends without" finding, for a setting a run cannot do without.
const std::string kMissing = ": a run stops with Error 1007 (Profile Parameters invalid...)";

const TFindingCase kFindingCases[] = {
    {"format word lost to the 99-character cut", kSettings + "* T10: " + std::string(95, 'x') + ";s;Sec\r\n",
     {"Strt=10,No=1"},
     {"line 7: the description is longer than 99 characters: a run reads only the first 99, which cuts \"Sec\" to "
      "\"S\": the value is in mSec"},
     1},
    {"format word after the 99-character cut", kSettings + "* T10: " + std::string(97, 'x') + ";s;Sec\r\n",
     {"Strt=10,No=1"},
     {"line 7: the description is longer than 99 characters: a run reads only the first 99 and drops \";Sec\": the "
      "value is in mSec"},
     1},
    {"description of 99 characters", kSettings + "* T10: " + std::string(93, 'x') + ";s;Sec\r\n", {"Strt=10,No=1"},
     {}, 0},
    {"host name longer than 99 characters",
     "IP-Addr....: " + std::string(100, 'h') + ".invalid\r\n" + kSettings.substr(kSettings.find("SPS-Rack")),
     {"Strt=0,No=1"},
     {"line 1: the value is longer than 99 characters: a run reads only the first 99 and drops \"h.invalid\""},
     -1},  // the resolver's finding follows; see HostNameFindings
    {"UTF-16 profile", Utf16(kSettings), {"Strt=0,No=1"},
     {"line 1: the file is UTF-16 (what Notepad calls \"Unicode\"): a run finds no setting and no timer line in it; "
      "save the profile as \"ANSI\" or UTF-8",
      "line 8: the profile ends without an \"IP-Addr....: \" line" + kMissing,
      "line 8: the profile ends without an \"SPS-Rack...: \" line" + kMissing,
      "line 8: the profile ends without an \"SPS-Slot...: \" line" + kMissing},
     1},
    {"CR-only line ends", "IP-Addr....: 127.0.0.1\rSPS-Rack...: 0\rSPS-Slot...: 2\r", {"Strt=0,No=1"},
     {"line 1: 3 carriage returns (CR) without a line feed: a run ends no line there and reads the lines around it "
      "as one; save the profile with Windows line ends (CR LF)"},
     -1},  // the address it makes does not resolve
    {"Ctrl-Z before line 3", "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\n\x1aSPS-Slot...: 2\r\n", {"Strt=0,No=1"},
     {"line 3: a Ctrl-Z (byte 1A) begins this line: a run stops reading the profile here and ignores the rest of the "
      "file",
      "line 3: the profile ends without an \"SPS-Slot...: \" line" + kMissing},
     1},
    {"Ctrl-Z as the last byte is no finding", kSettings + "\x1a", {"Strt=0,No=1"}, {}, 0},
    {"second line for a timer", kSettings + "* T10: Pump;s;Sec\r\n* T10: Fan\r\n", {"Strt=10,No=1"},
     {"line 8: a second line for T10 (the first is line 7): a run uses the last one"}, 1},
    {"second Description", kSettings + "Description: Press 5\r\n", {"Strt=0,No=1"},
     {"line 7: a second \"Description: \" line (the first is line 6): a run uses the last one"}, 1},
    {"two format options", kSettings, {"Strt=0,No=1,Sec,Min"},
     {"parameters: \",Sec\" and \",Min\" each set the format of every timer: a run uses only \",Sec\""}, 1},
    {"Strt below 0", kSettings, {"Strt=-5"},
     {"parameters: Strt=-5 is below 0: timers are numbered from T0, so a run asks for timers that no controller has"},
     1},
    {"timers beyond any CPU's", kSettings, {"Strt=65500,No=20"},
     {"parameters: the run reads T65500 to T65519: no S7 CPU has timers beyond T2047, so the controller refuses the "
      "read"},
     1},
    {"timers beyond what a request names", kSettings, {"Strt=65530,No=20"},
     {"parameters: the run reads T65530 to T65549: a request names timers up to T65535, so a run asks the controller "
      "nothing and ends with the error \"T-Read: SPS T65549 is beyond T65535, the highest a request can name\""},
     1},
    {"Strt of 24 bits", kSettings, {"Strt=16777226,No=2"},
     {"parameters: the run reads T16777226 to T16777227: a request names timers up to T65535, so a run asks the "
      "controller nothing and ends with the error \"T-Read: SPS T16777227 is beyond T65535, the highest a request "
      "can name\""},
     1},
    // A unit that names a time the value is not in.
    {"unit s on milliseconds", kSettings + "* T10: Conveyor;s\r\n", {"Strt=10,No=1"},
     {"line 7: the unit \"s\" names seconds, but the value is in mSec (milliseconds): a run shows it with a unit it is "
      "not in; choose the format of the unit (e.g. \";s;Sec\") or write the unit of the format"},
     1},
    {"unit Seconds on milliseconds", kSettings + "* T10: Conveyor;Seconds\r\n", {"Strt=10,No=1"},
     {"line 7: the unit \"Seconds\" names seconds, but the value is in mSec (milliseconds): a run shows it with a unit "
      "it is not in; choose the format of the unit (e.g. \";s;Sec\") or write the unit of the format"},
     1},
    {"unit ms on seconds", kSettings + "* T10: Conveyor;ms;Sec\r\n", {"Strt=10,No=1"},
     {"line 7: the unit \"ms\" names milliseconds, but the value is in Sec (seconds): a run shows it with a unit it is "
      "not in; choose the format of the unit (e.g. \";s;Sec\") or write the unit of the format"},
     1},
    {"unit h on a plain number", kSettings + "* T10: Counter;h;Int\r\n", {"Strt=10,No=1"},
     {"line 7: the unit \"h\" names hours, but the value is in Int, a number without a time unit: a run shows it with "
      "a unit it is not in; choose the format of the unit (e.g. \";s;Sec\") or write the unit of the format"},
     1},
    {"units that agree with their format", kSettings + "* T10: A;s;Sec\r\n* T11: B;Min.;Min\r\n* T12: C;ms\r\n"
     "* T13: D;mMin;mMin\r\n* T14: E;Pieces;Int\r\n* T15: F\r\n", {"Strt=10,No=6"}, {}, 0},
    {"unit under the parameters' format", kSettings + "* T10: Conveyor;s\r\n", {"Strt=10,No=1,Min"}, {}, 0},
    // Keys in the comment of the parameter line, which a run reads all the same.
    {"format in a hash comment", kSettings, {"Strt=10,No=1", "#", "was", ",Min"},
     {"parameters: \",Min\" in the comment (after \" #\") is read by a run, which searches the whole parameter line: it "
      "sets the format of every timer; take it out of the comment or put the comment after it"},
     1},
    {"keys in a bracket comment", kSettings, {"Strt=10,", "(,No=3", "Profiler.Prf,Trace", "was)"},
     {"parameters: \",No=\" in the comment (after \" (\") is read by a run, which searches the whole parameter line: it "
      "reads \"3\" timers; take it out of the comment or put the comment after it",
      "parameters: \",Trace\" in the comment (after \" (\") is read by a run, which searches the whole parameter line: "
      "it traces the raw timer words; take it out of the comment or put the comment after it",
      "parameters: \"Profiler.Prf\" in the comment (after \" (\") is read by a run, which searches the whole parameter "
      "line: it writes the trace file; take it out of the comment or put the comment after it"},
     1},
    {"Strt in a comment", kSettings, {",No=1", "#", "Strt=5"},
     {"parameters: \"Strt=\" in the comment (after \" #\") is read by a run, which searches the whole parameter line: "
      "its timers start at \"5\"; take it out of the comment or put the comment after it"},
     1},
    {"keys before the comment repeated in it", kSettings, {"Strt=10,No=1,Min", "#", "Strt=3,No=2,Min"}, {}, 0},
    // Texts a run reads right: notes, which leave the exit code 0.
    {"byte-order mark", "\xEF\xBB\xBF" + kSettings, {"Strt=0,No=1"},
     {"line 1: note: the file begins with a UTF-8 byte-order mark, which a run skips"},
     0},
    {"Windows-1252 text", kSettings + "* T0: L\xFC""fter;s;Sec\r\n", {"Strt=0,No=1"},
     {"line 7: note: not UTF-8: byte FC (column 8) is read as Windows-1252 U+00FC in the PRTG document"},
     0},
    {"last timer of the largest CPUs", kSettings, {"Strt=2044,No=4"}, {}, 0},
    {"lower-case format word under an override", kSettings + "* T0: Pump;sec\r\n", {"Strt=0,No=1,Min"},
     {"line 7: \";sec\" is no format word (format words are case-sensitive: \";Sec\"): the value is in Min (\",Min\" "
      "in the parameters sets every timer's format)"},
     1},
    {"No=127 reads every timer it names", kSettings, {"Strt=0,No=127"},
     {"parameters: note: 127 channels; PRTG advises 50 or fewer per sensor: split the timers over several sensors "
      "with Strt="},
     0},
    {"No=128 is cut", kSettings, {"Strt=0,No=128"},
     {"parameters: ,No=128 is more than 127: a run reads 127 timers",
      "parameters: note: 127 channels; PRTG advises 50 or fewer per sensor: split the timers over several sensors "
      "with Strt="},
     1},
    {"No=50 is within PRTG's advice", kSettings, {"Strt=0,No=50"}, {}, 0},
    {"No=51 is beyond PRTG's advice", kSettings, {"Strt=0,No=51"},
     {"parameters: note: 51 channels; PRTG advises 50 or fewer per sensor: split the timers over several sensors "
      "with Strt="},
     0},
    {"No=0 reads no timers", kSettings, {"Strt=0,No=0"}, {"parameters: ,No=0 reads no timers"}, 1},
    {"words after a bracket comment", kSettings, {"Strt=0,No=1", "(night", "shift", "a", "b", "c"}, {}, 0},
    {"words after a hash comment", kSettings, {"Strt=0,No=1", "#", "night", "shift", "c"}, {}, 0},
    {"words before a comment are read", kSettings, {"Strt=0,No=1", "shift", "(night"},
     {"parameters: \"shift\" is no option: a run ignores it"}, 1},
    {"line findings before parameter findings", kSettings + "* T0: Pump;sec\r\n", {"Strt=0,No=1,Seconds"},
     {"line 7: \";sec\" is no format word (format words are case-sensitive: \";Sec\"): the value is in mSec",
      "parameters: \",Seconds\" is no option: a run ignores it"},
     1},
    {"missing line before parameter findings", kSettings.substr(0, kSettings.find("SPS-Slot")), {"Strt=0,No=1,x"},
     {"line 3: the profile ends without an \"SPS-Slot...: \" line" + kMissing,
      "parameters: \",x\" is no option: a run ignores it"},
     1},
    {";Min ;Sec without a trailing blank", kSettings + "* T0: Pump;Min ;Sec\r\n", {"Strt=0,No=1"},
     {"line 7: \";Sec\" is overruled by \";Min\", which comes later in the order Int Bcd Sec mSec Min mMin: the value "
      "is in Min"},
     1},
    {"lower-case timer line", kSettings + "* t5: Pump\r\n", {"Strt=0,No=1"},
     {"line 7: a run ignores this line: a timer line begins with \"* T\" and the number, e.g. \"* T5: Pump;s;Sec\""},
     1},
    {",Trace followed by a comma", kSettings, {"Strt=0,No=1,Trace,Sec", "Profiler.Prf"},
     {"parameters: \",Trace\" is followed by \",\": a run traces no raw timer words; put it last"}, 1},
    {"rack beyond its 3 bits", "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 8\r\nSPS-Slot...: 2\r\n", {"Strt=0,No=1"},
     {"line 2: rack 8 is outside 0 to 7: a connection request holds the rack in 3 bits and the slot in 5, so a run "
      "ends with a failed connection (\"Unit Connection: SPS rack 8 is outside 0 to 7\")"},
     1},
    {"slot beyond its 5 bits", "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\nSPS-Slot...: 34\r\n", {"Strt=0,No=1"},
     {"line 3: slot 34 is outside 0 to 31: a connection request holds the rack in 3 bits and the slot in 5, so a run "
      "ends with a failed connection (\"Unit Connection: SPS slot 34 is outside 0 to 31\")"},
     1},
    {"negative rack", "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: -1\r\nSPS-Slot...: 31\r\n", {"Strt=0,No=1"},
     {"line 2: rack -1 is outside 0 to 7: a connection request holds the rack in 3 bits and the slot in 5, so a run "
      "ends with a failed connection (\"Unit Connection: SPS rack -1 is outside 0 to 7\")"},
     1},
    {"LOGO! reached by TSAPs has no connection type",
     "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: LOGO!\r\nSPS-Local..: 01.00\r\n"
     "SPS-Remote.: 02.00\r\nSPS-ConTyp.: X\r\n",
     {"Strt=0,No=1"}, {}, 0},
    {"connection type by its first letter only", kSettings + "SPS-ConTyp.: s7 basic\r\n", {"Strt=0,No=1"},
     {"line 7: the connection type gives 0: only the first letter counts, P (PG), O (OP) or S (S7 Basic)"}, 1},
};

// How a failing case names itself.
void PrintTo(const TFindingCase& c, std::ostream* out) { *out << c.Name; }

// Among its cases, No=128 is reported and cut to 127, No=51 earns only a note and so keeps exit
// code 0, and No=0 is a finding of its own.
class CheckFindings : public testing::TestWithParam<TFindingCase> {};

TEST_P(CheckFindings, NameTheLineAndTheCause) {
  const TFindingCase& c = GetParam();
  TChecked checked = Check(c.Profile, c.Parameters);
  std::vector<std::string> findings = checked.Findings();
  // For a negative code the test first requires at least one finding beyond the case's, then drops
  // the extras before comparing.
  if (c.Code < 0) {
    // The case's findings come first; a failed connection follows.
    ASSERT_GT(findings.size(), c.Findings.size()) << checked.Report;
    findings.resize(c.Findings.size());
  }
  EXPECT_EQ(findings, c.Findings) << checked.Report;
  // The exit code is left unchecked for negative codes, whose outcome depends on the resolver.
  if (c.Code >= 0) {
    EXPECT_EQ(checked.Code, c.Code) << checked.Report;
  }
  // A case without findings must also say so in the report's last line; an empty Findings list
  // alone does not pass.
  if (c.Findings.empty()) {
    EXPECT_TRUE(checked.Report.ends_with("No findings.\r\n")) << checked.Report;
  }
}

// A case's name as a test name: letters and digits, every other character "_".
std::string CaseName(const testing::TestParamInfo<TFindingCase>& param) {
  // GoogleTest accepts only letters, digits and "_" in parameter names, so "No=0 reads no timers"
  // becomes "No_0_reads_no_timers".
  std::string name;
  for (const char* c = param.param.Name; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckFindings, testing::ValuesIn(kFindingCases), CaseName);

// Each address fails to resolve, so each finding is matched by its start only; the text that
// follows comes from the resolver and is not compared.
TEST(Check, AddressesThatDoNotResolve) {
  struct TCase {
    const char* Name;
    std::string Address;
    std::vector<std::string> Prefixes;  // each finding begins so; the resolver's reason follows
  };
  // The trailing-blank case expects two findings: the blank kept in the host name, then the
  // resolution failure with the blank still in it.
  const TCase cases[] = {
      // Snap7 speaks IPv4 only; a resolver that took IPv6 answers would accept this.
      {"IPv6 loopback", "::1", {"line 1: a run reports a failed connection: cannot resolve host name ::1: "}},
      {"host name with a trailing blank", "plc7.invalid ",
       {"line 1: the address \"plc7.invalid \" begins or ends with a blank, which a run keeps in the host name",
        "line 1: a run reports a failed connection: cannot resolve host name plc7.invalid : "}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TChecked checked = Check("IP-Addr....: " + c.Address + "\r\n" + kSettings.substr(kSettings.find("SPS-Rack")),
                             {"Strt=0,No=1"});
    std::vector<std::string> findings = checked.Findings();
    ASSERT_EQ(findings.size(), c.Prefixes.size()) << checked.Report;
    for (std::size_t i = 0; i < findings.size(); ++i) EXPECT_TRUE(findings[i].starts_with(c.Prefixes[i])) << findings[i];
    // An unresolvable address is a finding, not an unreadable profile: the code is kCheckFindings.
    EXPECT_EQ(checked.Code, kCheckFindings);
  }
}

// Each case checks one whole listed line. The connection type goes by its first letter, S giving
// type 3, O type 2 and any other letter 0. A Description byte that is not UTF-8 is listed in its
// UTF-8 form, while UTF-8 text stays as written.
TEST(Check, SettingsAsARunUnderstandsThem) {
  struct TCase {
    const char* Name;
    std::string Lines;
    std::string Listed;  // a line the report holds
  };
  const TCase cases[] = {
      {"connection type S", "SPS-ConTyp.: S7 Basic\r\n", "  Connection   type 3, S7 Basic\r\n"},
      {"connection type O", "SPS-ConTyp.: OP\r\n", "  Connection   type 2, OP\r\n"},
      {"connection type of another letter", "SPS-ConTyp.: X\r\n", "  Connection   type 0\r\n"},
      {"Windows-1252 shown as the monitors show it", "Description: K\xE4lte\r\n", "  Description  \"K\xC3\xA4lte\"\r\n"},
      {"UTF-8 shown unchanged", "Description: K\xC3\xA4lte\r\n", "  Description  \"K\xC3\xA4lte\"\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TChecked checked = Check(kSettings + c.Lines, {"Strt=0,No=1"});
    // The line may sit anywhere in the report; the CR LF ending each Listed value keeps the start
    // of a longer line from matching.
    EXPECT_NE(checked.Report.find(c.Listed), std::string::npos) << checked.Report;
  }
}

// A folder named like a profile, a missing file and an empty argument list all give
// kCheckUnreadable; for the first two the error text also names the path and the reason.
TEST(Check, ProfileThatCannotBeRead) {
  TTempDir dir;
  std::string report;
  std::string error;
  const std::string folder = dir.Path() + "/Folder.Prf";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(CheckProfile({folder}, report, error), kCheckUnreadable);
  EXPECT_EQ(error, "cannot read the profile \"" + folder + "\": it is a folder, not a file");
  EXPECT_EQ(CheckProfile({dir.Path() + "/Missing.Prf"}, report, error), kCheckUnreadable);
  EXPECT_EQ(error, "cannot read the profile \"" + dir.Path() + "/Missing.Prf\": there is no file of that name");
  EXPECT_EQ(CheckProfile({}, report, error), kCheckUnreadable);
}

// A profile's name is no comment, even with " (" in it: the keys after it are no keys in a comment.
TEST(Check, ProfileNameWithABracketBeginsNoComment) {
  // The file name "Press (4).Prf" holds " ("; a clean code and no findings show that
  // Strt=10,No=1,Sec after it are read as keys and not as words in a comment.
  TTempDir dir;
  std::string report;
  std::string error;
  EXPECT_EQ(CheckProfile({dir.Write("Press (4).Prf", kSettings), "Strt=10,No=1,Sec"}, report, error), kCheckClean)
      << report;
  EXPECT_TRUE(report.ends_with("No findings.\r\n")) << report;
}

// Directories are dropped with either separator, "/" or "\", and the empty parameter leaves no
// double blank behind.
TEST(Check, ParameterLineHasTheFileNameOnly) {
  EXPECT_EQ(CheckedParameterLine({"/srv/prtg/Plant1.Prf", "Strt=0,No=4", "", "Profiler.Prf"}),
            "Plant1.Prf Strt=0,No=4 Profiler.Prf");
  EXPECT_EQ(CheckedParameterLine({"C:\\PRTG\\Plant1.Prf"}), "Plant1.Prf");
}

// The plugin's options as --check explains them: taken out where a run takes them (as
// check_morvane, or in a folder marked for the plugin flavour), with each channel's limits, the
// deadline and its state, and each refusal of a run as a finding; elsewhere ordinary parameters.
struct TPluginCase {
  const char* Name;
  // rmPlugin checks as check_morvane does; under rmSensor only a marker can make the options
  // count.
  TRunMode Mode;
  const char* Marker;  // a marker file in the profile's folder, or null
  std::string Profile;
  std::vector<std::string> Parameters;
  std::vector<std::string> Listed;  // lines of the report before its findings, each whole
  std::vector<std::string> Findings;
  // Compared in every case, unlike TFindingCase's -1.
  int Code;
};

// A profile with one S5 timer line, T10 in seconds, for per-timer limits and Strt= ranges.
const std::string kConveyor = kSettings + "* T10: Conveyor;s;Sec\r\n";
// A profile whose only value is a TIME in data block 10; with an item line and no Strt= a run
// reads no S5 timer, so T1=5 is refused.
const std::string kPressHold = kSettings + "* DB10.DBD4:TIME: Press hold;ms;mSec\r\n";
// The prefix of each plugin refusal: the check names the UNKNOWN end a run would have, while the
// check itself returns 1.
const std::string kUnknown = "parameters: a run ends UNKNOWN (exit code 3): ";

// A bare RANGE applies to every channel and T<n>= to one: in the first case "-w 100" reaches T10
// and T11 but "-c T10=200" reaches only T10, so T11 lists a warning alone. "-w120,T11=30:" gives
// T11 its own warning in place of 120. Without -t the deadline is 20 s and a timeout ends
// CRITICAL. With rmSensor and no marker the options are plain words: "T10=200" is the sixth
// counting the profile, beyond the five a run reads.
const TPluginCase kPluginCases[] = {
    {"limits for all and by timer, deadline", rmPlugin, nullptr, kConveyor,
     {"Strt=10,No=2", "-w", "100", "-c", "T10=200", "-t", "10"},
     {"Run: \"Plant1.Prf Strt=10,No=2\"",
      "  Plugin       -w \"100\", -c \"T10=200\", -t \"10\", taken out of the parameters (check_morvane takes them)",
      "  Deadline     10 s (-t); a network timeout ends the run CRITICAL (the default)",
      "  \"T10: Conveyor\", unit \"s\", format Sec, warning \"100\" (below 0 or above 100), critical \"200\" (below 0 "
      "or above 200)",
      "  \"T11: \", no unit, format mSec, no description line, warning \"100\" (below 0 or above 100)"},
     {}, 0},
    {"a timer's range takes the place of the one for all", rmPlugin, nullptr, kConveyor,
     {"Strt=10,No=2", "-w120,T11=30:", "--critical=~:500"},
     {"  \"T10: Conveyor\", unit \"s\", format Sec, warning \"120\" (below 0 or above 120), critical \"~:500\" (above "
      "500)",
      "  \"T11: \", no unit, format mSec, no description line, warning \"30:\" (below 30), critical \"~:500\" (above "
      "500)"},
     {}, 0},
    {"limits by an item's address", rmPlugin, nullptr, kPressHold, {"-w", "%db10.dbd4=@10:20", "-c", "@~:5"},
     {"  \"DB10.DBD4: Press hold\", unit \"ms\", format mSec, TIME in DB, warning \"@10:20\" (from 10 to 20), "
      "critical \"@~:5\" (5 or less)"},
     {}, 0},
    {"deadline with its state", rmPlugin, nullptr, kConveyor, {"Strt=10,No=1", "--timeout=15:unknown"},
     {"  Plugin       -t \"15:unknown\", taken out of the parameters (check_morvane takes them)",
      "  Deadline     15 s (-t); a network timeout ends the run UNKNOWN (-t)",
      "  \"T10: Conveyor\", unit \"s\", format Sec, no limits"},
     {}, 0},
    {"no options", rmPlugin, nullptr, kConveyor, {"Strt=10,No=1"},
     {"  Plugin       no -w, -c or -t (check_morvane takes them)",
      "  Deadline     20 s (the default); a network timeout ends the run CRITICAL (the default)"},
     {}, 0},
    {"folder marked for the plugin", rmSensor, "Morvane.Nagios", kConveyor, {"Strt=10,No=1", "-w", "5"},
     {"Run: \"Plant1.Prf Strt=10,No=1\"",
      "  Plugin       -w \"5\", taken out of the parameters (the profile's folder is marked Morvane.Nagios)"},
     {}, 0},
    // Each refusal of a run, with the run's own text.
    {"range that ends below its start", rmPlugin, nullptr, kConveyor, {"Strt=10,No=1", "-w", "10:5"}, {},
     {kUnknown + "-w \"10:5\" is no range"}, 1},
    {"second range for all", rmPlugin, nullptr, kConveyor, {"Strt=10,No=1", "-c", "1,5"}, {},
     {kUnknown + "-c \"1,5\" holds more than one range for all timers"}, 1},
    {"timeout out of bounds", rmPlugin, nullptr, kConveyor, {"Strt=10,No=1", "-t", "121"}, {},
     {kUnknown + "-t \"121\" is no number of seconds from 1 to 120"}, 1},
    {"timeout state unknown", rmPlugin, nullptr, kConveyor, {"Strt=10,No=1", "-t", "8:maybe"}, {},
     {kUnknown + "-t \"8:maybe\" names no state: ok, warning, critical or unknown"}, 1},
    {"every refusal, in order", rmPlugin, nullptr, kConveyor, {"Strt=10,No=1", "-w", "10:5", "-H", "host", "-t", "0"},
     {"Run: \"Plant1.Prf Strt=10,No=1 -H host\""},
     {kUnknown + "-w \"10:5\" is no range",
      kUnknown + "\"-H\" is no option: the plugin takes -w, -c, -t (--warning, --critical, --timeout)",
      kUnknown + "-t \"0\" is no number of seconds from 1 to 120",
      "parameters: \"host\" is no option: a run ignores it"},
     1},
    {"timer outside the run", rmPlugin, nullptr, kConveyor, {"Strt=20,No=2", "-c", "T10=1"}, {},
     {kUnknown + "-c \"T10=1\" names T10, but the run reads T20 to T21"}, 1},
    {"item the profile does not have", rmPlugin, nullptr, kPressHold, {"-w", "DB99.DBD0=5"}, {},
     {kUnknown + "-w \"DB99.DBD0=5\" names DB99.DBD0, but the profile has no item line for it"}, 1},
    {"timer when a run reads none", rmPlugin, nullptr, kPressHold, {"-w", "T1=5"}, {},
     {kUnknown + "-w \"T1=5\" names T1, but the run reads no timer"}, 1},
    {"Strt that does not convert", rmPlugin, nullptr, kConveyor, {"Strt=10 No=1"}, {},
     {kUnknown + "\"10 No=1\" is not a valid integer (Strt=)",
      "parameters: \"No=1\" is not read: the key is \",No=\" with its comma, e.g. \"Strt=0,No=8\""},
     1},
    // A profile that stops every run ends a plugin run UNKNOWN, not with exit code 1.
    {"profile faults end a plugin run UNKNOWN", rmPlugin, nullptr,
     "IP-Addr....: 127.0.0.1\r\nSPS-Rack...: 0x\r\nSPS-Slot...: 2\r\nSPS-Type...: S7-300\r\n"
     "Description: Press 4\r\n* T1x: Conveyor\r\n* DB10.DBX:TIME: Press hold\r\n",
     {"Strt=1,No=1"}, {},
     {"line 2: \"0x\" is not a whole number (a blank or a letter in it): a run ends UNKNOWN (exit code 3)",
      "line 6: the timer number \"1x\" is not a whole number: every run with this profile ends UNKNOWN (exit code 3); "
      "a timer line is \"* T<number>: <description>\"",
      "line 7: \"DB10.DBX\" is no data block address: write it as TIA Portal shows it, e.g. \"DB10.DBD4\": every run "
      "with this profile ends UNKNOWN (exit code 3); an item line is \"* <address>:<type>: <description>\""},
     1},
    // Where a run does not take them, they are ordinary parameters.
    {"ordinary parameters in a JSON home", rmSensor, "Morvane.Json", kConveyor, {"Strt=10,No=1", "-w", "100"},
     {"Run: \"Plant1.Prf Strt=10,No=1 -w 100\"", "  \"T10: Conveyor\", unit \"s\", format Sec"},
     {"parameters: \"-w\" is no option: a run ignores it", "parameters: \"100\" is no option: a run ignores it",
      "parameters: -w \"100\" is an option of the plugin, which only check_morvane and a home marked Morvane.Nagios "
      "take: here a run reads its words as ordinary parameters, which count among the five"},
     1},
    {"ordinary parameters without a marker", rmSensor, nullptr, kConveyor,
     {"Strt=10,No=1", "-w", "100", "-c", "T10=200", "-t", "10"}, {},
     {"parameters: \"T10=200\" is parameter 6, the profile's name included: a run reads only the first five",
      "parameters: \"-t\" is parameter 7, the profile's name included: a run reads only the first five",
      "parameters: \"10\" is parameter 8, the profile's name included: a run reads only the first five",
      "parameters: \"-w\" is no option: a run ignores it", "parameters: \"100\" is no option: a run ignores it",
      "parameters: \"-c\" is no option: a run ignores it",
      "parameters: -w \"100\", -c \"T10=200\" and -t \"10\" are options of the plugin, which only check_morvane and "
      "a home marked Morvane.Nagios take: here a run reads their words as ordinary parameters, which count among "
      "the five"},
     1},
};

// Lets a failing plugin case print as its name.
void PrintTo(const TPluginCase& c, std::ostream* out) { *out << c.Name; }

class CheckPluginOptions : public testing::TestWithParam<TPluginCase> {};

TEST_P(CheckPluginOptions, AsTheRunTakesThem) {
  const TPluginCase& c = GetParam();
  TTempDir dir;
  // An empty marker file is all a flavour needs; its name alone selects it.
  if (c.Marker != nullptr) dir.Write(c.Marker, "");
  std::vector<std::string> arguments = c.Parameters;
  // The profile is always Plant1.Prf, which the "Run:" lines in Listed name.
  arguments.insert(arguments.begin(), dir.Write("Plant1.Prf", c.Profile));
  TChecked checked;
  checked.Code = CheckProfile(arguments, checked.Report, checked.Error, ControllerAddress, c.Mode);
  // The part before "Findings:", or the whole report when that header is missing, since substr(0,
  // npos) takes everything.
  const std::string before = checked.Report.substr(0, checked.Report.find("Findings:\r\n"));
  for (const std::string& line : c.Listed) {
    // Prefixing "\n" lets the report's first line match too, and requiring "\r\n" after the line
    // rejects a match on only the start of a longer line.
    EXPECT_NE(("\n" + before).find("\n" + line + "\r\n"), std::string::npos) << line << "\n" << checked.Report;
  }
  EXPECT_EQ(checked.Findings(), c.Findings) << checked.Report;
  EXPECT_EQ(checked.Code, c.Code) << checked.Report;
  // A run elsewhere reads the options as words of its parameter line: no plugin lines then.
  const bool plugin = c.Mode == rmPlugin || (c.Marker != nullptr && std::string_view(c.Marker) == "Morvane.Nagios");
  // The "  Plugin       " line must appear exactly when plugin options are taken: in plugin mode
  // or under a Morvane.Nagios marker, and not under Morvane.Json or with no marker.
  EXPECT_EQ(before.find("  Plugin       ") != std::string::npos, plugin) << checked.Report;
}

// The same mapping as CaseName, for the plugin suite.
std::string PluginCaseName(const testing::TestParamInfo<TPluginCase>& param) {
  std::string name;
  for (const char* c = param.param.Name; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckPluginOptions, testing::ValuesIn(kPluginCases), PluginCaseName);

// The probe's parameter line is the run's: without the plugin's options where a run takes them.
TEST(Check, ParameterLineWithoutThePluginsOptions) {
  // "-t10" joins the option and its value in one word, and it must still be taken.
  const std::vector<std::string> arguments = {"/srv/morvane/Plant1.Prf", "Strt=10,No=2", "-w", "5", "-t10"};
  // The options and their values are both taken out of the line, and the path is cut to the file
  // name.
  EXPECT_EQ(CheckedParameterLine(arguments, rmPlugin), "Plant1.Prf Strt=10,No=2");
  const TCheckedParameters checked = CheckedParameters(arguments, rmPlugin);
  ASSERT_TRUE(checked.Plugin);
  // The joined form gives the same 10 seconds as "-t 10" would.
  EXPECT_EQ(checked.Plugin->Timeout, std::chrono::seconds(10));
}

// Each known order code maps to its CPU family; an order code outside the known ones, and an empty
// one, give an empty name.
TEST(Probe, FamilyOfOrderCode) {
  struct TCase {
    const char* Code;
    const char* Family;
  };
  const TCase cases[] = {{"6ES7 214-1AG40-0XB0", "S7-1200"}, {"6ES7 511-1AK02-0AB0", "S7-1500"},
                         {"6ES7 315-2EH14-0AB0", "S7-300"},  {"6ES7 416-3XR05-0AB0", "S7-400"},
                         {"6ES7 151-8AB01-0AB0", "ET 200 CPU"}, {"6ED1 052-1MD08-0BA1", "LOGO!"},
                         {"6XX1 000-0AA00-0AA0", ""},           {"", ""}};
  for (const TCase& c : cases) EXPECT_EQ(FamilyOfOrderCode(c.Code), c.Family) << c.Code;
}

}  // namespace
}  // namespace morvane
