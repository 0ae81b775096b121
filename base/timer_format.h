// The value formats of a timer: what a timer word is turned into, and the words that choose it
// in a profile's timer line and on the parameter line.
#pragma once

#include <optional>
#include <string_view>

namespace morvane {

// In the order in which a later match wins where a description names several.
enum TTimerFormat { tfInt, tfBcd, tfSec, tfMSec, tfMin, tfMMin };

// The words of the formats, by TTimerFormat.
inline constexpr std::string_view kFormatWords[] = {"Int", "Bcd", "Sec", "mSec", "Min", "mMin"};

// The format a timer has when nothing chooses one.
inline constexpr TTimerFormat kDefaultFormat = tfMSec;

inline constexpr std::string_view FormatWord(TTimerFormat format) { return kFormatWords[format]; }

// The format a word names exactly (case-sensitive); nothing for any other text.
std::optional<TTimerFormat> FormatOfWord(std::string_view word);

}  // namespace morvane
