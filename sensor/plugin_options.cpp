#include "sensor/plugin_options.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/numbers.h"
#include "base/text.h"

namespace morvane {

namespace {

struct TOption {
  std::string_view Short;  // "-w"
  std::string_view Long;   // "--warning"
};

constexpr TOption kWarning{"-w", "--warning"};
constexpr TOption kCritical{"-c", "--critical"};
constexpr TOption kTimeout{"-t", "--timeout"};

// After a word that begins with "-" and is none of the options.
constexpr std::string_view kNoOption = " is no option: the plugin takes -w, -c, -t (--warning, --critical, --timeout)";

// The value of `option` when parameters[at] is that option, from the same parameter or the next;
// the option and its value are taken out of the parameters. Nothing for every other parameter; an
// empty text for an option whose value is missing.
std::optional<std::string> TakeOption(const TOption& option, std::vector<std::string>& parameters, std::size_t at) {
  const std::string_view parameter = parameters[at];
  const auto first = parameters.begin() + static_cast<std::ptrdiff_t>(at);
  std::string value;
  if (parameter == option.Short || parameter == option.Long) {
    const bool next = at + 1 < parameters.size();
    if (next) value = parameters[at + 1];
    parameters.erase(first, first + (next ? 2 : 1));
    return value;
  }
  if (parameter.starts_with(option.Long) && parameter.size() > option.Long.size() &&
      parameter[option.Long.size()] == '=') {
    value = std::string(parameter.substr(option.Long.size() + 1));
  } else if (parameter.starts_with(option.Short) && !parameter.starts_with("--")) {
    value = std::string(parameter.substr(option.Short.size()));
  } else {
    return std::nullopt;
  }
  parameters.erase(first);
  return value;
}

// The state a -t STATE names, in any case; nothing for any other text.
std::optional<TPluginState> StateNamed(std::string_view text) {
  for (int state = psOk; state <= psUnknown; ++state) {
    const std::string_view name = kPluginStateNames[state];
    if (text.size() == name.size() &&
        std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) {
          return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
        })) {
      return static_cast<TPluginState>(state);
    }
  }
  return std::nullopt;
}

// Reads -t's value, SECONDS or SECONDS:STATE, into `options`; the error naming it when it
// cannot be used.
void ReadTimeout(const std::string& value, TPluginOptions& options, std::string& error) {
  const std::size_t colon = value.find(':');
  const std::string seconds = value.substr(0, colon);
  std::int32_t number = 0;
  const bool digits = !seconds.empty() && seconds.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || !TryReadNumber(seconds, number) || number < kMinTimeout.count() || number > kMaxTimeout.count()) {
    error = "-t " + Quoted(value) + (colon == std::string::npos ? " is" : " has") + " no number of seconds from " +
            Decimal(kMinTimeout.count()) + " to " + Decimal(kMaxTimeout.count()) +
            (colon == std::string::npos ? "" : " before its \":\"");
    return;
  }
  // A later -t takes the place of an earlier one, its state too.
  options.Timeout = std::chrono::seconds(number);
  options.TimeoutState.reset();
  if (colon == std::string::npos) return;
  options.TimeoutState = StateNamed(std::string_view(value).substr(colon + 1));
  if (!options.TimeoutState) error = "-t " + Quoted(value) + " names no state: ok, warning, critical or unknown";
}

// Adds a -w or -c value to `thresholds`, and its "T<n>=" items to the options' list; the error
// naming the option and its text when it cannot be used.
void ReadLimits(std::string_view name, const std::string& value, TThresholds& thresholds, TPluginOptions& options,
                std::string& error) {
  const std::size_t before = thresholds.Timers.size();
  const std::size_t itemsBefore = thresholds.Items.size();
  const std::string option = std::string(name) + " " + Quoted(value);
  switch (AddThresholds(value, thresholds)) {
    case tpNone:
      for (std::size_t at = before; at < thresholds.Timers.size(); ++at) {
        options.TimerItems.push_back({thresholds.Timers[at].first, option});
      }
      for (std::size_t at = itemsBefore; at < thresholds.Items.size(); ++at) {
        options.ItemLimits.emplace_back(thresholds.Items[at].first, option);
      }
      return;
    case tpNoRange:
      error = option + " is no range";
      return;
    case tpSecondRange:
      error = option + " holds more than one range for all timers";
      return;
  }
}

