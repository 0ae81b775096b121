/*
 * Unit tests for the text helpers: whole-number reading and its failure text, trimming and decimal
 * output, UTF-8 sequence checks, Windows-1252 mapping and conversion to UTF-8, rounding of day
 * counts to clock times, and TLineReader's splitting of files into lines. Most tests are tables of
 * cases run in a loop, and each expectation streams the case's name or text so that a failing row
 * can be identified. The line reader tests first write each case's content into a TTempDir. They
 * then call Next until it returns false and inspect the reader's counters and flags.
 */
#include "base/datetime.h"
#include "base/lines.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/failure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace morvane {
namespace {

// One row of the number table; Value is compared only when Converts is true, so failing rows carry
// 0.
struct TNumberCase {
  const char* Text;
  bool Converts;
  std::int32_t Value;
};

TEST(NumberReader, ReadsWholeNumbersOnly) {
  // The rows show TryReadNumber accepting leading blanks but not a tab or trailing blanks, a sign
  // before a "$", "x", "X", "0x" or "0X" hex prefix, and hex up to 32 bits that wraps into the
  // negative range ("$FFFFFFFF" gives -1), while decimal past 2147483647 fails. "-2147483647 - 1"
  // writes the lowest int32 without needing the out-of-range literal 2147483648.
  const TNumberCase cases[] = {
      {"12", true, 12},
      {"  12", true, 12},
      {"-7", true, -7},
      {"+7", true, 7},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"$1F", true, 31},
      {"x1f", true, 31},
      {"X10", true, 16},
      {"0x10", true, 16},
      {"0X10", true, 16},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"12 ", false, 0},
      {"5 No", false, 0},
      {"\t12", false, 0},
      {"- 1", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"1.5", false, 0},
      {"$G", false, 0},
  };
  for (const TNumberCase& c : cases) {
    std::int32_t value = 0;
    // The text is streamed in quotes so that leading or trailing blanks in a failing row stay
    // visible.
    EXPECT_EQ(TryReadNumber(c.Text, value), c.Converts) << '"' << c.Text << '"';
    if (c.Converts) {
      EXPECT_EQ(value, c.Value) << '"' << c.Text << '"';
    }
  }
}

TEST(NumberReader, FailureNamesTextAndKey) {
  try {
    // ReadNumber is the throwing form: its failure text quotes the input and appends the key in
    // parentheses, e.g. "5 No" with key "Strt=".
    ReadNumber("5 No", "Strt=");
    FAIL() << "no failure";
  } catch (const TRunFailure& failure) {
    EXPECT_STREQ(failure.what(), "\"5 No\" is not a valid integer (Strt=)");
  }
}

TEST(Text, TrimRemovesControlCharactersAndBlanks) {
  // Trim also strips control characters such as \x01 at the ends but keeps the blank between "a"
  // and "b"; text made only of blanks trims to empty.
  EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(Trim("   "), "");
  // The lowest 32-bit value must print whole with its sign, and zero as a single digit.
  EXPECT_EQ(Decimal(-2147483648LL), "-2147483648");
  EXPECT_EQ(Decimal(0), "0");
}

