// The parameter line: the command-line parameters joined into one text, and what a run reads
// from it. Every key is found by an exact, case-sensitive search anywhere in the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/timer_format.h"
#include "sensor/channels.h"

namespace morvane {

// The keys and options of the parameter line, exactly as a run searches for them.
inline constexpr std::string_view kStartKey = "Strt=";
inline constexpr std::string_view kCountKey = ",No=";
inline constexpr std::string_view kTraceRequest = "Profiler.Prf";
inline constexpr std::string_view kRawWordsOption = "Trace";  // after a ","

// The markers that begin a comment on the parameter line, which the trace leaves out.
inline constexpr std::string_view kCommentMarkers[] = {" #", " ("};

// The parameter line up to its first comment marker.
std::string_view WithoutComment(std::string_view parameterLine);

// One piece of the parameter line between blanks and commas, before a comment, as the run's
// searches meet it.
struct TParameterPiece {
  std::string_view Text;
  bool FirstOfWord = false;      // no "," before it in its word
  bool LastOfWord = false;       // a blank or the end follows it
  bool AfterCommaWord = false;   // the word before it ended with a ","
};

// The pieces after the profile's name, up to a comment; empty pieces left out.
std::vector<TParameterPiece> ParameterPieces(std::string_view parameterLine, std::string_view profileName);

// What a run reads a piece as.
enum TPieceMeaning { pmNothing, pmStart, pmCount, pmFormat, pmRawWords, pmTraceRequest };
TPieceMeaning PieceMeaning(const TParameterPiece& piece);

// The most parameters a run takes; later ones are ignored.
inline constexpr std::size_t kMaxParameters = 5;

// The parameters joined into the parameter line: each non-empty one of the first five appended
// after a blank, the result trimmed after every append.
std::string JoinParameters(const std::vector<std::string>& parameters);

// Whether the parameter line asks for the trace file ("Profiler.Prf" anywhere in it). Such a run
// also ends without the closing pause.
bool TraceRequested(std::string_view parameterLine);

// The most timers one run reads.
inline constexpr std::int32_t kMaxTimers = 127;

// What a run reads from its parameter line besides the trace request.
struct TRunOptions {
  std::int32_t Start = 0;  // "Strt=": the first timer
  std::int32_t Count = 4;  // ",No=": the number of timers, at most kMaxTimers
  TTimerOptions Timers;    // a format word for every timer, ",Trace" for the raw words
};

// The run's options from the parameter line. A Start or Count text that does not convert is a run
// failure; with `failures`, it keeps its default instead and the failure's message is added there.
TRunOptions ReadRunOptions(std::string_view parameterLine, std::vector<std::string>* failures = nullptr);

// The text a run reads as Start: after "Strt=", up to the first ","; nothing without the key.
std::optional<std::string> StartText(std::string_view parameterLine);

// The text a run reads as Count: after ",No=", trimmed, up to the first blank or ","; nothing
// without the key.
std::optional<std::string> CountText(std::string_view parameterLine);

// Whether the parameter line asks for the raw timer words in the trace (",Trace" followed by a
// blank or the end).
bool RawWordsRequested(std::string_view parameterLine);

// The format that the parameter line sets for every timer (",Sec" followed by a blank, a "," or
// the end, and so on); nothing when it sets none.
std::optional<TTimerFormat> FormatOverride(std::string_view parameterLine);

// The parameter text of the "ZEL Params: " trace line.
std::string TraceParameterText(std::string_view parameterLine, const std::string& spsProfile);

// The summary text of a run without errors.
std::string SummaryText(std::string_view parameterLine, const std::string& description);

}  // namespace morvane
