/*
 * Turns the bytes of an S7 timer read into 16-bit words, and each word into a value. ReadTimers
 * reads one arTimers item and pairs its bytes high byte first through TimerWords. DecodeTimer
 * reads a word as an integer, as four BCD digits, or as three BCD digits scaled by the time base.
 */
#include "plc/timers.h"

#include <utility>

namespace morvane {

namespace {

// Three BCD digits (the low twelve bits of a word); nothing when a digit is above 9.
std::optional<std::int32_t> BcdDigits(std::uint16_t word, int digits) {
  std::int32_t value = 0;
  // Takes the most significant digit first: with 3 digits the shifts are 8, 4 and 0, so 0x2123
  // gives 123 and the bits from 12 up are ignored.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    int digit = (word >> shift) & 15;
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::int32_t TimeBaseMilliseconds(std::uint16_t word) {
  static const std::int32_t kFactors[] = {10, 100, 1000, 10000};
  return kFactors[(word >> 12) & 3];
}

std::optional<std::int32_t> DecodeTimer(std::uint16_t word, TTimerFormat format) {
  if (format == tfInt) return word;
  if (format == tfBcd) return BcdDigits(word, 4);
  std::optional<std::int32_t> value = BcdDigits(word, 3);
  if (!value) return std::nullopt;
  *value *= TimeBaseMilliseconds(word);
  if (format == tfSec) return *value / 1000;
  if (format == tfMin) return *value / 60000;
  if (format == tfMMin) return *value / 60;
  return value;
}

TTimerRead ReadTimers(TS7Client& client, std::int32_t start, std::int32_t count, TTraceSink& trace) {
  const TReadItem item{arTimers, 0, start, count, wlTimer};
  std::vector<TItemRead> reads = ReadItems(client, std::span(&item, 1), trace);
  TTimerRead read;
  read.Failure = std::move(reads[0].Failure);
  read.Words = TimerWords(reads[0].Bytes);
  return read;
}

std::vector<std::uint16_t> TimerWords(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> words(bytes.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
  return words;
}

}  // namespace morvane
