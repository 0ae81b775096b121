#include "plc/timers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "output/output.h"
#include "output/trace.h"
#include "plc/connection.h"
#include "plc/s7client.h"
#include "sensor/options.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

// The trace file's lines without their time stamps.
std::string TraceText(const TTempDir& dir) {
  std::ifstream file(dir.Path() + "/Profiler.Trc", std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  std::string text;
  std::string line;
  while (std::getline(content, line)) text += line.substr(9) + "\n";
  return text;
}

TEST(Timers, NibbleToBits) {
  EXPECT_EQ(NibbleToBits("0"), "0000");
  EXPECT_EQ(NibbleToBits("5"), "0101");
  EXPECT_EQ(NibbleToBits("A"), "1010");
  EXPECT_EQ(NibbleToBits("F"), "1111");
  EXPECT_EQ(NibbleToBits("a"), "");
  EXPECT_EQ(NibbleToBits("G"), "");
  EXPECT_EQ(NibbleToBits("12"), "");
  EXPECT_EQ(NibbleToBits(""), "");
}

TEST(Timers, DecodingTable) {
  struct TCase {
    const char* Word;
    const char* Format;
    std::optional<std::int32_t> Value;
  };
  const TCase cases[] = {
      {"0025", "mSec", 250}, {"0025", "Sec", 0},     {"0025", "Min", 0},
      {"0025", "mMin", 4},   {"0025", "Int", 37},    {"0025", "Bcd", 25},
      {"1007", "mSec", 700}, {"1007", "mMin", 11},   {"0005", "mSec", 50},
      {"3005", "mSec", 50000}, {"2150", "Sec", 150}, {"3999", "Min", 166},
      {"3999", "mSec", 9990000}, {"F999", "mSec", 9990000},  // high bits of the base digit are not read
      {"C123", "mSec", 1230},  // 1100: base code 00
      {"FFFF", "Int", 65535}, {"9999", "Bcd", 9999},
      {"0A12", "mSec", std::nullopt}, {"0A12", "Sec", std::nullopt}, {"A012", "Bcd", std::nullopt},
      {"A012", "mSec", 12000},  {"0A12", "Int", 2578},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DecodeTimer(c.Word, c.Format), c.Value) << c.Word << " " << c.Format;
  }
}

TEST(Timers, FormatChoice) {
  struct TCase {
    const char* Description;
    const char* ParameterLine;
    const char* Format;
  };
  const TCase cases[] = {
      {"Pump;Sec", "P.Prf", "Sec"},
      {"Pump;Sec;spare", "P.Prf", "mSec"},
      {"Pump", "P.Prf", "mSec"},
      {"Pump;sec", "P.Prf", "mSec"},
      {"Pump;Int ;Bcd", "P.Prf", "Bcd"},
      {"Pump;mMin ;Min", "P.Prf", "mMin"},  // the order of the words decides, not their place
      {"Pump;Sec", "P.Prf ,No=4,Min", "Min"},
      {"Pump;Sec", "P.Prf ,Min,Trace", "Min"},
      {"Pump;Sec", "P.Prf ,Trace,Min", "Min"},
      {"Pump;Sec", "P.Prf ,Bcd,Int ", "Bcd"},  // a word before "," wins over one before a blank
      {"Pump;Sec", "P.Prf ,min", "Sec"},
      {"Pump;Sec", "P.Prf Min", "Sec"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ChooseFormat(c.Description, FormatOverride(c.ParameterLine)), c.Format)
        << c.Description << " | " << c.ParameterLine;
  }
}

