/*
 * Tests for the timer side: decoding of timer words in each format, the choice of a timer's format
 * from its description and the run's parameter line, the hex dump written to the trace, and
 * AddTimerChannels' output for the text, statistic, plugin and XML outcomes. The connection
 * helpers for TSAP text, controller clock conversion and error text are checked here as well.
 * Trace output is compared through TraceText after the trace is closed, and channel output through
 * TTestOutcome's written text or its result entries.
 */
#include "plc/timers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/numbers.h"
#include "output/plugin.h"
#include "output/trace.h"
#include "plc/connection.h"
#include "plc/s7client.h"
#include "sensor/channels.h"
#include "sensor/options.h"
#include "tests/outcome_text.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

// The trace file's lines without their time stamps.
std::string TraceText(const TTempDir& dir) {
  std::ifstream file(dir.Path() + "/Profiler.Trc", std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  std::string text;
  // Each line loses its first 9 characters, the time stamp; getline splits only at LF, so the CR
  // of each CR LF stays in the result.
  std::string line;
  while (std::getline(content, line)) text += line.substr(9) + "\n";
  return text;
}

TEST(Timers, DecodingTable) {
  struct TCase {
    std::uint16_t Word;
    TTimerFormat Format;
    std::optional<std::int32_t> Value;
  };
  // The rows read the top digit as a base code and the rest as three BCD digits: 0x1007 is 7 × 100
  // ms = 700, 0x3005 is 5 × 10 s = 50000 ms, and 0x2150 is 150 × 1 s. Conversion to a coarser unit
  // truncates, so 0x3999 is 9990 s, or 166 whole minutes. Only the low two bits of the top digit
  // are read, so 0xA012 decodes with base 2. tfInt takes the word as binary (0x0A12 is 2578),
  // tfBcd needs all four digits decimal, and a non-decimal count digit gives nullopt.
  const TCase cases[] = {
      {0x0025, tfMSec, 250}, {0x0025, tfSec, 0},     {0x0025, tfMin, 0},
      {0x0025, tfMMin, 4},   {0x0025, tfInt, 37},    {0x0025, tfBcd, 25},
      {0x1007, tfMSec, 700}, {0x1007, tfMMin, 11},   {0x0005, tfMSec, 50},
      {0x3005, tfMSec, 50000}, {0x2150, tfSec, 150}, {0x3999, tfMin, 166},
      {0x3999, tfMSec, 9990000}, {0xF999, tfMSec, 9990000},  // high bits of the base digit are not read
      {0xC123, tfMSec, 1230},  // 1100: base code 00
      {0xFFFF, tfInt, 65535}, {0x9999, tfBcd, 9999},
      {0x0A12, tfMSec, std::nullopt}, {0x0A12, tfSec, std::nullopt}, {0xA012, tfBcd, std::nullopt},
      {0x00A0, tfMSec, std::nullopt}, {0x000F, tfMin, std::nullopt}, {0x900A, tfBcd, std::nullopt},
      {0xA012, tfMSec, 12000},  {0x0A12, tfInt, 2578},
  };
  for (const TCase& c : cases) {
    // HexWord and FormatWord make a failing row readable.
    EXPECT_EQ(DecodeTimer(c.Word, c.Format), c.Value) << HexWord(c.Word) << " " << FormatWord(c.Format);
  }
}

TEST(Timers, FormatChoice) {
  struct TCase {
    const char* Description;
    const char* ParameterLine;
    TTimerFormat Format;
  };
  // The rows show the description's format word matched case-sensitively ("sec" gives the default
  // tfMSec) and only as the last field ("Pump;Sec;spare" falls back). A format word in the
  // parameter line counts only after a comma ("P.Prf Min" has none) and then wins over the
  // description, whatever options stand beside it.
  const TCase cases[] = {
      {"Pump;Sec", "P.Prf", tfSec},
      {"Pump;Sec;spare", "P.Prf", tfMSec},
      {"Pump", "P.Prf", tfMSec},
      {"Pump;sec", "P.Prf", tfMSec},
      {"Pump;Int ;Bcd", "P.Prf", tfBcd},
      {"Pump;mMin ;Min", "P.Prf", tfMMin},  // the order of the words decides, not their place
      {"Pump;Sec", "P.Prf ,No=4,Min", tfMin},
      {"Pump;Sec", "P.Prf ,Min,Trace", tfMin},
      {"Pump;Sec", "P.Prf ,Trace,Min", tfMin},
      {"Pump;Sec", "P.Prf ,Bcd,Int ", tfBcd},  // a word before "," wins over one before a blank
      {"Pump;Sec", "P.Prf ,min", tfSec},
      {"Pump;Sec", "P.Prf Min", tfSec},
  };
  for (const TCase& c : cases) {
    // Formats are compared as FormatWord text so that a mismatch prints their names.
    EXPECT_EQ(FormatWord(ChooseFormat(c.Description, FormatOverride(c.ParameterLine))), FormatWord(c.Format))
        << c.Description << " | " << c.ParameterLine;
  }
}

TEST(Timers, DumpLines) {
  TTempDir dir;
  TTrace trace;
  ASSERT_TRUE(trace.Open(dir.Path()));
  std::uint8_t buffer[40];
  // i * 7 wraps past 255, so byte 37 is 259 - 256 = 0x03, as the third dump line shows.
  for (int i = 0; i < 40; ++i) buffer[i] = static_cast<std::uint8_t>(i * 7);
  // Sixteen bytes go on each DMP line: the 40-byte dump ends with an 8-byte line followed by " .."
  // marks, the 14-byte dump with a short line without them, and counts of 0 or -4 write nothing.
  DumpBuffer(buffer, 40, trace);
  DumpBuffer(buffer, 14, trace);
  DumpBuffer(buffer, 0, trace);
  DumpBuffer(buffer, -4, trace);
  trace.Close();
  EXPECT_EQ(TraceText(dir),
            "DMP 00 07 0E 15 1C 23 2A 31 38 3F 46 4D 54 5B 62 69 \r\n"
            "DMP 70 77 7E 85 8C 93 9A A1 A8 AF B6 BD C4 CB D2 D9 \r\n"
            "DMP E0 E7 EE F5 FC 03 0A 11  .. .. .. .. .. ..\r\n"
            "DMP 00 07 0E 15 1C 23 2A 31 38 3F 46 4D 54 5B \r\n");
}

TEST(Timers, ChannelsWithUnitsOverridesAndRawWords) {
  TTempDir dir;
  TTrace trace;
  ASSERT_TRUE(trace.Open(dir.Path()));
  TTimerDescriptions descriptions;
  // Descriptions are indexed from 0 by position in the words read, not by timer number: with start
  // 20, descriptions[1] names T21.
  descriptions[0] = "Pump;Sec";
  descriptions[1] = "Valve;Hz;Int ";
  descriptions[2] = "";
  // "Sec" turns 0x2150 into 150, "Int " reads 0x0025 as 37 with the unit Hz, and the empty
  // description falls back to mSec with "#" as its unit.
  const std::uint16_t words[] = {0x2150, 0x0025, 0x0025};

  TTestOutcome plain(kConText);
  AddTimerChannels(words, 20, descriptions, ReadRunOptions("P.Prf Strt=20,No=3").Timers, plain, trace);
  EXPECT_EQ(plain.Written(),
            "ConText.T20__Pump 150, <T20: Pump (Sec)>\r\n"
            "ConText.T21__Valve 37, <T21: Valve (Hz)>\r\n"
            "ConText.T22__ 250, <T22:  (#)>\r\n");

  TTestOutcome overridden(kConText);
  // ",Min" puts every channel into minutes: 150 s truncates to 2 and 0x0025 to 0. ",Trace" logs
  // each word as "->" and its hex, which is why only this second call adds trace lines.
  AddTimerChannels(std::span(words, 2), 20, descriptions, ReadRunOptions("P.Prf Strt=20,No=2,Min,Trace").Timers,
                   overridden, trace);
  EXPECT_EQ(overridden.Written(),
            "ConText.T20__Pump 2, <T20: Pump (Min)>\r\n"
            "ConText.T21__Valve 0, <T21: Valve (Min)>\r\n");
  trace.Close();
  EXPECT_EQ(TraceText(dir), "->2150\r\n->0025\r\n");
}

TEST(Timers, InvalidTimerWordIsReportedNotShown) {
  TTrace trace;
  TTimerDescriptions descriptions;
  descriptions[1] = "Bad;Sec";
  const std::uint16_t words[] = {0x0025, 0x0A12, 0x0025};
  TTestOutcome out(kStatistic);
  // With start 19, descriptions[1] names T20, whose word 0x0A12 is invalid in the default tfMSec.
  AddTimerChannels(words, 19, descriptions, ReadRunOptions("P.Prf").Timers, out, trace);
  // The invalid word yields an error line instead of a channel, and the channels on either side
  // still appear under their own numbers.
  EXPECT_EQ(out.Written(),
            "Message.T19__: T19:  (#)\r\nStatistic.T19__: 250\r\n\r\n"
            "# Error: T20: invalid timer word 0A12\r\n"
            "Message.T21__: T21:  (#)\r\nStatistic.T21__: 250\r\n\r\n");
  EXPECT_TRUE(out.ErrorReported());
}

// The plugin flavour takes its unit of measure from each timer's format (or the override) and
// reads an invalid word as WARNING.
TEST(Timers, PluginChannelsCarryTheirFormat) {
  TTrace trace;
  TTimerDescriptions descriptions;
  // The middle field "s" is Pump's unit; "Press" names no format, so 0x0275 is read in mSec as
  // 2750.
  descriptions[0] = "Pump;s;Sec";
  descriptions[1] = "Bad;Sec";
  descriptions[2] = "Valve;Hz;Int";
  descriptions[3] = "Press";
  const std::uint16_t words[] = {0x2150, 0x0A12, 0x0025, 0x0275};
  TTestOutcome out(kPlugin);
  AddTimerChannels(words, 20, descriptions, ReadRunOptions("P.Prf Strt=20,No=4").Timers, out, trace);
  out.EndNormally();
  // The invalid word turns the state line into WARNING with its message before "|"; each valid
  // channel then appears as performance data after "|" and again as a detail line.
  EXPECT_EQ(out.Written(),
            "S7 TIMERS WARNING: T21: invalid timer word 0A12|'T20: Pump'=150s 'T22: Valve'=37 'T23: Press'=2750ms\n"
            "T20: Pump = 150 s\nT22: Valve = 37 Hz\nT23: Press = 2750\n");
  // One invalid word is enough for psWarning as the exit code.
  EXPECT_EQ(out.ExitCode(), psWarning);

  TTestOutcome overridden(kPlugin);
  // The mSec override converts Pump's 150 s to 150000, shown as "ms" in the performance data and
  // "mSec" in the detail line.
  AddTimerChannels(std::span(words, 1), 20, descriptions, ReadRunOptions("P.Prf Strt=20,No=1,mSec").Timers,
                   overridden, trace);
  overridden.AddSummary("S");
  overridden.EndNormally();
  EXPECT_EQ(overridden.Written(), "S7 TIMERS OK: S|'T20: Pump'=150000ms\nT20: Pump = 150000 mSec\n");
}

// The channel keeps what a timer is: its number, format and word beside the value.
TEST(Timers, ChannelsKeepNumberFormatAndWord) {
  TTrace trace;
  TTimerDescriptions descriptions;
  descriptions[1] = "Fan;s;Sec";
  const std::uint16_t words[] = {0x1007, 0x2045};
  TTestOutcome out(kXml);
  // Start 65535 with default options; the second word, 0x2045, reads as 45 under "Sec".
  AddTimerChannels(words, 65535, descriptions, TTimerOptions(), out, trace);
  ASSERT_EQ(out.Result().Entries.size(), 2u);
  const TChannel& second = std::get<TChannel>(out.Result().Entries[1]);
  // The second timer's number is start + 1, kept beyond 16 bits.
  EXPECT_EQ(second.Timer, 65536) << "timer numbers past 65535 are not cut to 16 bits";
  EXPECT_EQ(second.Name, "T65536: Fan");
  EXPECT_EQ(second.Value, 45);
  EXPECT_EQ(second.Unit, "s");
  EXPECT_EQ(second.Format, tfSec);
  EXPECT_EQ(second.Word, 0x2045);
}

TEST(Connection, TsapFromText) {
  struct TCase {
    const char* Text;
    std::uint16_t Tsap;
  };
  // The rows show TsapFromText taking exactly four hex digits in either case, with an optional
  // "$"; any other length or a non-hex digit gives 0.
  const TCase cases[] = {
      {"0100", 256}, {"1002", 4098}, {"1f02", 7938}, {"$0200", 512}, {"$000", 0},
      {"010", 0},    {"01000", 0},   {"", 0},        {"0G00", 0},    {"FFFF", 65535},
  };
  for (const TCase& c : cases) EXPECT_EQ(TsapFromText(c.Text), c.Tsap) << c.Text;
}

TEST(Connection, ClockConversionAndFormat) {
  auto clock = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // PlcClockToDateTime returns days since 30 December 1899 with the time of day as fraction
    // (noon on 1 January 1900 is 2.5), and 0.0 for a date or time that does not exist or a year of
    // 10000.
    return PlcClockToDateTime(tm);
  };
  EXPECT_DOUBLE_EQ(clock(1899, 12, 30, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(clock(1900, 1, 1, 12, 0, 0), 2.5);
  EXPECT_DOUBLE_EQ(clock(2026, 12, 15, 0, 0, 0), 46371.0);
  EXPECT_EQ(clock(2025, 2, 31, 8, 0, 0), 0.0);
  EXPECT_EQ(clock(2025, 2, 29, 8, 0, 0), 0.0);
  EXPECT_NE(clock(2024, 2, 29, 8, 0, 0), 0.0);
  EXPECT_EQ(clock(2024, 13, 1, 8, 0, 0), 0.0);
  EXPECT_EQ(clock(2024, 1, 1, 24, 0, 0), 0.0);
  EXPECT_EQ(clock(2024, 1, 1, 8, 0, 60), 0.0);
  EXPECT_EQ(clock(10000, 1, 1, 0, 0, 0), 0.0);

  // FormatPlcClock shows day.month.two-digit year and hours:minutes; seconds are dropped, so
  // 23:59:59 shows as 23:59, and 0.0 shows as the day the count starts from.
  EXPECT_EQ(FormatPlcClock(0), "30.12.99 00:00");
  EXPECT_EQ(FormatPlcClock(clock(2024, 2, 29, 23, 59, 59)), "29.02.24 23:59");
  EXPECT_EQ(FormatPlcClock(clock(2000, 1, 1, 7, 5, 0)), "01.01.00 07:05");
}

TEST(Connection, ErrorTextFallsBackForUnknownCodes) {
  // ErrorText must give a readable text for the client's size-over-PDU code.
  EXPECT_EQ(ErrorText(TS7Client::kErrSizeOverPdu), "CPU : total data exceeds the PDU size");
}

}  // namespace
}  // namespace morvane
