// Reading a run of S7 timers and decoding each timer word into a channel value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sensor/profile.h"

namespace morvane {

struct TRunState;
class TSensorOutput;
class TTrace;

// One upper-case hexadecimal digit to its four binary digits; anything else gives "".
std::string NibbleToBits(std::string_view digit);

// The value format of one timer: "mSec" unless its description names one; a format word in the
// parameter line overrides it. Empty when the parameter line names none.
std::string_view FormatOverride(std::string_view parameterLine);
std::string_view ChooseFormat(std::string_view description, std::string_view override);

// The value of a timer word (four hexadecimal digits) in the given format; nothing when its
// digits are not a time value.
std::optional<std::int32_t> DecodeTimer(std::string_view digits, std::string_view format);

// Dumps the buffer to the trace ("DMP " lines of 16 bytes) and returns it as hexadecimal text.
std::string DumpBuffer(const std::uint8_t* buffer, std::int32_t size, TTrace& trace);

// Writes one channel per timer of the hexadecimal text.
void WriteTimerChannels(std::string_view hexText, std::int32_t count, std::int32_t base,
                        const TTimerDescriptions& descriptions, std::string_view parameterLine,
                        TSensorOutput& output, TTrace& trace);

// Reads Count timers from Start in slices that fit the negotiated PDU and writes their channels.
void ReadTimers(TRunState& run, std::int32_t start, std::int32_t count, std::int32_t size,
                TSensorOutput& output, TTrace& trace);

}  // namespace morvane
