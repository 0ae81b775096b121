// The plugin's own options and limits: ranges as the plugin guidelines define them, the options
// taken out of the parameters, whole results with breaches, and text that monitors can show.
#include <gtest/gtest.h>

#include "output/plugin.h"
#include "output/range.h"
#include "sensor/home.h"
#include "sensor/options.h"
#include "sensor/plugin_options.h"
#include "sensor/usage.h"
#include "tests/outcome_text.h"

namespace morvane {
namespace {

// Each case gives values at which the range must alert and values at which it must stay quiet. A
// lone N alerts outside 0..N, "N:" below N, "~:N" above N and "a:b" outside a..b. A leading "@"
// turns this round so that values inside alert, with both ends counted as inside: "@10:20" alerts
// at 10 and at 20.
TEST(Range, WhereEachFormAlerts) {
  struct TCase {
    const char* Range;
    std::vector<double> Alert;
    std::vector<double> Quiet;
  };
  // Ends belong to the range: "-5:-1" stays quiet at -5 and at -1 but alerts at 0 and -6. "~:" has
  // no bound on either side, so no value alerts.
  const TCase cases[] = {
      {"10", {-1, 10.5, 11}, {0, 5, 10}},
      {"10:", {9, -3}, {10, 11, 1e9}},
      {"~:10", {10.5, 11}, {10, -1e9}},
      {"10:20", {9, 21}, {10, 15, 20}},
      {"@10:20", {10, 15, 20}, {9, 21}},
      {"-5:-1", {0, -6}, {-5, -1}},
      {"1.5:2.5", {1, 3}, {1.5, 2.5}},
      {"@~:0", {-1, 0}, {1}},
      {"~:", {}, {-1e9, 0, 1e9}},
  };
  for (const TCase& c : cases) {
    std::optional<TRange> range = ParseRange(c.Range);
    // ASSERT stops the test at the first range that fails to parse, so the dereferences below
    // never meet an empty optional.
    ASSERT_TRUE(range) << c.Range;
    // Text keeps the range exactly as written, because the plugin's status line prints it back, as
    // in "(warning @100:200)".
    EXPECT_EQ(range->Text, c.Range);
    for (double value : c.Alert) EXPECT_TRUE(Alerts(*range, value)) << c.Range << " at " << value;
    for (double value : c.Quiet) EXPECT_FALSE(Alerts(*range, value)) << c.Range << " at " << value;
  }
}

// Plain marks a single number, and a "+" sign is allowed. Only plain ranges reach the warning and
// critical fields of the performance data, as WholeStatusLineForEachForm shows with "@100:200".
TEST(Range, OnlyOneNumberIsPlain) {
  for (const char* plain : {"10", "0", "2.5", "+7"}) EXPECT_TRUE(ParseRange(plain)->Plain) << plain;
  for (const char* other : {"10:", "~:10", "0:10", "@10"}) EXPECT_FALSE(ParseRange(other)->Plain) << other;
}

// A range that is reversed ("10:5"), has three parts, uses a comma decimal, a unit or an exponent,
// or carries blanks is refused. A lone "-5" is refused too, although "-5:-1" is accepted.
TEST(Range, TextsThatAreNoRange) {
  for (const char* text : {"", "abc", "10:5", "@", ":", "1:2:3", "1,5", "10s", "~", "--1", "1e3", "@@1", " 10",
                           "10 ", "-5"}) {
    EXPECT_FALSE(ParseRange(text)) << '"' << text << '"';
  }
}

// AddThresholds reads a comma list in which "T<n>=range" sets one timer and a bare range covers
// every timer without an item of its own.
TEST(Thresholds, PerTimerItemsTakeThePlaceOfTheBareRange) {
  TThresholds thresholds;
  // With "T10=5:,100,T12=@1:2", T10 and T12 get their own items, and T11, which has no item, falls
  // back on the bare "100".
  ASSERT_EQ(AddThresholds("T10=5:,100,T12=@1:2", thresholds), tpNone);
  EXPECT_EQ(thresholds.For(10)->Text, "5:");
  EXPECT_EQ(thresholds.For(11)->Text, "100");
  EXPECT_EQ(thresholds.For(12)->Text, "@1:2");
  // A second call adds to the same set instead of starting afresh: T10's item "5:" becomes "7",
  // and the bare range for all other timers becomes "50".
  ASSERT_EQ(AddThresholds("T10=7,50", thresholds), tpNone);
  EXPECT_EQ(thresholds.For(10)->Text, "7") << "a later item for the same timer";
  EXPECT_EQ(thresholds.For(11)->Text, "50") << "a later option's bare range";
  // A set to which nothing was added yields nullptr for every timer, not a default range.
  TThresholds none;
  EXPECT_EQ(none.For(10), nullptr);
}

// An item is named by its address, with or without "%" and in any case; its range takes the
// place of the bare range for it alone, and a timer's range never reaches an item.
TEST(Thresholds, ItemsByTheirAddress) {
  TThresholds thresholds;
  // The item "%db5.dbx0.0" is written in lower case with "%", yet it is found by "DB5.DBX0.0".
  // "DB10.DBD8" has no item and gets the bare "100". An empty address looks the range up by timer
  // number, so timer 0 gets "7".
  ASSERT_EQ(AddThresholds("DB10.DBD4=1000,100,%db5.dbx0.0=@1:2,T0=7", thresholds), tpNone);
  ASSERT_NE(thresholds.For(0, "%DB10.DBD4"), nullptr);
  EXPECT_EQ(thresholds.For(0, "%DB10.DBD4")->Text, "1000");
  EXPECT_EQ(thresholds.For(0, "DB5.DBX0.0")->Text, "@1:2");
  EXPECT_EQ(thresholds.For(0, "DB10.DBD8")->Text, "100");
  EXPECT_EQ(thresholds.For(0, "")->Text, "7");
  // Each text holds an address that is incomplete or not of the DB form, or an item with an empty
  // or unreadable range. Each one is refused as tpNoRange.
  for (const char* value : {"DB=5", "DBX=5", "D10.DBD4=5", "DB10.DBD4=", "DB10.DBD4=x"}) {
    // A fresh set for each value keeps one refusal from touching the next case.
    TThresholds other;
    EXPECT_EQ(AddThresholds(value, other), tpNoRange) << value;
  }
}

// AddThresholds strips blanks and tabs around each item, and around "=" inside an item. ParseRange
// itself accepts no blanks at all.
TEST(Thresholds, BlanksAroundEachItemAreLeftOut) {
  TThresholds thresholds;
  ASSERT_EQ(AddThresholds(" 10", thresholds), tpNone);
  // All holds the bare range that applies to every timer. The range is stored trimmed, so " 10"
  // becomes "10".
  EXPECT_EQ(thresholds.All->Text, "10") << "the range as the performance data shows it";
  ASSERT_EQ(AddThresholds("\t20 ", thresholds), tpNone);
  EXPECT_EQ(thresholds.All->Text, "20");
  // The later bare range "@1:2" replaces "20" for T11, while T10 and T12 keep their own items.
  ASSERT_EQ(AddThresholds(" T10 = 5: ,\t@1:2\t, T12=~:3 ", thresholds), tpNone);
  EXPECT_EQ(thresholds.For(10)->Text, "5:");
  EXPECT_EQ(thresholds.For(11)->Text, "@1:2");
  EXPECT_EQ(thresholds.For(12)->Text, "~:3");
  EXPECT_FALSE(ParseRange(" 10")) << "a range itself has no blanks";
}

// What the reference's strtod would read as 0, or a value that would lose one of its ranges
// unseen: no limits.
TEST(Thresholds, ValuesThatCannotBeUsed) {
  // Problem is the verdict that AddThresholds must return for Value on an empty set.
  struct TCase {
    const char* Value;
    TThresholdsProblem Problem;
  };
  // Timer names must be "T" followed by digits, in upper case only: "t10=5" is refused, while item
  // addresses accept any case. "1,5" holds two bare ranges and gets tpSecondRange. The list is
  // read from the left and the first problem counts: "1,abc" gives tpNoRange, but "1,5,abc" meets
  // the second range before the bad item.
  const TCase cases[] = {
      {"T=5", tpNoRange},     {"T1x=5", tpNoRange},     {"t10=5", tpNoRange},        {"T10=", tpNoRange},
      {"5,", tpNoRange},      {",5", tpNoRange},        {"T10=5,abc", tpNoRange},    {"X=5", tpNoRange},
      {"", tpNoRange},        {" ", tpNoRange},         {"\t", tpNoRange},           {"abc", tpNoRange},
      {"~", tpNoRange},       {":", tpNoRange},         {"T10= ", tpNoRange},        {"1 0", tpNoRange},
      {"10 : 20", tpNoRange}, {"1,5", tpSecondRange},   {"T10=1,5,6", tpSecondRange}, {" 1 , 5 ", tpSecondRange},
      {"1,abc", tpNoRange},   {"1,5,abc", tpSecondRange},
  };
  for (const TCase& c : cases) {
    TThresholds thresholds;
    EXPECT_EQ(AddThresholds(c.Value, thresholds), c.Problem) << '"' << c.Value << '"';
  }
}

// TakePluginOptions removes -w, -c and -t from the vector in place, and JoinParameters joins what
// is left with single blanks. A value may follow as its own argument, be attached ("-w5"), or
// follow "=" in the long form.
TEST(PluginOptions, TakenOutBeforeTheParametersAreJoined) {
  struct TCase {
    std::vector<std::string> Parameters;
    std::string Line;  // the parameter line of what is left
    const char* Warning;
    const char* Critical;
    // Timeout is stored in whole seconds here; 0 stands for "no -t given".
    int Timeout;  // 0: none given
  };
  const TCase cases[] = {
      {{"P.Prf", "Strt=10,No=8", "-w", "5", "-c", "9"}, "P.Prf Strt=10,No=8", "5", "9", 0},
      {{"P.Prf", "-w5", "Strt=10,No=8", "-c9", "-t7"}, "P.Prf Strt=10,No=8", "5", "9", 7},
      {{"P.Prf", "--warning=5", "--critical", "9", "--timeout=120", "Strt=1"}, "P.Prf Strt=1", "5", "9", 120},
      // Six parameters and three options: the options do not count among the five.
      {{"P.Prf", "-w", "1", "a", "b", "-c", "2", "c", "d", "-t", "3", "e"}, "P.Prf a b c d", "1", "2", 3},
      // The first parameter stays the profile, whatever it is called.
      {{"-w5", "Strt=1"}, "-w5 Strt=1", "", "", 0},
      // A negative number is a range's business, inside the option's value.
      {{"P.Prf", "-w", "@-5:-1", "--critical", "-9:", "Strt=1"}, "P.Prf Strt=1", "@-5:-1", "-9:", 0},
      // Blanks around a range, as a monitor's macro may leave them.
      {{"P.Prf", "-w", " 10", "--critical=10\t"}, "P.Prf", "10", "10", 0},
      // A state for a network timeout.
      {{"P.Prf", "-t", "8:unknown", "Strt=1"}, "P.Prf Strt=1", "", "", 8},
      // Blanks inside a parameter without an option after them.
      {{"P.Prf", "Strt=10,No=8 (Press 4 - hall -5)", "-w", "5"}, "P.Prf Strt=10,No=8 (Press 4 - hall -5)", "5", "", 0},
  };
  // The cases are copied because TakePluginOptions changes the vector it is given.
  for (const TCase& c : cases) {
    std::vector<std::string> parameters = c.Parameters;
    TPluginOptions options = TakePluginOptions(parameters);
    EXPECT_EQ(options.Error, "") << c.Line;
    EXPECT_EQ(JoinParameters(parameters), c.Line);
    // When no warning option was given, All is empty and the expected text is "".
    EXPECT_EQ(options.Warning.All ? options.Warning.All->Text : "", c.Warning) << c.Line;
    EXPECT_EQ(options.Critical.All ? options.Critical.All->Text : "", c.Critical) << c.Line;
    EXPECT_EQ(options.Timeout ? options.Timeout->count() : 0, c.Timeout) << c.Line;
  }
}

// A timeout may carry ":state" after its seconds, and the state name is matched in any case. A
// bare "8" sets the seconds and leaves the state empty.
TEST(PluginOptions, TimeoutStates) {
  struct TCase {
    const char* Value;
    std::optional<TPluginState> State;
  };
  const TCase cases[] = {
      {"8", std::nullopt},  {"8:ok", psOk},          {"8:warning", psWarning}, {"8:critical", psCritical},
      {"8:unknown", psUnknown}, {"8:CRITICAL", psCritical}, {"8:Ok", psOk},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> parameters = {"P.Prf", "-t", c.Value};
    TPluginOptions options = TakePluginOptions(parameters);
    EXPECT_EQ(options.Error, "") << c.Value;
    EXPECT_EQ(options.Timeout, std::chrono::seconds(8)) << c.Value;
    EXPECT_EQ(options.TimeoutState, c.State) << c.Value;
  }
  // The later "--timeout=9" replaces the whole earlier option, so the ":ok" of "8:ok" is dropped
  // along with its seconds.
  std::vector<std::string> twice = {"P.Prf", "-t", "8:ok", "--timeout=9"};
  TPluginOptions later = TakePluginOptions(twice);
  EXPECT_EQ(later.Timeout, std::chrono::seconds(9));
  EXPECT_EQ(later.TimeoutState, std::nullopt) << "the later -t takes the place of the earlier, its state too";
}

// Every argument of a plugin run is used or refused: the table of the refused ones, each with the
// message that names the option and its text.
TEST(PluginOptions, RefusedArgumentsNameTheOptionAndTheText) {
  struct TCase {
    std::vector<std::string> Parameters;
    const char* Error;
  };
  // Suffix for messages that only quote an unknown argument. The loop below appends it, so the
  // table can stay short.
  const char* const kNoOption = " is no option: the plugin takes -w, -c, -t (--warning, --critical, --timeout)";
  // Long forms are reported under their short names ("--critical=10:5" gives -c). Timeouts must
  // lie from 1 to 120 seconds. "-5" is an unknown option: a negative number is accepted only as an
  // option's value. "--warn=5" is not taken as a shortened "--warning". Arguments are checked from
  // the left, so whichever bad argument comes first decides the message.
  const TCase cases[] = {
      // Ranges that cannot be used, as before.
      {{"P.Prf", "-w", "abc"}, "-w \"abc\" is no range"},
      {{"P.Prf", "--critical=10:5"}, "-c \"10:5\" is no range"},
      {{"P.Prf", "-w"}, "-w \"\" is no range"},
      {{"P.Prf", "-w", "x", "-c", "y"}, "-w \"x\" is no range"},
      // What the reference's strtod would read as 0.
      {{"P.Prf", "-w", "~"}, "-w \"~\" is no range"},
      {{"P.Prf", "-c", ":"}, "-c \":\" is no range"},
      {{"P.Prf", "-c", " "}, "-c \" \" is no range"},
      {{"P.Prf", "--warning="}, "-w \"\" is no range"},
      {{"P.Prf", "-w", "T10= "}, "-w \"T10= \" is no range"},
      // Two ranges for all timers in one option.
      {{"P.Prf", "-c", "1,5"}, "-c \"1,5\" holds more than one range for all timers"},
      {{"P.Prf", "-w1,T10=3,5"}, "-w \"1,T10=3,5\" holds more than one range for all timers"},
      // Timeouts.
      {{"P.Prf", "-t", "0"}, "-t \"0\" is no number of seconds from 1 to 120"},
      {{"P.Prf", "-t121"}, "-t \"121\" is no number of seconds from 1 to 120"},
      {{"P.Prf", "--timeout=-5"}, "-t \"-5\" is no number of seconds from 1 to 120"},
      {{"P.Prf", "-t", "$10"}, "-t \"$10\" is no number of seconds from 1 to 120"},
      {{"P.Prf", "-t", "8:maybe"}, "-t \"8:maybe\" names no state: ok, warning, critical or unknown"},
      {{"P.Prf", "-t", "8:"}, "-t \"8:\" names no state: ok, warning, critical or unknown"},
      {{"P.Prf", "-t", "8:2"}, "-t \"8:2\" names no state: ok, warning, critical or unknown"},
      {{"P.Prf", "-t", "8:ok:ok"}, "-t \"8:ok:ok\" names no state: ok, warning, critical or unknown"},
      {{"P.Prf", "-t", ":critical"}, "-t \":critical\" has no number of seconds from 1 to 120 before its \":\""},
      {{"P.Prf", "--timeout=0:ok"}, "-t \"0:ok\" has no number of seconds from 1 to 120 before its \":\""},
      // Options the plugin does not know, wherever they stand after the profile.
      {{"P.Prf", "Strt=10,No=2", "-H", "127.0.0.212"}, "\"-H\""},
      {{"P.Prf", "-x"}, "\"-x\""},
      {{"P.Prf", "-v", "Strt=10,No=2"}, "\"-v\""},
      {{"P.Prf", "--verbose"}, "\"--verbose\""},
      {{"P.Prf", "--warn=5"}, "\"--warn=5\""},
      {{"P.Prf", "-W", "5"}, "\"-W\""},
      {{"P.Prf", "-h"}, "\"-h\""},
      {{"P.Prf", "--help"}, "\"--help\""},
      {{"P.Prf", "-"}, "\"-\""},
      {{"P.Prf", "--"}, "\"--\""},
      {{"P.Prf", "-5"}, "\"-5\""},
      // An option inside one argument with blanks, as a monitor may pass one string: its limit or
      // deadline would be lost.
      {{"P.Prf", "Strt=10,No=8 -w 120"},
       "\"Strt=10,No=8 -w 120\" holds -w after a blank: give each of the plugin's options and its value as "
       "arguments of their own"},
      {{"P.Prf", "Strt=10,No=8", "x\t--critical=5"},
       "\"x\t--critical=5\" holds -c after a blank: give each of the plugin's options and its value as arguments "
       "of their own"},
      {{"P.Prf", "Strt=10,No=8  -t10"},
       "\"Strt=10,No=8  -t10\" holds -t after a blank: give each of the plugin's options and its value as "
       "arguments of their own"},
      // The first error counts.
      {{"P.Prf", "-x", "-w", "abc"}, "\"-x\""},
      {{"P.Prf", "-w", "abc", "-x"}, "-w \"abc\" is no range"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> parameters = c.Parameters;
    std::string expected = c.Error;
    // Only an expected error that is nothing but a quoted argument gets the suffix; "\"-x\"", for
    // example, becomes "\"-x\" is no option: ...".
    if (expected.starts_with('"') && expected.ends_with('"')) expected += kNoOption;  // the word alone
    EXPECT_EQ(TakePluginOptions(parameters).Error, expected) << testing::PrintToString(c.Parameters);
  }
}

// A "T<n>=" item for a timer the run does not read names the option, its text and the run's timers.
TEST(PluginOptions, TimerItemsOutsideTheRun) {
  // TimerItemOutsideRun checks each "T<n>=" item against the timers First to First+Count-1 and
  // returns "" when all of them fit. The message lists two or more timers as "T20 to T21", a
  // single one as "T4" and none as "no timer".
  struct TCase {
    std::vector<std::string> Parameters;
    std::int64_t First;
    std::int64_t Count;
    const char* Error;
  };
  // Starting at 0 with 127 timers, the last timer is T126, so T126 passes and T127 is reported. In
  // the third case the -w item fits, and T19 is named because it comes before T21 in the -c text.
  const TCase cases[] = {
      {{"P.Prf", "-c", "T10=1"}, 20, 2, "-c \"T10=1\" names T10, but the run reads T20 to T21"},
      {{"P.Prf", "-w", "100,T22=5"}, 20, 2, "-w \"100,T22=5\" names T22, but the run reads T20 to T21"},
      {{"P.Prf", "-w", "T20=5", "-c", "T19=1,T21=3"}, 20, 2,
       "-c \"T19=1,T21=3\" names T19, but the run reads T20 to T21"},
      {{"P.Prf", "-c", " T5 =1"}, 4, 1, "-c \" T5 =1\" names T5, but the run reads T4"},
      {{"P.Prf", "-c", "T0=1"}, 0, 0, "-c \"T0=1\" names T0, but the run reads no timer"},
      // Items for timers of the run, and ranges for all timers, are fine.
      {{"P.Prf", "-w", "T20=5,T21=6", "-c", "7"}, 20, 2, ""},
      {{"P.Prf", "-c", "T126=1"}, 0, 127, ""},
      {{"P.Prf", "-c", "T127=1"}, 0, 127, "-c \"T127=1\" names T127, but the run reads T0 to T126"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> parameters = c.Parameters;
    TPluginOptions options = TakePluginOptions(parameters);
    // ASSERT makes sure option parsing has already passed, so any error that follows comes from
    // the timer check alone.
    ASSERT_EQ(options.Error, "") << testing::PrintToString(c.Parameters);
    EXPECT_EQ(TimerItemOutsideRun(options, c.First, c.Count), c.Error) << testing::PrintToString(c.Parameters);
  }
}

// Only the program's last path component decides the mode, with either path separator, in any case
// and with or without ".exe". "check_morvane2" and a folder named check_morvane leave it as the
// sensor, and so does an empty name.
TEST(RunMode, CheckMorvaneIsThePluginByName) {
  struct TCase {
    const char* Program;
    TRunMode Mode;
  };
  const TCase cases[] = {
      {"check_morvane", rmPlugin},
      {"/usr/lib/nagios/plugins/check_morvane", rmPlugin},
      {"C:\\Nagios\\libexec\\CHECK_MORVANE.EXE", rmPlugin},
      {"Check_Morvane.exe", rmPlugin},
      {"morvane", rmSensor},
      {"/usr/bin/morvane", rmSensor},
      {"check_morvane2", rmSensor},
      {"/opt/check_morvane/morvane", rmSensor},
      {"", rmSensor},
  };
  for (const TCase& c : cases) EXPECT_EQ(RunModeOf(c.Program), c.Mode) << c.Program;
}

// The profile's folder becomes the home; a bare profile name falls back on the start folder
// "/start", and "/Plant1.Prf" gives "/". In plugin mode ProfileName strips the folder, while in
// sensor mode it returns the first parameter unchanged.
TEST(RunMode, PluginHomeIsTheProfilesFolder) {
  struct TCase {
    std::vector<std::string> Parameters;
    const char* Directory;
    const char* Profile;
  };
  const TCase cases[] = {
      {{"/srv/morvane/Plant1.Prf", "Strt=10"}, "/srv/morvane", "Plant1.Prf"},
      {{"Plant1.Prf"}, "/start", "Plant1.Prf"},
      {{"sub/Plant1.Prf"}, "sub", "Plant1.Prf"},
      {{"/Plant1.Prf"}, "/", "Plant1.Prf"},
      {{"C:\\PRTG\\Plant1.Prf"}, "C:\\PRTG", "Plant1.Prf"},
  };
  for (const TCase& c : cases) {
    THomeSearch home = FindPluginHome("/start", c.Parameters);
    EXPECT_EQ(home.Directory, c.Directory) << c.Parameters[0];
    EXPECT_EQ(home.Message, "") << c.Parameters[0];
    EXPECT_EQ(home.Flavour, &PluginFlavour());
    EXPECT_EQ(ProfileName(c.Parameters, rmPlugin), c.Profile);
    EXPECT_EQ(ProfileName(c.Parameters, rmSensor), c.Parameters[0]) << "morvane keeps the name as given";
  }
  // Without parameters there is no profile, so the search returns the usage text, checked as a
  // prefix through rfind at position 0, and still selects the plugin flavour.
  THomeSearch none = FindPluginHome("/start", {});
  EXPECT_EQ(none.Message.rfind("Usage: check_morvane <profile path>", 0), 0u) << none.Message;
  EXPECT_EQ(none.Flavour, &PluginFlavour());
}

// --help and --version as check_morvane: the same texts with LF line ends, and UNKNOWN (3), as the
// plugin guidelines ask; as morvane CR LF and 0, as ever.
TEST(PluginInformation, HelpAndVersionAsCheckMorvane) {
  // Each of the two arguments must be the only one. The sensor gives the usage or version text
  // with CR LF and exit code 0, while the plugin gives the same text with LF only and exit code 3.
  for (const char* argument : {"--help", "--version"}) {
    std::optional<TInformation> sensor = InformationRequested({argument}, rmSensor);
    std::optional<TInformation> plugin = InformationRequested({argument}, rmPlugin);
    ASSERT_TRUE(sensor && plugin) << argument;
    EXPECT_EQ(sensor->Text, std::string(argument) == "--help" ? UsageText() : VersionText());
    EXPECT_EQ(sensor->ExitCode, 0) << argument;
    EXPECT_EQ(plugin->ExitCode, 3) << argument;
    EXPECT_EQ(plugin->Text.find('\r'), std::string::npos) << argument;
    std::string lf = sensor->Text;
    // After the '\r' at position at is erased, the '\n' moves into that position, so the search
    // goes on from the same index without skipping anything.
    for (std::size_t at = lf.find("\r\n"); at != std::string::npos; at = lf.find("\r\n", at)) lf.erase(at, 1);
    EXPECT_EQ(plugin->Text, lf) << argument;
  }
  // An extra argument after "--help", or the short "-h", is not taken as a request for information
  // in either mode.
  for (TRunMode mode : {rmSensor, rmPlugin}) {
    EXPECT_FALSE(InformationRequested({"--help", "x"}, mode));
    EXPECT_FALSE(InformationRequested({"-h"}, mode));
  }
}

// A channel with the limits that the plugin's options give it.
TChannel Limited(TChannel channel, const TPluginOptions& options) {
  // PutLimits copies the warning and critical ranges that apply to this channel from the options
  // onto the channel; Limited then returns the changed copy.
  PutLimits(options, channel);
  return channel;
}

// A press line with limits: the run's outcome in the plugin flavour with the given options.
std::string PressLine(const std::string& warning, const std::string& critical, int& exitCode) {
  TTestOutcome out(kPlugin);
  TPluginOptions options;
  // An empty text means the option was not given, so that set stays empty. Passing "" to
  // AddThresholds would be refused as tpNoRange.
  if (!warning.empty()) {
    EXPECT_EQ(AddThresholds(warning, options.Warning), tpNone) << warning;
  }
  if (!critical.empty()) {
    EXPECT_EQ(AddThresholds(critical, options.Critical), tpNone) << critical;
  }
  out.ReachController();
  // The expected lines show the unit as "Sec" in the text but as "s" in the performance data; "ms"
  // goes with the empty unit, and "Min" gets no performance unit at all.
  out.AddChannel(Limited({10, "T10: Conveyor", 150, "Sec", tfSec, 0x2150}, options));
  out.AddChannel(Limited({11, "T11: Hold", 2750, "", tfMSec, 0x0275}, options));
  out.AddChannel(Limited({12, "T12: Oven", 30, "Min", tfMin, 0x3180}, options));
  out.AddSummary("(SPS) Press 4: Timer-Values,Strt=10,No=3");
  out.EndNormally();
  std::string text = out.Written();
  exitCode = out.ExitCode();
  // The status line ends at the first '\n'. The per-channel lines that follow it, as
  // ErrorsComeFirst shows, are left out of the result here.
  return text.substr(0, text.find('\n'));
}

// Without a breach the status names the summary; with breaches it lists them instead. The
// performance data follow after "|" as 'name'=value, followed by ";warning;critical" only for
// ranges that are plain.
TEST(PluginThresholds, WholeStatusLineForEachForm) {
  struct TCase {
    const char* Name;
    const char* Warning;
    const char* Critical;
    const char* Status;
    int ExitCode;
  };
  // Worked example for the bare warning "100": T10 at 150 and T11 at 2750 lie outside 0..100 and
  // warn, while T12 at 30 stays quiet. For "40:" T12 at 30 is below 40 and below 31, so it is
  // named once, as critical, and T10 and T11 are quiet. For "@100:200" only T10 at 150 lies inside
  // the range and warns.
  const TCase cases[] = {
      {"no limits: as without options", "", "",
       "S7 TIMERS OK: (SPS) Press 4: Timer-Values,Strt=10,No=3|'T10: Conveyor'=150s 'T11: Hold'=2750ms 'T12: Oven'=30",
       psOk},
      {"within every limit", "3000", "5000",
       "S7 TIMERS OK: (SPS) Press 4: Timer-Values,Strt=10,No=3"
       "|'T10: Conveyor'=150s;3000;5000 'T11: Hold'=2750ms;3000;5000 'T12: Oven'=30;3000;5000",
       psOk},
      {"bare warning range", "100", "",
       "S7 TIMERS WARNING: T10: Conveyor = 150 Sec (warning 100); T11: Hold = 2750 (warning 100)"
       "|'T10: Conveyor'=150s;100 'T11: Hold'=2750ms;100 'T12: Oven'=30;100",
       psWarning},
      {"a per-timer item overrides the bare range", "100,T10=200", "T11=1000",
       "S7 TIMERS CRITICAL: T11: Hold = 2750 (critical 1000)"
       "|'T10: Conveyor'=150s;200 'T11: Hold'=2750ms;100;1000 'T12: Oven'=30;100",
       psCritical},
      {"critical ones first, each channel at its worse level", "10", "T12=20",
       "S7 TIMERS CRITICAL: T12: Oven = 30 Min (critical 20); T10: Conveyor = 150 Sec (warning 10); "
       "T11: Hold = 2750 (warning 10)|'T10: Conveyor'=150s;10 'T11: Hold'=2750ms;10 'T12: Oven'=30;10;20",
       psCritical},
      {"@ alerts inside; ranges that are not one number leave the fields empty", "@100:200", "~:5000",
       "S7 TIMERS WARNING: T10: Conveyor = 150 Sec (warning @100:200)"
       "|'T10: Conveyor'=150s 'T11: Hold'=2750ms 'T12: Oven'=30",
       psWarning},
      {"lower limits: a channel beyond both is named once, as critical", "40:", "T12=31:",
       "S7 TIMERS CRITICAL: T12: Oven = 30 Min (critical 31:)|'T10: Conveyor'=150s 'T11: Hold'=2750ms 'T12: Oven'=30",
       psCritical},
  };
  // The exit code must be the state's number, which is why the table can hold psOk, psWarning and
  // psCritical as ints.
  for (const TCase& c : cases) {
    int code = 0;
    EXPECT_EQ(PressLine(c.Warning, c.Critical, code), c.Status) << c.Name;
    EXPECT_EQ(code, c.ExitCode) << c.Name;
  }
}

// Errors come first, and the worst of errors and breaches is the state.
TEST(PluginThresholds, ErrorsComeFirst) {
  // The invalid timer word for T11 comes first, then the breach of T10 at 150 against "100". The
  // state is WARNING, and a second line repeats T10 without its limit.
  TTestOutcome out(kPlugin);
  TPluginOptions options;
  ASSERT_EQ(AddThresholds("100", options.Warning), tpNone);
  out.ReachController();
  out.AddChannel(Limited({10, "T10: Conveyor", 150, "Sec", tfSec, 0x2150}, options));
  out.AddError(ekInvalidValue, "T11: invalid timer word 0A12");
  out.EndNormally();
  EXPECT_EQ(out.Written(),
            "S7 TIMERS WARNING: T11: invalid timer word 0A12; T10: Conveyor = 150 Sec (warning 100)"
            "|'T10: Conveyor'=150s;100\nT10: Conveyor = 150 Sec\n");
  TTestOutcome failed(kPlugin);
  failed.ReachController();
  failed.AddChannel(Limited({10, "T10: Conveyor", 150, "Sec", tfSec, 0x2150}, options));
  // Once the run ends at its deadline the exit code is psUnknown, even though the channel also
  // breaches its warning limit.
  failed.FinishAtDeadline("Error 1009: Run deadline of 5 s passed during disconnection");
  EXPECT_EQ(failed.ExitCode(), psUnknown) << "a breach does not hide the deadline";
}

// In plugin text '|' becomes '/', and tab, ESC, CR and LF each become '?'. The Windows-1252 byte
// 0xFC ("ü") comes out as UTF-8, while "\xC3\xA9", which is already UTF-8, is kept. The unassigned
// byte 0x81 and the UTF-8 control "\xC2\x85" each become a single '?'.
TEST(PluginText, PipesControlCharactersAndWindows1252) {
  TTestOutcome out(kPlugin);
  out.ReachController();
  // The same character rules apply to the channel name and the unit, in the status line and in the
  // per-channel line alike.
  out.AddChannel({10, "T10: In|Out\tL\xFC" "fter\x1b", 5, "m|s\x81", tfMSec, 0x0005});
  out.AddError(ekInvalidValue, "T11: a|b\r\nc \xC3\xA9 \xC2\x85");
  out.EndNormally();
  EXPECT_EQ(out.Written(),
            "S7 TIMERS WARNING: T11: a/b??c \xC3\xA9 ?|'T10: In/Out?L\xC3\xBC" "fter?'=5ms\n"
            "T10: In/Out?L\xC3\xBC" "fter? = 5 m/s?\n");
}

}  // namespace
}  // namespace morvane
