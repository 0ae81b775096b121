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

struct TNumberCase {
  const char* Text;
  bool Converts;
  std::int32_t Value;
};

TEST(NumberReader, ReadsWholeNumbersOnly) {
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
    EXPECT_EQ(TryReadNumber(c.Text, value), c.Converts) << '"' << c.Text << '"';
    if (c.Converts) {
      EXPECT_EQ(value, c.Value) << '"' << c.Text << '"';
    }
  }
}

TEST(NumberReader, FailureNamesTextAndKey) {
  try {
    ReadNumber("5 No", "Strt=");
    FAIL() << "no failure";
  } catch (const TRunFailure& failure) {
    EXPECT_STREQ(failure.what(), "\"5 No\" is not a valid integer (Strt=)");
  }
}

TEST(Text, TrimRemovesControlCharactersAndBlanks) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Decimal(-2147483648LL), "-2147483648");
  EXPECT_EQ(Decimal(0), "0");
}

struct TLinesCase {
  const char* Name;
  std::string Content;
  std::vector<std::string> Lines;
};

TEST(LineReader, SplitsLinesAsTheFilesAreWritten) {
  TTempDir dir;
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
  };
  for (const TLinesCase& c : cases) {
    std::string path = dir.Write("f.txt", c.Content);
    TLineReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.Lines) << c.Name;
  }
}

TEST(LineReader, LongLinesAcrossBufferBoundaries) {
  TTempDir dir;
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
  EXPECT_FALSE(reader.Next(line));
}

TEST(LineReader, MissingFileIsARunFailure) {
  TTempDir dir;
  EXPECT_THROW(TLineReader(dir.Path() + "/none.txt"), TRunFailure);
}

}  // namespace
}  // namespace morvane
