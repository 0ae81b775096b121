// What a timer shows as its channel: the name and unit its profile line gives it, the format its
// value is written in, and the channels of a run's timer words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/timer_format.h"
#include "base/trace_sink.h"

namespace morvane {

class TRunOutcome;

// The descriptions of a run's timers: entry i describes timer Start + i.
using TTimerDescriptions = std::array<std::string, 128>;

// How the run wants its timers written, from the parameter line.
struct TTimerOptions {
  std::optional<TTimerFormat> FormatOverride;  // one format for every timer
  bool RawWords = false;                       // trace each timer word as "->" and its digits
};

// A word after a ";" of a description as the format choice reads it: the text up to the next
// blank, and the format it names exactly, if any. Only such a word chooses a format.
struct TFormatMention {
  std::string_view Text;
  std::optional<TTimerFormat> Format;
};
std::vector<TFormatMention> FormatMentions(std::string_view description);

// The format words in the order in which a later one wins: "Int Bcd Sec mSec Min mMin".
std::string FormatOrderText();

// The value format of one timer: the override when there is one, else the last format word of its
// description in the order of kFormatWords, else mSec. A word counts where it follows a ";" and
// a blank or the end of the description follows it.
TTimerFormat ChooseFormat(std::string_view description, std::optional<TTimerFormat> override);

// A timer's channel: the name "T<number>: " and the description's text before its first ";",
// the unit (the override's word, or the description's text between its first and second ";")
// and the value format.
struct TTimerChannel {
  std::string Name;
  std::string_view Unit;  // points into the description or the override's word
  TTimerFormat Format = kDefaultFormat;
};
// The same for a channel named by `prefix` (an item's address) in place of "T<number>".
TTimerChannel NamedChannel(std::string_view prefix, std::string_view description, std::optional<TTimerFormat> override);
TTimerChannel TimerChannel(std::int64_t timer, std::string_view description, std::optional<TTimerFormat> override);

// Adds one channel per timer word to the run's result, the first being timer `start`; a word that
// holds no value in its format is an error of the result instead. Traces the raw words when asked.
void AddTimerChannels(std::span<const std::uint16_t> words, std::int32_t start, const TTimerDescriptions& descriptions,
                      const TTimerOptions& options, TRunOutcome& outcome, TTraceSink& trace);

}  // namespace morvane
