#include "sensor/options.h"

#include "base/numbers.h"
#include "base/text.h"

namespace morvane {

namespace {

// Whether `text` holds `word` between `lead` and `trail`; with `trailAtEnd` the end of `text`
// counts as `trail`, as if a blank were appended.
bool ContainsWord(std::string_view text, char lead, std::string_view word, char trail, bool trailAtEnd = false) {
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
  return std::string(CutBefore(rest + " ", " "));
}

}  // namespace

std::string JoinParameters(const std::vector<std::string>& parameters) {
  std::string line;
  for (std::size_t i = 0; i < parameters.size() && i < kMaxParameters; ++i) {
    if (!parameters[i].empty()) line = Trim(line + " " + parameters[i]);
  }
  return line;
}

bool TraceRequested(std::string_view parameterLine) {
  return parameterLine.find("Profiler.Prf") != std::string_view::npos;
}

TRunOptions ReadRunOptions(std::string_view parameterLine) {
  TRunOptions options;
  if (std::size_t at = parameterLine.find("Strt="); at != std::string_view::npos) {
    std::string text = std::string(Field(parameterLine, at + 5)) + ",";
    options.Start = ReadNumber(CutBefore(text, ","), "Strt=");
  }
  if (std::size_t at = parameterLine.find(",No="); at != std::string_view::npos) {
    std::string text = Trim(Field(parameterLine, at + 4)) + " ";
    options.Count = ReadNumber(CutBefore(CutBefore(text, " "), ","), ",No=");
  }
  if (options.Count > kMaxTimers) options.Count = kMaxTimers;
  options.Timers.FormatOverride = FormatOverride(parameterLine);
  options.Timers.RawWords = ContainsWord(parameterLine, ',', "Trace", ' ', true);
  return options;
}

std::string_view FormatOverride(std::string_view parameterLine) {
  std::string_view chosen;
  for (std::string_view word : kFormatWords) {
    if (ContainsWord(parameterLine, ',', word, ' ', true)) chosen = word;
  }
  for (std::string_view word : kFormatWords) {
    if (ContainsWord(parameterLine, ',', word, ',')) chosen = word;
  }
  return chosen;
}

std::string TraceParameterText(std::string_view parameterLine, const std::string& spsProfile) {
  std::string text(CutBefore(CutBefore(parameterLine, " #"), " ("));
  if (text.starts_with("(Par")) return {};
  if (text.starts_with("Profiler.Prf")) return spsProfile + std::string(Field(text, 12));
  return text;
}

std::string SummaryText(std::string_view parameterLine, const std::string& description) {
  return "(SPS) " + description + ": Timer-Values," + SecondWord(parameterLine);
}

}  // namespace morvane
