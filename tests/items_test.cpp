// Item lines: the address and type grammar, the decoders of the time types, and the reads and
// channels a run plans for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "sensor/items.h"
#include "sensor/plan.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

// Each address is written the way TIA Portal shows it: with or without a leading "%", in any
// letter case. The width letter has to fit the type. The last case, DBD2097148, is the highest
// TIME offset: its 4 bytes end at 2097151, the highest byte a request can name.
TEST(ItemAddress, ReadsTheFormsTiaPortalShows) {
  struct TCase {
    const char* Address;
    const char* Type;
    std::int32_t Db;
    std::int32_t Offset;
    TItemType Expected;
  };
  const TCase cases[] = {
      {"DB10.DBD4", "TIME", 10, 4, itTime},
      {"%db11.dbw2", "S5TIME", 11, 2, itS5Time},
      {"DB5.DBX0.0", "IEC_TIMER", 5, 0, itIecTimer},
      {"%DB65535.DbX16.0", "ltime", 65535, 16, itLTime},
      {"DB1.DBD2097148", "TIME", 1, 2097148, itTime},
  };
  for (const TCase& c : cases) {
    const TItemParse parse = ParseItem(c.Address, c.Type);
    ASSERT_TRUE(parse.Item) << c.Address << ": " << parse.Error;
    // The parsed item keeps the address exactly as written, so "%db11.dbw2" is neither upper-cased
    // nor stripped of its "%".
    EXPECT_EQ(parse.Item->Address, c.Address);
    EXPECT_EQ(parse.Item->Db, c.Db) << c.Address;
    // For a bit address such as DBX16.0, the offset is the byte number; the bit is dropped.
    EXPECT_EQ(parse.Item->Offset, c.Offset) << c.Address;
    EXPECT_EQ(parse.Item->Type, c.Expected) << c.Address;
  }
}

// Each message offers a fix that keeps the block number and offset, upper-cased and rewritten for
// the type. For example, db3.dbd8 with LTIME becomes DB3.DBX8.0. DBD2097148 with IEC_TIMER fails
// on its width before its range is looked at. DBX2097144.0 is rejected because 16 bytes from
// 2097144 run to 2097159, past 2097151. A bit 8 or a trailing blank means the text is no address
// at all, and the example it offers follows the type.
TEST(ItemAddress, ExplainsWhatARunCannotRead) {
  struct TCase {
    const char* Address;
    const char* Type;
    const char* Error;
  };
  const TCase cases[] = {
      {"DB10.DBW4", "TIME", "TIME is 4 bytes: write DB10.DBD4"},
      {"DB10.DBD4", "S5TIME", "S5TIME is 2 bytes: write DB10.DBW4"},
      {"db3.dbd8", "LTIME", "LTIME is 8 bytes: write DB3.DBX8.0"},
      {"DB5.DBX0.1", "IEC_TIMER", "IEC_TIMER is 16 bytes: write DB5.DBX0.0"},
      {"DB10.DBB4", "TIME", "TIME is 4 bytes: write DB10.DBD4"},
      {"DB0.DBD4", "TIME", "DB0: data blocks are numbered 1 to 65535"},
      {"DB65536.DBD4", "TIME", "DB65536: data blocks are numbered 1 to 65535"},
      {"DB10.DBD4", "DINT", "\"DINT\" is no type: write S5TIME, TIME, LTIME or IEC_TIMER"},
      {"DB10.DBD2097148", "IEC_TIMER", "IEC_TIMER is 16 bytes: write DB10.DBX2097148.0"},
      {"DB10.DBX2097144.0", "IEC_TIMER", "byte 2097144 is beyond byte 2097151, the highest a request can name"},
      {"DB10DBD4", "TIME", "\"DB10DBD4\" is no data block address: write it as TIA Portal shows it, e.g. \"DB10.DBD4\""},
      {"DB10.DBD4 ", "TIME", "\"DB10.DBD4 \" is no data block address: write it as TIA Portal shows it, e.g. \"DB10.DBD4\""},
      {"DB10.DBX4.8", "LTIME", "\"DB10.DBX4.8\" is no data block address: write it as TIA Portal shows it, e.g. \"DB10.DBX4.0\""},
      {"M10.0", "TIME", "\"M10.0\" is no data block address: write it as TIA Portal shows it, e.g. \"DB10.DBD4\""},
  };
  for (const TCase& c : cases) {
    const TItemParse parse = ParseItem(c.Address, c.Type);
    EXPECT_FALSE(parse.Item) << c.Address;
    EXPECT_EQ(parse.Error, c.Error) << c.Address << ":" << c.Type;
  }
}

