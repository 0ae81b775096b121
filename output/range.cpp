/*
 * Reads threshold ranges and option values into TThresholds and tests values against them.
 * ParseRange reads each end of a range with ReadDecimal, and AddThresholds splits an option value
 * on commas, reads an optional "T<n>=" before each range, and appends it to Timers or sets it as
 * All. For then looks through Timers from the back, so the latest item for a timer wins, and falls
 * back to All.
 */
#include "output/range.h"

#include <algorithm>

#include "base/numbers.h"

namespace morvane {

namespace {

// A decimal number: an optional sign, digits, and an optional fraction after ".". Read by the
// program, so that no locale can change the decimal point.
std::optional<double> ReadDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  double value = 0;
  double scale = 1;
  bool digits = false;
  bool fraction = false;
  // Only the first "." starts the fraction; a second one falls to the last branch, so "1.2.3" is
  // no number. Example "-2.5": the sign is dropped, value becomes 2, then scale 0.1 adds 0.5, and
  // -2.5 is returned.
  for (char c : text) {
    if (c == '.' && !fraction) {
      fraction = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (fraction) {
        scale /= 10;
        value += (c - '0') * scale;
      } else {
        value = value * 10 + (c - '0');
      }
    } else {
      return std::nullopt;
    }
  }
  // Empty text, a bare sign or a lone "." hold no digit and read as nothing.
  if (!digits) return std::nullopt;
  return negative ? -value : value;
}

// `text` without the blanks (spaces and tabs) around it, which a monitor's macro often carries.
std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // Once a non-blank is found, find_last_not_of also finds one, so the length cannot underflow.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<TRange> ParseRange(std::string_view text) {
  TRange range;
  range.Text = std::string(text);
  if (text.starts_with('@')) {
    range.Inside = true;
    text.remove_prefix(1);
  }
  const std::size_t colon = text.find(':');
  // Without a colon, "10" means 0..10; "@10" is the same span alerting inside and is not Plain.
  if (colon == std::string_view::npos) {
    range.Start = 0;
    range.End = ReadDecimal(text);
    if (!range.End) return std::nullopt;
    range.Plain = !range.Inside;
  } else {
    const std::string_view start = text.substr(0, colon);
    const std::string_view end = text.substr(colon + 1);
    // Only "~" leaves the lower end open; an empty start reads as no number, so ":10" is no range.
    if (start != "~") {
      range.Start = ReadDecimal(start);
      if (!range.Start) return std::nullopt;
    }
    if (!end.empty()) {
      range.End = ReadDecimal(end);
      if (!range.End) return std::nullopt;
    }
  }
  // A range whose start lies above its end, such as "20:10", is refused.
  if (range.Start && range.End && *range.Start > *range.End) return std::nullopt;
  return range;
}

bool Alerts(const TRange& range, double value) {
  // Both ends count as within. With "10", a value of 11 is outside and alerts; with "@10:20", a
  // value of 15 is inside and alerts.
  const bool within = (!range.Start || value >= *range.Start) && (!range.End || value <= *range.End);
  return range.Inside ? within : !within;
}

const TRange* TThresholds::For(std::int64_t timer) const {
  // Searching from the back lets the latest item for a timer override earlier ones.
  for (auto item = Timers.rbegin(); item != Timers.rend(); ++item) {
    if (item->first == timer) return &item->second;
  }
  return All ? &*All : nullptr;
}

TThresholdsProblem AddThresholds(std::string_view value, TThresholds& thresholds) {
  bool rangeForAll = false;  // the value held a range for all timers before this item
  for (;;) {
    const std::size_t comma = value.find(',');
    // With no comma, substr takes the rest of the value, so the last item is read the same way.
    std::string_view item = TrimBlanks(value.substr(0, comma));
    std::optional<std::int64_t> timer;
    const std::size_t equals = item.find('=');
    if (equals != std::string_view::npos) {
      std::int32_t number = 0;
      std::string_view name = TrimBlanks(item.substr(0, equals));
      // The name must be "T" and only digits, which TryReadNumber must also accept; "T", "Tx" or
      // "t5" end the value as tpNoRange.
      if (!name.starts_with('T') || name.size() < 2 ||
          !std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          !TryReadNumber(name.substr(1), number)) {
        return tpNoRange;
      }
      timer = number;
      item = TrimBlanks(item.substr(equals + 1));
    }
    std::optional<TRange> range = ParseRange(item);
    // A problem returns at once, and items of this value that came before it remain added.
    if (!range) return tpNoRange;
    if (timer) {
      thresholds.Timers.emplace_back(*timer, std::move(*range));
    } else {
      // Only a second all-timers range within the same value is refused; an All from an earlier
      // call is replaced at the next line.
      if (rangeForAll) return tpSecondRange;
      rangeForAll = true;
      thresholds.All = std::move(range);
    }
    // A trailing comma or an empty value leaves an empty item, which ParseRange refuses.
    if (comma == std::string_view::npos) return tpNone;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace morvane
