/*
 * Checks how a profile is read: the `Read` helper writes the text to a file in a temporary
 * directory and hands that file to `ReadProfile` with a run's first timer and count. The settings
 * come back in `Settings` and the timer descriptions in `Descriptions`, indexed from the run's
 * first timer. `MissingSetting` and `TimerIndex` are then checked on their own.
 */
#include "sensor/profile.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

struct TProfileRead {
  TProfileSettings Settings;
  TTimerDescriptions Descriptions;
};

// The defaults 10 and 8 make the run T10 to T17, which the timer-line test relies on.
TProfileRead Read(const std::string& content, std::int32_t start = 10, std::int32_t count = 8) {
  TTempDir dir;
  TProfileRead read;
  ReadProfile(dir.Write("p.Prf", content), start, count, read.Settings, read.Descriptions);
  return read;
}

TEST(Profile, ReadsEverySettingUnchanged) {
  TProfileRead read = Read(
      "; a comment line\n"
      "IP-Addr....: 10.0.0.5\r\n"
      "SPS-Rack...: 0\n"
      "SPS-Slot...: 2  \n"
      "SPS-Type...: S7 - 300\n"
      "SPS-Local..: 01.00\n"
      "SPS-Remote.: 10.02\n"
      "SPS-ConTyp.: OP\n"
      "SPS-Profile: Line 4\n"
      "Description: Press 4\n");
  const TProfileSettings& s = read.Settings;
  EXPECT_EQ(s.IpAddress, "10.0.0.5");
  EXPECT_EQ(s.RackText, "0");
  // Values keep their trailing blanks.
  EXPECT_EQ(s.SlotText, "2  ");
  EXPECT_EQ(s.PlcType, "S7 - 300");
  EXPECT_EQ(s.LocalTsap, "01.00");
  EXPECT_EQ(s.RemoteTsap, "10.02");
  // "OP" gives 2. Together with the cases below (P 1, S 3, X 0), the type is chosen by the value's
  // first letter.
  EXPECT_EQ(s.ConnectionType, 2);
  EXPECT_EQ(s.SpsProfile, "Line 4");
  EXPECT_EQ(s.Description, "Press 4");
}

// The settings a run stops without (Error 1007), the first one missing named; the others may be
// missing.
TEST(Profile, MissingSetting) {
  const std::string all = "IP-Addr....: a\nSPS-Rack...: 0\nSPS-Slot...: 2\n";
  // Each case pairs the profile text with the key `MissingSetting` should name; "" means none is
  // missing. A key with an empty value, like the slot here, counts as missing.
  const std::pair<std::string, std::string_view> cases[] = {
      {all, ""},
      {"SPS-Rack...: 0\nSPS-Slot...: 2\n", kAddressKey},
      {"IP-Addr....: a\nSPS-Slot...: 2\n", kRackKey},
      {"IP-Addr....: a\nSPS-Rack...: 0\nSPS-Slot...: \n", kSlotKey},
      {"", kAddressKey},
  };
  for (const auto& [content, key] : cases) {
    const TProfileKey* missing = MissingSetting(Read(content).Settings);
    EXPECT_EQ(missing == nullptr ? std::string_view() : missing->Key, key) << content;
  }
}

TEST(Profile, TimerIndexOfTheRunsTimers) {
  // The index is number minus start, valid only from 0 to count - 1. For example, 13 with start 10
  // is 3, and 14 is past the run.
  EXPECT_EQ(TimerIndex(10, 10, 4), 0u);
  EXPECT_EQ(TimerIndex(13, 10, 4), 3u);
  EXPECT_EQ(TimerIndex(14, 10, 4), std::nullopt);
  EXPECT_EQ(TimerIndex(9, 10, 4), std::nullopt);
  EXPECT_EQ(TimerIndex(127, 0, 127), std::nullopt);
  EXPECT_EQ(TimerIndex(126, 0, 127), 126u);
  // Negative numbers work the same way: -3 - (-5) = 2.
  EXPECT_EQ(TimerIndex(-3, -5, 4), 2u);
}