// The value of each time type in each format: 64 bits throughout, truncated toward zero.
TEST(ItemDecoder, TimeTypesInEachFormat) {
  struct TCase {
    const char* Name;
    TDecoder Decoder;
    std::vector<std::uint8_t> Bytes;
    TTimerFormat Format;
    // Nothing here means the bytes give no value: too few of them, or a word that is not valid
    // BCD.
    std::optional<std::int64_t> Value;
  };
  const std::vector<std::uint8_t> lowest{0x80, 0x00, 0x00, 0x00};   // -2^31 ms
  const std::vector<std::uint8_t> highest{0x7F, 0xFF, 0xFF, 0xFF};  // 2^31 - 1 ms
  // Read as a signed big-endian word, 0xFFFFFA24 is -1500 ms. In Sec this gives -1, not -2,
  // because the result is truncated toward zero.
  const std::vector<std::uint8_t> minus1500{0xFF, 0xFF, 0xFA, 0x24};
  // 5,000,000,000,123 ns: beyond 32 bits in nanoseconds and in milliseconds' Int.
  const std::vector<std::uint8_t> longTime{0x00, 0x00, 0x04, 0x8C, 0x27, 0x39, 0x50, 0x7B};
  // -1,999,999 ns: -1 ms toward zero.
  const std::vector<std::uint8_t> minusLong{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE1, 0x7B, 0x81};
  // Worked numbers for the lowest TIME: -2147483648 / 1000 = -2147483.648, which gives -2147483 in
  // Sec. Divided by 60000 it gives -35791 in Min, and divided by 60 it gives -35791394 in mMin.
  // Bcd leaves a TIME at its Int value.
  const TCase cases[] = {
      {"TIME lowest mSec", dcTime, lowest, tfMSec, -2147483648LL},
      {"TIME lowest Sec", dcTime, lowest, tfSec, -2147483},
      {"TIME lowest Min", dcTime, lowest, tfMin, -35791},
      {"TIME lowest mMin", dcTime, lowest, tfMMin, -35791394},
      {"TIME lowest Int", dcTime, lowest, tfInt, -2147483648LL},
      {"TIME lowest Bcd as Int", dcTime, lowest, tfBcd, -2147483648LL},
      {"TIME highest mSec", dcTime, highest, tfMSec, 2147483647},
      {"TIME highest Sec", dcTime, highest, tfSec, 2147483},
      {"TIME -1500 Sec", dcTime, minus1500, tfSec, -1},
      {"LTIME Int", dcLTime, longTime, tfInt, 5000000000123LL},
      {"LTIME mSec", dcLTime, longTime, tfMSec, 5000000},
      {"LTIME Sec", dcLTime, longTime, tfSec, 5000},
      {"LTIME below zero mSec", dcLTime, minusLong, tfMSec, -1},
      {"LTIME below zero Int", dcLTime, minusLong, tfInt, -1999999},
      {"S5TIME word", dcTimerWord, {0x11, 0x23}, tfMSec, 12300},
      {"S5TIME invalid word", dcTimerWord, {0x20, 0xA0}, tfMSec, std::nullopt},
      {"TIME short", dcTime, {0x00, 0x00, 0x01}, tfMSec, std::nullopt},
  };
  // Only the decoder and the format are set; each case starts from a fresh channel.
  for (const TCase& c : cases) {
    TPlanChannel channel;
    channel.Decoder = c.Decoder;
    channel.Format = c.Format;
    EXPECT_EQ(DecodeChannel(channel, c.Bytes).Value, c.Value) << c.Name;
  }
}

