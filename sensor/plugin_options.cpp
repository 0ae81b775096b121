#include "sensor/plugin_options.h"

#include <optional>
#include <string_view>

#include "base/numbers.h"

namespace morvane {

namespace {

struct TOption {
  std::string_view Short;  // "-w"
  std::string_view Long;   // "--warning"
};

constexpr TOption kWarning{"-w", "--warning"};
constexpr TOption kCritical{"-c", "--critical"};
constexpr TOption kTimeout{"-t", "--timeout"};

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

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

TPluginOptions TakePluginOptions(std::vector<std::string>& parameters) {
  TPluginOptions options;
  auto fail = [&options](std::string message) {
    if (options.Error.empty()) options.Error = std::move(message);
  };
  for (std::size_t at = 1; at < parameters.size();) {
    if (std::optional<std::string> warning = TakeOption(kWarning, parameters, at)) {
      if (!AddThresholds(*warning, options.Warning)) fail("-w " + Quoted(*warning) + " is no range");
    } else if (std::optional<std::string> critical = TakeOption(kCritical, parameters, at)) {
      if (!AddThresholds(*critical, options.Critical)) fail("-c " + Quoted(*critical) + " is no range");
    } else if (std::optional<std::string> timeout = TakeOption(kTimeout, parameters, at)) {
      std::int32_t seconds = 0;
      const bool digits = !timeout->empty() && timeout->find_first_not_of("0123456789") == std::string::npos;
      if (digits && TryReadNumber(*timeout, seconds) && seconds >= kMinTimeout.count() &&
          seconds <= kMaxTimeout.count()) {
        options.Timeout = std::chrono::seconds(seconds);
      } else {
        fail("-t " + Quoted(*timeout) + " is no number of seconds from " + Decimal(kMinTimeout.count()) + " to " +
             Decimal(kMaxTimeout.count()));
      }
    } else {
      ++at;
    }
  }
  return options;
}

}  // namespace morvane