TEST(Timers, DumpLinesAndHexText) {
  TTempDir dir;
  TTrace trace;
  ASSERT_TRUE(trace.Open(dir.Path()));
  std::uint8_t buffer[40];
  for (int i = 0; i < 40; ++i) buffer[i] = static_cast<std::uint8_t>(i * 7);
  std::string hex = DumpBuffer(buffer, 40, trace);
  DumpBuffer(buffer, 14, trace);
  trace.Close();
  EXPECT_EQ(hex.substr(0, 12), "00070E151C23");
  EXPECT_EQ(hex.size(), 80u);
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
  descriptions[0] = "Pump;Sec";
  descriptions[1] = "Valve;Hz;Int ";
  descriptions[2] = "";

  TSensorOutput plain;
  plain.SetFlavour(ofConText);
  WriteTimerChannels("215000250025", 3, 20, descriptions, ReadRunOptions("P.Prf Strt=20,No=3").Timers, plain, trace);
  EXPECT_EQ(plain.Text(),
            "ConText.T20__Pump 150, <T20: Pump (Sec)>\r\n"
            "ConText.T21__Valve 37, <T21: Valve (Hz)>\r\n"
            "ConText.T22__ 250, <T22:  (#)>\r\n");

  TSensorOutput overridden;
  overridden.SetFlavour(ofConText);
  WriteTimerChannels("215000250025", 2, 20, descriptions, ReadRunOptions("P.Prf Strt=20,No=2,Min,Trace").Timers, overridden, trace);
  EXPECT_EQ(overridden.Text(),
            "ConText.T20__Pump 2, <T20: Pump (Min)>\r\n"
            "ConText.T21__Valve 0, <T21: Valve (Min)>\r\n");
  trace.Close();
  EXPECT_EQ(TraceText(dir), "->2150\r\n->0025\r\n");
}

TEST(Timers, InvalidTimerWordIsReportedNotShown) {
  TTempDir dir;
  TTrace trace;
  TTimerDescriptions descriptions;
  descriptions[1] = "Bad;Sec";
  TSensorOutput out;
  out.SetFlavour(ofStatistic);
  WriteTimerChannels("00250A120025", 3, 19, descriptions, ReadRunOptions("P.Prf").Timers, out, trace);
  EXPECT_EQ(out.Text(),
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
  descriptions[0] = "Pump;s;Sec";
  descriptions[1] = "Bad;Sec";
  descriptions[2] = "Valve;Hz;Int";
  descriptions[3] = "Press";
  TSensorOutput out;
  out.SetFlavour(ofNagios);
  WriteTimerChannels("21500A1200250275", 4, 20, descriptions, ReadRunOptions("P.Prf Strt=20,No=4").Timers, out, trace);
  out.WriteFooter();
  EXPECT_EQ(out.Text(),
            "S7 TIMERS WARNING: T21: invalid timer word 0A12|'T20: Pump'=150s 'T22: Valve'=37 'T23: Press'=2750ms\n"
            "T20: Pump = 150 s\nT22: Valve = 37 Hz\nT23: Press = 2750\n");
  EXPECT_EQ(out.ExitCode(), psWarning);

  TSensorOutput overridden;
  overridden.SetFlavour(ofNagios);
  WriteTimerChannels("2150", 1, 20, descriptions, ReadRunOptions("P.Prf Strt=20,No=1,mSec").Timers, overridden, trace);
  overridden.WriteSummaryText("S");
  overridden.WriteFooter();
  EXPECT_EQ(overridden.Text(), "S7 TIMERS OK: S|'T20: Pump'=150000ms\nT20: Pump = 150000 mSec\n");
}

TEST(Connection, TsapFromText) {
  struct TCase {
    const char* Text;
    std::uint16_t Tsap;
  };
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

  EXPECT_EQ(FormatPlcClock(0), "30.12.99 00:00");
  EXPECT_EQ(FormatPlcClock(clock(2024, 2, 29, 23, 59, 59)), "29.02.24 23:59");
  EXPECT_EQ(FormatPlcClock(clock(2000, 1, 1, 7, 5, 0)), "01.01.00 07:05");
}

TEST(Connection, ErrorTextFallsBackForUnknownCodes) {
  EXPECT_EQ(ErrorText(TS7Client::kErrSizeOverPdu), "CPU : total data exceeds the PDU size");
}

}  // namespace
}  // namespace morvane