TEST(Utf8, SequenceLength) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::size_t Length;
  };
  // Only the first sequence of Text is measured ("A" followed by two more bytes gives 1); 0 stands
  // for empty text or a first sequence that is invalid, cut short or overlong, as the case names
  // say.
  const TCase cases[] = {
      {"ASCII", "A\xC3\xA4", 1},
      {"control character", std::string(1, '\0'), 1},
      {"two bytes", "\xC3\xA4x", 2},
      {"lowest two-byte form", "\xC2\x80", 2},
      {"three bytes", "\xE2\x82\xAC", 3},
      {"lowest three-byte form", "\xE0\xA0\x80", 3},
      {"byte-order mark", "\xEF\xBB\xBF", 3},
      {"four bytes", "\xF0\x9F\x98\x80", 4},
      {"highest character", "\xF4\x8F\xBF\xBF", 4},
      {"empty", "", 0},
      {"continuation byte alone", "\x80", 0},
      {"Windows-1252 u umlaut", "\xFC" "fter", 0},
      {"lead byte at the end", "\xC3", 0},
      {"lead byte before ASCII", "\xC3" "A", 0},
      {"three-byte form cut short", "\xE2\x82", 0},
      {"three-byte form cut by ASCII", "\xE2\x82" "A", 0},
      {"overlong two bytes C0", "\xC0\xAF", 0},
      {"overlong two bytes C1", "\xC1\xBF", 0},
      {"overlong three bytes", "\xE0\x9F\xBF", 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"F5", "\xF5\x80\x80\x80", 0},
      {"FF", "\xFF", 0},
  };
  // The case name identifies a failing row, since its bytes may not print.
  for (const TCase& c : cases) EXPECT_EQ(Utf8SequenceLength(c.Text), c.Length) << c.Name;
}

TEST(Windows1252, CharactersAndTheirUtf8) {
  struct TCase {
    unsigned char Byte;
    char32_t Character;
    const char* Utf8;
  };
  // Bytes that the code page leaves undefined map to the control character of the same value,
  // which AppendUtf8 writes as two bytes starting with C2.
  const TCase cases[] = {
      {0x41, U'A', "A"},
      {0x80, U'\u20AC', "\xE2\x82\xAC"},  // euro sign
      {0x81, 0x81, "\xC2\x81"},            // undefined in the code page: the control character
      {0x8A, U'\u0160', "\xC5\xA0"},
      {0x8D, 0x8D, "\xC2\x8D"},
      {0x8F, 0x8F, "\xC2\x8F"},
      {0x90, 0x90, "\xC2\x90"},
      {0x92, U'\u2019', "\xE2\x80\x99"},
      {0x99, U'\u2122', "\xE2\x84\xA2"},
      {0x9D, 0x9D, "\xC2\x9D"},
      {0x9F, U'\u0178', "\xC5\xB8"},
      {0xA0, 0xA0, "\xC2\xA0"},
      {0xB0, U'\u00B0', "\xC2\xB0"},
      {0xE4, U'\u00E4', "\xC3\xA4"},
      {0xFC, U'\u00FC', "\xC3\xBC"},
      {0xFF, U'\u00FF', "\xC3\xBF"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Windows1252Character(c.Byte), c.Character) << int{c.Byte};
    std::string utf8;
    // AppendUtf8 appends to an empty string here, so the result must equal Utf8 exactly.
    AppendUtf8(utf8, Windows1252Character(c.Byte));
    EXPECT_EQ(utf8, c.Utf8) << int{c.Byte};
  }
  std::string highest;
  // The highest code point exercises AppendUtf8's four-byte branch at its upper end.
  AppendUtf8(highest, 0x10FFFF);
  EXPECT_EQ(highest, "\xF4\x8F\xBF\xBF");
}

// Lines holds the expected lines in order; an empty list means Next returns false at once.
struct TLinesCase {
  const char* Name;
  std::string Content;
  std::vector<std::string> Lines;
};

