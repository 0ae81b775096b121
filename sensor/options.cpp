/*
 * Reads the run's options out of one parameter line built from the program's arguments.
 * JoinParameters builds the line, and WithoutComment cuts its comment. The readers (StartText,
 * CountText, FormatOverride and RawWordsRequested) search the raw line for their keys;
 * ReadRunOptions gathers them and collects or raises conversion failures. ParameterPieces splits
 * the line into comma and blank pieces, and PieceMeaning classifies each piece. The remaining
 * functions derive the trace and summary texts from the same line.
 */
#include "sensor/options.h"

#include <algorithm>

#include "base/failure.h"
#include "base/numbers.h"
#include "base/text.h"

namespace morvane {

namespace {

// Whether `text` holds `word` between `lead` and `trail`; with `trailAtEnd` the end of `text`
// counts as `trail`, as if a blank were appended.
bool ContainsWord(std::string_view text, char lead, std::string_view word, char trail, bool trailAtEnd = false) {
  // Every occurrence of `lead` is tried. For example, in "a,xy b" with lead ',', word "xy" and
  // trail ' ', the word is found; in "a,xyz" it is not. "a,xy" counts only with `trailAtEnd`.
  for (std::size_t at = text.find(lead); at != std::string_view::npos; at = text.find(lead, at + 1)) {
    std::string_view rest = text.substr(at + 1);
    if (!rest.starts_with(word)) continue;
    if (rest.size() == word.size() ? trailAtEnd : rest[word.size()] == trail) return true;
  }
  return false;
}

// The second word of the parameter line, or its first when it has only one.
std::string SecondWord(std::string_view parameterLine) {
  std::size_t blank = parameterLine.find(' ');
  std::string rest(Field(parameterLine, blank == std::string_view::npos ? 0 : blank + 1));
  // The appended blank makes the cut end at the word's end even when that word is the last one on
  // the line.
  return std::string(CutBefore(rest + " ", " "));
}

}  // namespace

// Empty parameters are skipped but still count toward kMaxParameters. Trimming drops the leading
// blank of the first parameter, so {"Demo.Prf", "", "Strt=10"} gives "Demo.Prf Strt=10".
std::string JoinParameters(const std::vector<std::string>& parameters) {
  std::string line;
  for (std::size_t i = 0; i < parameters.size() && i < kMaxParameters; ++i) {
    if (!parameters[i].empty()) line = Trim(line + " " + parameters[i]);
  }
  return line;
}

bool TraceRequested(std::string_view parameterLine) {
  return parameterLine.find(kTraceRequest) != std::string_view::npos;
}

std::string_view WithoutComment(std::string_view parameterLine) {
  // Each marker cuts in turn, so the earliest marker of any kind ends the line.
  for (std::string_view marker : kCommentMarkers) parameterLine = CutBefore(parameterLine, marker);
  return parameterLine;
}

std::vector<TParameterPiece> ParameterPieces(std::string_view parameterLine, std::string_view profileName) {
  std::vector<TParameterPiece> pieces;
  // The profile's name comes first and begins no comment, whatever it holds.
  std::string_view rest = parameterLine;
  // The name is removed before comments are cut, so a comment marker inside the profile's name
  // cuts nothing.
  if (!profileName.empty() && rest.starts_with(profileName)) rest.remove_prefix(profileName.size());
  rest = WithoutComment(rest);
  bool afterComma = false;  // the previous word ended with ","
  for (std::size_t from = 0; from < rest.size();) {
    std::size_t end = std::min(rest.find(' ', from), rest.size());
    std::string_view word = rest.substr(from, end - from);
    from = end + 1;
    if (word.empty()) continue;
    // The loop runs up to and including the word's end. A trailing comma therefore yields one
    // empty piece, which is dropped, and a word without commas yields itself. For example,
    // "Strt=10,No=8" gives "Strt=10" as first of its word and "No=8" as last.
    for (std::size_t start = 0; start <= word.size();) {
      std::size_t stop = std::min(word.find(',', start), word.size());
      TParameterPiece piece{word.substr(start, stop - start), start == 0, stop == word.size(), afterComma};
      if (!piece.Text.empty()) pieces.push_back(piece);
      start = stop + 1;
    }
    // This flag is set after the word's pieces are built, so it describes the following word.
    afterComma = word.ends_with(',');
  }
  return pieces;
}

// Order matters here: the start key and the trace request count wherever they appear, while the
// remaining meanings apply only to pieces that do not open a word, that is, pieces after a comma.
// The count key is matched without its first character, and raw words only as the last piece of
// its word.
TPieceMeaning PieceMeaning(const TParameterPiece& piece) {
  if (piece.Text.starts_with(kStartKey)) return pmStart;
  if (piece.Text == kTraceRequest) return pmTraceRequest;
  if (piece.FirstOfWord) return pmNothing;
  if (piece.Text.starts_with(kCountKey.substr(1))) return pmCount;
  if (FormatOfWord(piece.Text)) return pmFormat;
  if (piece.Text == kRawWordsOption && piece.LastOfWord) return pmRawWords;
  return pmNothing;
}

TRunOptions ReadRunOptions(std::string_view parameterLine, std::vector<std::string>* failures) {
  // Reads one number; a text that does not convert raises the run failure, or keeps `value` and
  // adds the failure's message to `failures`.
  auto read = [failures](const std::string& text, std::string_view key, std::int32_t& value) {
    // Without a failure list, a bad number raises the run failure. With a list, the failure is
    // collected and the option keeps its default.
    if (failures == nullptr) {
      value = ReadNumber(text, key);
      return;
    }
    try {
      value = ReadNumber(text, key);
    } catch (const TRunFailure& failure) {
      failures->push_back(failure.what());
    }
  };
  TRunOptions options;
  if (std::optional<std::string> text = StartText(parameterLine)) read(*text, kStartKey, options.Start);
  if (std::optional<std::string> text = CountText(parameterLine)) read(*text, kCountKey, options.Count);
  // The count is capped after reading, so a larger number gives kMaxTimers rather than a failure.
  if (options.Count > kMaxTimers) options.Count = kMaxTimers;
  options.Timers.FormatOverride = FormatOverride(parameterLine);
  options.Timers.RawWords = RawWordsRequested(parameterLine);
  return options;
}

std::optional<std::string> StartText(std::string_view parameterLine) {
  std::size_t at = parameterLine.find(kStartKey);
  if (at == std::string_view::npos) return std::nullopt;
  // The appended comma makes the cut keep the whole field when no comma follows the value.
  std::string text = std::string(Field(parameterLine, at + kStartKey.size())) + ",";
  return std::string(CutBefore(text, ","));
}

std::optional<std::string> CountText(std::string_view parameterLine) {
  std::size_t at = parameterLine.find(kCountKey);
  if (at == std::string_view::npos) return std::nullopt;
  std::string text = Trim(Field(parameterLine, at + kCountKey.size())) + " ";
  // The count ends at the first blank or comma, whichever comes first.
  return std::string(CutBefore(CutBefore(text, " "), ","));
}

bool RawWordsRequested(std::string_view parameterLine) {
  return ContainsWord(parameterLine, ',', kRawWordsOption, ' ', true);
}

std::optional<TTimerFormat> FormatOverride(std::string_view parameterLine) {
  std::optional<TTimerFormat> chosen;
  for (std::size_t i = 0; i < std::size(kFormatWords); ++i) {
    // Within each pass the format word with the highest index wins. The second pass, for words
    // followed by a comma, overrides the first, for words at a word's end.
    if (ContainsWord(parameterLine, ',', kFormatWords[i], ' ', true)) chosen = static_cast<TTimerFormat>(i);
  }
  for (std::size_t i = 0; i < std::size(kFormatWords); ++i) {
    if (ContainsWord(parameterLine, ',', kFormatWords[i], ',')) chosen = static_cast<TTimerFormat>(i);
  }
  return chosen;
}

std::string TraceParameterText(std::string_view parameterLine, const std::string& spsProfile) {
  std::string text(WithoutComment(parameterLine));
  // A line that starts with "(Par" gives no trace text at all.
  if (text.starts_with("(Par")) return {};
  // A line that starts with the trace request is traced as `spsProfile` followed by the rest of
  // the line after the request.
  if (text.starts_with(kTraceRequest)) return spsProfile + std::string(Field(text, kTraceRequest.size()));
  return text;
}

std::string SummaryText(std::string_view parameterLine, const std::string& description) {
  // The second word of the line follows the comma directly, with no blank between them.
  return "(SPS) " + description + ": Timer-Values," + SecondWord(parameterLine);
}

}  // namespace morvane
