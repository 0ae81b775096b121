/*
 * Finds a format by a linear search of kFormatWords, so a word's index there is its TTimerFormat
 * value.
 */
#include "base/timer_format.h"

#include <iterator>

namespace morvane {

std::optional<TTimerFormat> FormatOfWord(std::string_view word) {
  for (std::size_t i = 0; i < std::size(kFormatWords); ++i) {
    if (kFormatWords[i] == word) return static_cast<TTimerFormat>(i);
  }
  return std::nullopt;
}

}  // namespace morvane