// The time of day of a clock is rounded to the nearest whole second, and never reaches the next
// day.
TEST(CivilDateTime, RoundsTheTimeOfDayToSeconds) {
  struct TCase {
    const char* Name;
    double Seconds;  // of the day on 1 January 2000
    int Hour, Minute, Second;
  };
  const TCase cases[] = {
      {"midnight", 0.0, 0, 0, 0},
      {"whole second", 3723.0, 1, 2, 3},
      {"just below half", 3723.4998, 1, 2, 3},
      {"just above half", 3723.5002, 1, 2, 4},
      {"most of a second", 3723.75, 1, 2, 4},
      {"up into the next minute", 59.9, 0, 1, 0},
      {"end of the day stays in it", 86399.75, 23, 59, 59},
  };
  for (const TCase& c : cases) {
    // The argument is a day count with the time of day as its fraction: 36526 whole days, which
    // the test expects to be 1 January 2000, plus Seconds / 86400. For 3723.5002 s that is
    // 1:02:03.5002, which rounds to 1:02:04; 59.9 s rounds up into the next minute, while 86399.75
    // s stays at 23:59:59 instead of rolling over.
    const TCivilDateTime civil = CivilDateTime(36526.0 + c.Seconds / 86400.0);
    EXPECT_EQ(civil.Year, 2000) << c.Name;
    EXPECT_EQ(civil.Month, 1) << c.Name;
    EXPECT_EQ(civil.Day, 1) << c.Name;
    EXPECT_EQ(civil.Hour, c.Hour) << c.Name;
    EXPECT_EQ(civil.Minute, c.Minute) << c.Name;
    EXPECT_EQ(civil.Second, c.Second) << c.Name;
  }
}

TEST(LineReader, SplitsLinesAsTheFilesAreWritten) {
  TTempDir dir;
  // The rows show a lone CR dropped so that its neighbours join, a Ctrl-Z ending the file only at
  // the start of a line, NUL bytes kept, and a byte-order mark skipped only as the file's first
  // three bytes and only once.
  const TLinesCase cases[] = {
      {"empty file", "", {}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"last line without end", "a\nb", {"a", "b"}},
      {"lone CR dropped", "a\rb\nc", {"ab", "c"}},
      {"CR only file", "a\rb\rc\r", {"abc"}},
      {"empty lines", "\n\nx\n\n", {"", "", "x", ""}},
      {"Ctrl-Z at line start ends", "a\n\x1a" "b\nc\n", {"a"}},
      {"Ctrl-Z inside a line stays", "a\x1a\nb", {"a\x1a", "b"}},
      {"NUL bytes kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
      {"byte-order mark skipped", "\xEF\xBB\xBFIP\r\nb", {"IP", "b"}},
      {"byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"byte-order mark then Ctrl-Z", "\xEF\xBB\xBF\x1a" "a\n", {}},
      {"byte-order mark then an empty line", "\xEF\xBB\xBF\nb", {"", "b"}},
      {"only the first byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", {"\xEF\xBB\xBF" "a"}},
      {"byte-order mark after the start stays", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
      {"part of a byte-order mark stays", "\xEF\xBB" "a", {"\xEF\xBB" "a"}},
  };
  for (const TLinesCase& c : cases) {
    // Every case writes the same "f.txt"; std::ofstream truncates it, so nothing of an earlier
    // case remains.
    std::string path = dir.Write("f.txt", c.Content);
    TLineReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.Lines) << c.Name;
  }
}

TEST(LineReader, TellsWhetherItSkippedAByteOrderMark) {
  TTempDir dir;
  // The mark counts as skipped only at the file's start; the same bytes after "a" leave the flag
  // false.
  for (const auto& [content, skipped] : {std::pair{"\xEF\xBB\xBF" "a", true}, std::pair{"a\xEF\xBB\xBF", false}}) {
    TLineReader reader(dir.Write("f.txt", content));
    std::string line;
    // The flag is checked only after a line has been read, so the read must succeed first.
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(reader.SkippedByteOrderMark(), skipped) << content;
  }
}

TEST(LineReader, LongLinesAcrossBufferBoundaries) {
  TTempDir dir;
  // A 200000-byte line is far longer than the 65536-byte buffer that the carriage return test
  // names, so Next must gather it over several refills, and the following lines' ends fall at
  // other offsets in the buffer.
  std::string longLine(200000, 'x');
  std::string path = dir.Write("long.txt", longLine + "\r\n" + longLine.substr(0, 65535) + "\r\nend");
  TLineReader reader(path);
  std::string line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, longLine);
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line.size(), 65535u);
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "end");
  // After "end", which has no line end, the next call reports the end of the file.
  EXPECT_FALSE(reader.Next(line));
}

