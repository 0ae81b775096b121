// Reading a run of S7 timers and decoding a timer word into a value.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/timer_format.h"
#include "base/trace_sink.h"
#include "plc/connection.h"
#include "plc/s7client.h"

namespace morvane {

// The highest timer number of the largest S7 CPUs (an S7-400 has T0 to T2047); a controller
// refuses to read timers beyond its own.
inline constexpr std::int32_t kHighestTimerOfAnyCpu = 2047;

// The value of a timer word in the given format; nothing when the word holds no value there.
// A time word is three BCD digits and a time base (bits 12 and 13: 10 ms, 100 ms, 1 s, 10 s);
// "Int" is the word itself, "Bcd" its four BCD digits.
std::optional<std::int32_t> DecodeTimer(std::uint16_t word, TTimerFormat format);

// The time base of a time word in milliseconds: 10, 100, 1000 or 10000 by bits 12 and 13.
std::int32_t TimeBaseMilliseconds(std::uint16_t word);

// Dumps the buffer to the trace: "DMP " lines of 16 bytes, each byte's two hexadecimal digits
// followed by a blank; a last, shorter line is padded with " .." to at least 40 characters.
void DumpBuffer(const std::uint8_t* buffer, std::int32_t size, TTraceSink& trace);

// What one read of a run of timers came to.
struct TTimerRead {
  std::optional<TPlcFailure> Failure;
  std::vector<std::uint16_t> Words;  // timer start + i at index i; none after a failure
};

// Reads `count` timers from `start` in slices that fit the negotiated PDU, traces the request and
// the buffer, and returns the words (at most 127).
TTimerRead ReadTimers(TS7Client& client, std::int32_t start, std::int32_t count, TTraceSink& trace);

}  // namespace morvane
