// Threshold ranges as the monitoring plugins' development guidelines define them, and the limits
// a plugin run was given for its channels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane {

// "10" alerts outside 0..10, "10:" below 10, "~:10" above 10, "10:20" outside 10..20, and
// "@10:20" inside 10..20 (ends included).
struct TRange {
  std::optional<double> Start;  // nothing for "~", no lower end
  std::optional<double> End;    // nothing when the text ends with ":", no upper end
  bool Inside = false;          // "@": alert inside the range
  bool Plain = false;           // the text is one number N, which monitors read as a limit
  std::string Text;             // as written
};

// Nothing when `text` is no range.
std::optional<TRange> ParseRange(std::string_view text);

// Whether a value lies where the range alerts.
bool Alerts(const TRange& range, double value);

// The limits of one level (warning or critical): one range for every channel, and ranges for
// single timers that take its place.
struct TThresholds {
  std::optional<TRange> All;
  std::vector<std::pair<std::int64_t, TRange>> Timers;

  // The range that applies to a timer; null when none does.
  const TRange* For(std::int64_t timer) const;
  // Whether no range applies to any timer.
  bool Empty() const { return !All && Timers.empty(); }
};

// What keeps an option's value from being added to the limits.
enum TThresholdsProblem {
  tpNone,         // nothing: the value was added
  tpNoRange,      // an item is no range, or no "T<n>=<range>"
  tpSecondRange,  // the value holds more than one range for all timers (no "T<n>=")
};

// Adds an option's value to `thresholds`: a comma-separated list of at most one range for all
// timers and any number of "T<n>=<range>" items, blanks (spaces and tabs) around each item, its
// name and its range left out. A later item takes the place of an earlier one for the same
// timers, so a later option's range for all timers that of an earlier option.
TThresholdsProblem AddThresholds(std::string_view value, TThresholds& thresholds);

}  // namespace morvane
