// Reading a run of S7 timers and decoding each timer word into a channel value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plc/s7client.h"

namespace morvane {

class TSensorOutput;
class TTrace;

// The descriptions of a run's timers: entry i describes timer Start + i.
using TTimerDescriptions = std::array<std::string, 128>;

// The value formats, in the order in which a later match wins.
inline constexpr std::string_view kFormatWords[] = {"Int", "Bcd", "Sec", "mSec", "Min", "mMin"};

// How the run wants its timers written, from the parameter line.
struct TTimerOptions {
  std::string_view FormatOverride;  // a word of kFormatWords for every timer, or empty
  bool RawWords = false;            // trace each timer word as "->" and its digits
};

// One upper-case hexadecimal digit to its four binary digits; anything else gives "".
std::string NibbleToBits(std::string_view digit);

// The value format of one timer: the override when there is one, else the last format word of its
// description in the order of kFormatWords, else "mSec".
std::string_view ChooseFormat(std::string_view description, std::string_view override);

// What a timer shows as its channel: the name "T<number>: " and the description's text before
// its first ";", the unit (the override's word, or the description's text between its first and
// second ";") and the value format.
struct TTimerChannel {
  std::string Name;
  std::string_view Unit;    // points into the description or the override
  std::string_view Format;  // a word of kFormatWords
};
TTimerChannel TimerChannel(std::int64_t timer, std::string_view description, std::string_view override);

// The value of a timer word (four hexadecimal digits) in the given format; nothing when its
// digits are not a time value.
std::optional<std::int32_t> DecodeTimer(std::string_view digits, std::string_view format);

// Dumps the buffer to the trace ("DMP " lines of 16 bytes) and returns it as hexadecimal text.
std::string DumpBuffer(const std::uint8_t* buffer, std::int32_t size, TTrace& trace);

// Writes one channel per timer of the hexadecimal text; the first is timer `start`.
void WriteTimerChannels(std::string_view hexText, std::int32_t count, std::int32_t start,
                        const TTimerDescriptions& descriptions, const TTimerOptions& options,
                        TSensorOutput& output, TTrace& trace);

// Reads `count` timers from `start` in slices that fit the negotiated PDU and writes their
// channels; a failed read is reported and writes none.
void ReadTimers(TS7Client& client, std::int32_t start, std::int32_t count, const TTimerDescriptions& descriptions,
                const TTimerOptions& options, TSensorOutput& output, TTrace& trace);

}  // namespace morvane