// The option that a parameter holding blanks carries after one of them, as a monitor passes one
// string such as "Strt=10,No=8 -w 120": read as a part of that parameter, its limit or deadline
// would be lost without a word. Empty when it carries none.
std::string_view OptionInside(std::string_view parameter) {
  for (std::size_t blank = parameter.find_first_of(" \t"); blank != std::string_view::npos;
       blank = parameter.find_first_of(" \t", blank + 1)) {
    const std::string_view word = parameter.substr(blank + 1);
    for (const TOption* option : {&kWarning, &kCritical, &kTimeout}) {
      if (word.starts_with(option->Short) || word.starts_with(option->Long)) return option->Short;
    }
  }
  return {};
}

}  // namespace

TPluginOptions TakePluginOptions(std::vector<std::string>& parameters) {
  TPluginOptions options;
  std::string error;
  // The first error is the run's; the options after it are still taken out, and every error is
  // kept for --check.
  auto keep = [&options, &error] {
    if (error.empty()) return;
    if (options.Error.empty()) options.Error = error;
    options.Errors.push_back(std::move(error));
    error.clear();
  };
  for (std::size_t at = 1; at < parameters.size();) {
    if (std::optional<std::string> warning = TakeOption(kWarning, parameters, at)) {
      options.Taken.push_back(std::string(kWarning.Short) + " " + Quoted(*warning));
      ReadLimits(kWarning.Short, *warning, options.Warning, options, error);
    } else if (std::optional<std::string> critical = TakeOption(kCritical, parameters, at)) {
      options.Taken.push_back(std::string(kCritical.Short) + " " + Quoted(*critical));
      ReadLimits(kCritical.Short, *critical, options.Critical, options, error);
    } else if (std::optional<std::string> timeout = TakeOption(kTimeout, parameters, at)) {
      options.Taken.push_back(std::string(kTimeout.Short) + " " + Quoted(*timeout));
      ReadTimeout(*timeout, options, error);
    } else {
      if (parameters[at].starts_with('-')) {
        error = Quoted(parameters[at]).append(kNoOption);
      } else if (const std::string_view inside = OptionInside(parameters[at]); !inside.empty()) {
        error = Quoted(parameters[at]) + " holds " + std::string(inside) +
                " after a blank: give each of the plugin's options and its value as arguments of their own";
      }
      ++at;
    }
    keep();
  }
  return options;
}

std::string TimerItemOutsideRun(const TPluginOptions& options, std::int64_t first, std::int64_t count) {
  for (const TTimerItem& item : options.TimerItems) {
    if (item.Timer >= first && item.Timer < first + count) continue;
    std::string read = "no timer";
    if (count == 1) read = "T" + Decimal(first);
    if (count > 1) read = "T" + Decimal(first) + " to T" + Decimal(first + count - 1);
    return item.Option + " names T" + Decimal(item.Timer) + ", but the run reads " + read;
  }
  return {};
}

std::string ItemLimitOutsideRun(const TPluginOptions& options, const std::vector<std::string>& addresses) {
  for (const auto& limit : options.ItemLimits) {
    const std::string& key = limit.first;
    if (std::any_of(addresses.begin(), addresses.end(), [&key](const std::string& address) { return ItemKey(address) == key; })) {
      continue;
    }
    return limit.second + " names " + key + ", but the profile has no item line for it";
  }
  return {};
}

void PutLimits(const TPluginOptions& options, TChannel& channel) {
  auto range = [&channel](const TThresholds& thresholds) -> std::optional<TRange> {
    const TRange* found = thresholds.For(channel.Timer, channel.Address);
    return found != nullptr ? std::optional<TRange>(*found) : std::nullopt;
  };
  channel.Warning = range(options.Warning);
  channel.Critical = range(options.Critical);
}

}  // namespace morvane