TEST(ItemDecoder, IecTimerGivesElapsedPresetAndBits) {
  // ST 1, PT 5000 ms, ET -2 ms (as a mend in the CPU may leave it), RU and Q set, IN clear.
  const std::vector<std::uint8_t> bytes{0, 0, 0, 1, 0, 0, 0x13, 0x88, 0xFF, 0xFF, 0xFF, 0xFE, 0x05, 0, 0, 0};
  TPlanChannel channel;
  channel.Decoder = dcIecTimer;
  channel.Format = tfMSec;
  TDecoded decoded = DecodeChannel(channel, bytes);
  // The value is the elapsed time ET, even when it is below zero. Pt carries the preset.
  EXPECT_EQ(decoded.Value, -2);
  EXPECT_EQ(decoded.Pt, 5000);
  EXPECT_FALSE(decoded.In);
  EXPECT_TRUE(decoded.Q);
  channel.Format = tfSec;
  channel.Offset = 0;
  decoded = DecodeChannel(channel, bytes);
  // In Sec both values are truncated toward zero: -2 ms gives 0, and 5000 ms gives 5.
  EXPECT_EQ(decoded.Value, 0);
  EXPECT_EQ(decoded.Pt, 5);
  // 15 bytes are one short of an IEC_TIMER's 16, so the decode gives no value.
  EXPECT_FALSE(DecodeChannel(channel, std::vector<std::uint8_t>(15)).Value);
}

std::string Profile(const std::string& lines) {
  return "IP-Addr....: 10.0.0.1\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\nSPS-Type...: S7-1500\r\n" + lines;
}

// What a run reads for a profile: its S5 timers only without item lines or when the parameters
// name them, then every item in profile order, the later line of a value in place of the earlier.
TEST(ItemPlan, ReadsAndChannelsOfItemLines) {
  TTempDir dir;
  const std::string path = dir.Write("Items.Prf", Profile("* T1: Old\r\n* DB10.DBD4:TIME: Press hold;ms;Sec\r\n"
                                                          "* %db11.dbw2:S5TIME: Old line\r\n"
                                                          "* DB5.DBX0.0:IEC_TIMER: Oven cycle;s;Sec\r\n"
                                                          "* DB10.DBD4:TIME: Press hold again;ms;mSec\r\n"));
  // Both modes have to give the same reads and channels.
  for (const TPlanMode mode : {planRun, planExplained}) {
    TRunPlan plan = ReadRunPlan(path, "Items.Prf", mode, {"Items.Prf"});
    // The T1 line gives no read, because the parameters name no timers. DB10.DBD4 appears twice
    // but is read once, so there are three reads.
    ASSERT_EQ(plan.Reads.size(), 3u);
    EXPECT_EQ(plan.Reads[0].Area, arDataBlock);
    EXPECT_EQ(plan.Reads[0].DbNumber, 10);
    EXPECT_EQ(plan.Reads[0].Start, 4);
    EXPECT_EQ(plan.Reads[0].Count, 4);
    EXPECT_EQ(plan.Reads[1].DbNumber, 11);
    EXPECT_EQ(plan.Reads[1].Count, 2);
    EXPECT_EQ(plan.Reads[2].Count, 16);
    ASSERT_EQ(plan.Channels.size(), 3u);
    // The later DB10.DBD4 line takes over the name and format (mSec) but keeps the place of the
    // first line, ahead of DB11.
    EXPECT_EQ(plan.Channels[0].Name, "DB10.DBD4: Press hold again");
    EXPECT_EQ(plan.Channels[0].Format, tfMSec);
    EXPECT_EQ(plan.Channels[1].Name, "%db11.dbw2: Old line");
    EXPECT_EQ(plan.Channels[1].Decoder, dcTimerWord);
    EXPECT_EQ(plan.Channels[2].Name, "DB5.DBX0.0: Oven cycle");
    EXPECT_EQ(plan.Channels[2].Unit, "s");
    EXPECT_EQ(plan.Channels[2].Type, "IEC_TIMER");

    // With Strt=1,No=2 the timer read comes first, and two timer channels come before the three
    // items. This is why the first item's channel points to read 1.
    plan = ReadRunPlan(path, "Items.Prf Strt=1,No=2", mode, {"Items.Prf", "Strt=1,No=2"});
    ASSERT_EQ(plan.Reads.size(), 4u);
    EXPECT_EQ(plan.Reads[0].Area, arTimers);
    EXPECT_EQ(plan.Reads[0].Start, 1);
    ASSERT_EQ(plan.Channels.size(), 5u);
    EXPECT_EQ(plan.Channels[0].Name, "T1: Old");
    EXPECT_EQ(plan.Channels[2].Name, "DB10.DBD4: Press hold again");
    EXPECT_EQ(plan.Channels[2].Read, 1u);
  }
}