TEST(Windows1252, ShownAsUtf8AsTheMonitorsShowIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"K\xE4lte \xB0" "C", "K\xC3\xA4lte \xC2\xB0" "C"},          // Windows-1252 bytes
      {"K\xC3\xA4lte", "K\xC3\xA4lte"},                           // UTF-8 unchanged
      {"\x80\xC3\xA4", "\xE2\x82\xAC\xC3\xA4"},                   // both in one text
      {"\xC3", "\xC3\x83"},                                        // a lead byte alone
      {"K\xC3\xA4lte \xE4" "x", "K\xC3\xA4lte \xC3\xA4" "x"},       // Windows-1252 after UTF-8
      {"", ""},
  };
  for (const auto& [text, shown] : cases) {
    // ShownAsUtf8 keeps valid UTF-8 sequences and reads every other byte as Windows-1252, so a
    // lone lead byte C3 becomes its own two-byte form.
    EXPECT_EQ(ShownAsUtf8(text), shown) << text;
    // Converting the output again must change nothing, so text already shown as UTF-8 is never
    // converted a second time.
    EXPECT_EQ(ShownAsUtf8(shown), shown) << text << ": converted twice";
  }
}

TEST(LineReader, CountsTheCarriageReturnsItDrops) {
  TTempDir dir;
  // With 65535 fill bytes the next byte lands last in the buffer, so a CR LF there is split across
  // two reads.
  const std::string fill(65535, 'x');  // the reader's buffer holds 65536 bytes: a CR lands last in it
  struct TCase {
    const char* Name;
    std::string Content;
    // DroppedCarriageReturns is read after each Next, so it counts the CRs dropped from that line;
    // a CR directly before LF belongs to the line end and is not counted.
    std::vector<std::size_t> Dropped;  // per line
  };
  const TCase cases[] = {
      {"CR LF", "a\r\nb\r\n", {0, 0}},
      {"CR only", "a\rb\rc\r", {3}},
      {"lone CR inside a line", "a\rb\nc\n", {1, 0}},
      {"CR CR LF", "a\r\r\n", {1}},
      {"CR LF across the buffer's end", fill + "\r\nb\r\n", {0, 0}},
      {"lone CR at the buffer's end", fill + "\rb\n", {1}},
      {"CR as the file's last byte at the buffer's end", fill + "\r", {1}},
  };
  for (const TCase& c : cases) {
    TLineReader reader(dir.Write("f.txt", c.Content));
    std::vector<std::size_t> dropped;
    std::string line;
    while (reader.Next(line)) dropped.push_back(reader.DroppedCarriageReturns());
    EXPECT_EQ(dropped, c.Dropped) << c.Name;
  }
}

TEST(LineReader, TellsWhetherACtrlZLeftTextUnread) {
  TTempDir dir;
  // StoppedAtCtrlZ is true only when bytes follow the Ctrl-Z that ended reading, a second Ctrl-Z
  // included; a Ctrl-Z as the last byte, or none at all, leaves it false.
  const std::pair<const char*, bool> cases[] = {
      {"a\r\n\x1a", false}, {"a\r\n\x1a" "b\r\n", true}, {"a\r\n\x1a\x1a", true}, {"a\r\n", false}};
  for (const auto& [content, stopped] : cases) {
    TLineReader reader(dir.Write("f.txt", content));
    std::string line;
    while (reader.Next(line)) {
    }
    EXPECT_EQ(reader.StoppedAtCtrlZ(), stopped) << content;
  }
}

TEST(LineReader, MissingFileIsARunFailure) {
  TTempDir dir;
  // The constructor already throws for a missing file, before any Next.
  EXPECT_THROW(TLineReader(dir.Path() + "/none.txt"), TRunFailure);
}

}  // namespace
}  // namespace morvane
