/*
 * Checks how a run's parameter line is built and read. `JoinParameters` makes the line from the
 * command-line parameters, and `ReadRunOptions` takes the first timer and count from it, either
 * throwing `TRunFailure` or collecting messages. The remaining tests cover `ParameterPieces` with
 * `PieceMeaning` against the run's own searches, and the trace and summary texts built from the
 * line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "sensor/options.h"

namespace morvane {
namespace {

TEST(ParameterLine, JoinsNonEmptyParametersTrimmed) {
  // Empty parameters are dropped and the rest are joined by blanks.
  EXPECT_EQ(JoinParameters({"A.Prf", "", "Strt=2,No=3"}), "A.Prf Strt=2,No=3");
  // The outer blanks go, but blanks between pieces are kept: two remain between A.Prf and x.
  EXPECT_EQ(JoinParameters({" A.Prf ", " x"}), "A.Prf  x");
  // Only the first five parameters are joined.
  EXPECT_EQ(JoinParameters({"1", "2", "3", "4", "5", "6"}), "1 2 3 4 5");
  EXPECT_EQ(JoinParameters({}), "");
}

TEST(ParameterLine, StartAndCount) {
  struct TCase {
    const char* Line;
    std::int32_t Start;
    std::int32_t Count;
  };
  // The start defaults to 0 and the count to 4. Counts above 127 become 127. "No=" is read only
  // after a comma, "$" and "x" mark hex (so $10 is 16), a repeated option keeps its first value,
  // and a negative count is kept as it is.
  const TCase cases[] = {
      {"P.Prf", 0, 4},
      {"P.Prf Strt=10,No=8", 10, 8},
      {"P.Prf Strt=5", 5, 4},
      {"P.Prf Strt=0,No=200", 0, 127},
      {"P.Prf Strt=0,No=128", 0, 127},
      {"P.Prf Strt=0,No=127", 0, 127},
      {"P.Prf No=8", 0, 4},
      {"P.Prf Strt=1,No=-3", 1, -3},
      {"P.Prf Strt=$10,No=x8", 16, 8},
      {"P.Prf Strt=3,No=8,Sec", 3, 8},
      {"P.Prf Strt=3,No=8 Profiler.Prf", 3, 8},
      {"P.Prf ,No=  9  ,Min", 0, 9},
      {"Strt=7,x.Prf", 7, 4},
      {"P.Prf Strt=1,Strt=2,No=3,No=4", 1, 3},
  };
  for (const TCase& c : cases) {
    TRunOptions options = ReadRunOptions(c.Line);
    EXPECT_EQ(options.Start, c.Start) << c.Line;
    EXPECT_EQ(options.Count, c.Count) << c.Line;
  }
}

TEST(ParameterLine, OptionsThatDoNotConvert) {
  // Each value runs up to the next comma or blank. That makes "5 No", "8x" and "7.Prf"
  // non-numbers, and 99999999999 does not fit 32 bits.
  const char* lines[] = {"P.Prf Strt=5 No", "P.Prf Strt=", "P.Prf ,No=", "P.Prf ,No=8x", "P.Prf Strt=99999999999", "Strt=7.Prf"};
  for (const char* line : lines) {
    EXPECT_THROW(ReadRunOptions(line), TRunFailure) << line;
  }
}

TEST(ParameterLine, FailuresCollectedInsteadOfRaised) {
  struct TCase {
    const char* Line;
    std::int32_t Start;
    std::int32_t Count;
    std::vector<std::string> Failures;
  };
  // A value that fails leaves its default, while the other option still applies, including the
  // clamp of 200 to 127.
  const TCase cases[] = {
      {"P.Prf Strt=10,No=8", 10, 8, {}},
      {"P.Prf Strt=5 No,No=200", 0, 127, {"\"5 No\" is not a valid integer (Strt=)"}},
      {"P.Prf Strt=5,No=8x", 5, 4, {"\"8x\" is not a valid integer (,No=)"}},
      {"P.Prf Strt=x,No=y", 0, 4, {"\"x\" is not a valid integer (Strt=)", "\"y\" is not a valid integer (,No=)"}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> failures;
    TRunOptions options = ReadRunOptions(c.Line, &failures);
    EXPECT_EQ(options.Start, c.Start) << c.Line;
    EXPECT_EQ(options.Count, c.Count) << c.Line;
    EXPECT_EQ(failures, c.Failures) << c.Line;
    if (!c.Failures.empty()) {
      try {
        ReadRunOptions(c.Line);
        ADD_FAILURE() << c.Line << ": a run does not end";
      } catch (const TRunFailure& failure) {
        // Without a collecting vector, the run ends with the first collected message as the
        // failure text.
        EXPECT_EQ(failure.what(), c.Failures.front()) << "a run ends with the first failure";
      }
    }
  }
}

// The pieces --check explains, with what a run reads each as. A piece read as a format or as
// the raw-words option must be one that the run's own searches find, so the two cannot drift.
TEST(ParameterLine, PiecesAndWhatARunReadsThemAs) {
  struct TCase {
    const char* Line;
    std::vector<std::pair<std::string, TPieceMeaning>> Pieces;
  };
  // "No=8" without its comma, lowercase "sec" and "Seconds" mean nothing. Text from "(" or "#" on
  // is not read, and "Profiler.Prf" requests a trace.
  const TCase cases[] = {
      {"A.Prf Strt=10,No=8,Sec,Trace Profiler.Prf",
       {{"Strt=10", pmStart}, {"No=8", pmCount}, {"Sec", pmFormat}, {"Trace", pmRawWords},
        {"Profiler.Prf", pmTraceRequest}}},
      {"A.Prf Strt=0,Trace,Min", {{"Strt=0", pmStart}, {"Trace", pmNothing}, {"Min", pmFormat}}},
      {"A.Prf No=8 ,Sec ,sec", {{"No=8", pmNothing}, {"Sec", pmFormat}, {"sec", pmNothing}}},
      {"A.Prf Strt=0,,Seconds", {{"Strt=0", pmStart}, {"Seconds", pmNothing}}},
      {"A.Prf Strt=0,No=1 (Par Sec,Min", {{"Strt=0", pmStart}, {"No=1", pmCount}}},
      {"A.Prf Strt=0 # ,Sec", {{"Strt=0", pmStart}}},
      {"A.Prf", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    std::vector<std::pair<std::string, TPieceMeaning>> pieces;
    for (const TParameterPiece& piece : ParameterPieces(c.Line, "A.Prf")) {
      pieces.emplace_back(std::string(piece.Text), PieceMeaning(piece));
    }
    EXPECT_EQ(pieces, c.Pieces);
    // This is the part of the line a run searches for a format and for raw words.
    const std::string_view read = WithoutComment(c.Line);
    bool format = false;
    bool rawWords = false;
    for (const auto& [text, meaning] : pieces) {
      format = format || meaning == pmFormat;
      rawWords = rawWords || meaning == pmRawWords;
    }
    EXPECT_EQ(format, FormatOverride(read).has_value());
    EXPECT_EQ(rawWords, RawWordsRequested(read));
  }
}

TEST(ParameterLine, TraceParameterText) {
  // Text from " #" or " (" on is dropped. A line that starts with "(" leaves nothing.
  EXPECT_EQ(TraceParameterText("P.Prf Strt=0,No=2 # night shift", "Line 4"), "P.Prf Strt=0,No=2");
  EXPECT_EQ(TraceParameterText("P.Prf Strt=0 (Parameters) x", "Line 4"), "P.Prf Strt=0");
  EXPECT_EQ(TraceParameterText("(Par) P.Prf", "Line 4"), "");
  // A leading Profiler.Prf is replaced by the profile name given.
  EXPECT_EQ(TraceParameterText("Profiler.Prf Strt=0,No=2", "Line 4"), "Line 4 Strt=0,No=2");
}

TEST(ParameterLine, SummaryText) {
  // The summary is "(SPS) <description>: Timer-Values," followed by the options without a format,
  // or by the profile file when there are no options.
  EXPECT_EQ(SummaryText("Plant1.Prf Strt=10,No=8", "Press 4"), "(SPS) Press 4: Timer-Values,Strt=10,No=8");
  EXPECT_EQ(SummaryText("Plant1.Prf Strt=10 ,Sec", "P"), "(SPS) P: Timer-Values,Strt=10");
  EXPECT_EQ(SummaryText("Plant1.Prf", "P"), "(SPS) P: Timer-Values,Plant1.Prf");
}

}  // namespace
}  // namespace morvane
