// Reading a run of S7 timers and decoding a timer word into a value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/timer_format.h"
#include "base/trace_sink.h"
#include "plc/connection.h"
#include "plc/read.h"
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

// What one read of a run of timers came to.
struct TTimerRead {
  std::optional<TPlcFailure> Failure;
  std::vector<std::uint16_t> Words;  // timer start + i at index i; none after a failure
};

// The timer words of an item's bytes: two bytes each, high byte first.
std::vector<std::uint16_t> TimerWords(std::span<const std::uint8_t> bytes);

// Reads `count` timers from `start` as one item of ReadItems and returns the words.
TTimerRead ReadTimers(TS7Client& client, std::int32_t start, std::int32_t count, TTraceSink& trace);

}  // namespace morvane