TEST(Profile, KeyRules) {
  struct TCase {
    const char* Name;
    std::string Content;
    std::string Ip;
    std::uint16_t ConnectionType;
  };
  const std::string longValue(120, 'v');
  const TCase cases[] = {
      {"no type line keeps PG", "IP-Addr....: a\n", "a", 1},
      {"P", "SPS-ConTyp.: P\n", "", 1},
      {"S", "SPS-ConTyp.: S7 Basic\n", "", 3},
      {"X gives 0", "SPS-ConTyp.: X\n", "", 0},
      {"lower case gives 0", "SPS-ConTyp.: pg\n", "", 0},
      {"missing letter gives 0", "SPS-ConTyp.: \n", "", 0},
      {"key without its blank is no key", "SPS-ConTyp.:\n", "", 1},
      {"last line wins", "IP-Addr....: a\nIP-Addr....: b\n", "b", 1},
      {"key is case-sensitive", "ip-addr....: a\n", "", 1},
      {"key needs its blank", "IP-Addr....:a\n", "", 1},
      {"value cut to 99", "IP-Addr....: " + longValue + "\n", longValue.substr(0, 99), 1},
      {"value not trimmed", "IP-Addr....:  a \n", " a ", 1},
      {"byte-order mark before the first key", "\xEF\xBB\xBFIP-Addr....: a\n", "a", 1},
  };
  for (const TCase& c : cases) {
    TProfileRead read = Read(c.Content);
    EXPECT_EQ(read.Settings.IpAddress, c.Ip) << c.Name;
    EXPECT_EQ(read.Settings.ConnectionType, c.ConnectionType) << c.Name;
  }
}

TEST(Profile, TimerLinesInsideTheRunOnly) {
  // Only lines "* T<n>: " with n from 10 to 17 count. A later line for the same timer wins, text
  // is cut to 99 characters, and colons inside the text stay. T11 stays empty because its line
  // lacks the blank after the star.
  TProfileRead read = Read(
      "* T3: before the run\n"
      "* T10: Conveyor delay;Sec\n"
      "* T12: first\n"
      "* T12: second\n"
      "* T17: last one\n"
      "* T18: after the run\n"
      "*T11: no blank\n"
      "* Tx1: letter\n"
      "* Timers of press 4\n"
      "* T13: " + std::string(120, 'd') + "\n"
      "* T14: a: b\n",
      10, 8);
  const TTimerDescriptions& d = read.Descriptions;
  EXPECT_EQ(d[0], "Conveyor delay;Sec");
  EXPECT_EQ(d[1], "");
  EXPECT_EQ(d[2], "second");
  EXPECT_EQ(d[3], std::string(99, 'd'));
  EXPECT_EQ(d[4], "a: b");
  EXPECT_EQ(d[7], "last one");
  // Index 8 is T18, outside the run, so it is never filled.
  EXPECT_EQ(d[8], "");
}

TEST(Profile, TimerNumberThatDoesNotConvertIsARunFailure) {
  // A blank before the colon, or no colon at all, leaves a number that does not convert, and the
  // run fails.
  EXPECT_THROW(Read("* T12 : blank before colon\n"), TRunFailure);
  EXPECT_THROW(Read("* T12 no colon\n"), TRunFailure);
  // A number in hexadecimal is a number.
  EXPECT_EQ(Read("* T0x0A: hex\n").Descriptions[0], "hex");
}

TEST(Profile, CtrlZEndsTheProfile) {
  // Reading stops at Ctrl-Z (0x1A), so the second address line is never seen.
  TProfileRead read = Read("IP-Addr....: a\n\x1aIP-Addr....: b\n");
  EXPECT_EQ(read.Settings.IpAddress, "a");
}

}  // namespace
}  // namespace morvane