TEST(ItemPlan, ALineARunCannotReadFailsTheRunAndIsAFinding) {
  TTempDir dir;
  const std::string path = dir.Write("Bad.Prf", Profile("* DB10.DBW4:TIME: Press hold\r\n"));
  try {
    ReadRunPlan(path, "Bad.Prf", planRun);
    ADD_FAILURE() << "the run went on";
  } catch (const TRunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "item line \"DB10.DBW4:TIME\": TIME is 4 bytes: write DB10.DBD4");
  }
  const TRunPlan plan = ReadRunPlan(path, "Bad.Prf", planExplained, {"Bad.Prf"});
  bool found = false;
  for (const TFinding& finding : plan.Findings) found = found || (finding.Line == 5 && finding.Text.starts_with("TIME is 4 bytes: write DB10.DBD4"));
  EXPECT_TRUE(found);
}

// The findings of --check on item lines, each on its line.
TEST(ItemPlan, FindingsOnItemLines) {
  TTempDir dir;
  const std::string path = dir.Write("Check.Prf", Profile("* DB10.DBD4:TIME: Press hold;ms;mSec\r\n"  // line 5
                                                          "* DB10.DBW6:TIME: Narrow\r\n"
                                                          "* DB0.DBD4:TIME: No block\r\n"
                                                          "* DB10.DBD8:DINT: Count\r\n"
                                                          "* DB10.DBD4:TIME: Press hold again;ms;Bcd\r\n"
                                                          "* DB10.DBD4 TIME: Press hold\r\n"  // line 10
                                                          "* DB11.DBW0:S5TIME: Old;ms;Bcd\r\n"));
  const TRunPlan plan = ReadRunPlan(path, "Check.Prf", planExplained, {"Check.Prf"});
  std::vector<std::pair<std::size_t, std::string>> findings;
  std::vector<TFinding> sorted = plan.Findings;  // --check shows them by line
  std::stable_sort(sorted.begin(), sorted.end(), [](const TFinding& a, const TFinding& b) { return a.Line < b.Line; });
  for (const TFinding& finding : sorted) findings.emplace_back(finding.Line, finding.Text.substr(0, 60));
  const std::vector<std::pair<std::size_t, std::string>> expected = {
      {6, "TIME is 4 bytes: write DB10.DBD6: every run with this profil"},
      {7, "DB0: data blocks are numbered 1 to 65535: every run with thi"},
      {8, "\"DINT\" is no type: write S5TIME, TIME, LTIME or IEC_TIMER: e"},
      {9, "Bcd applies to S5TIME words only: a run shows this TIME as I"},
      {9, "a second line for DB10.DBD4:TIME (the first is line 5): a ru"},
      {10, "a run ignores this line: an item line is \"* <address>:<type>"},
  };
  EXPECT_EQ(findings, expected);
}

}  // namespace
}  // namespace morvane
