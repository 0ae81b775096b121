// The plugin's own options: limits for the channels' values and the run's deadline, taken out of
// the parameters before they are joined into the parameter line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/range.h"
#include "output/result.h"

namespace morvane {

// The bounds of -t.
inline constexpr std::chrono::seconds kMinTimeout{1};
inline constexpr std::chrono::seconds kMaxTimeout{120};

// A "T<n>=" item of -w or -c: its timer, and the option as messages name it ("-w \"T10=5\"").
struct TTimerItem {
  std::int64_t Timer = 0;
  std::string Option;
};

struct TPluginOptions {
  TThresholds Warning;                          // -w RANGE, --warning=RANGE
  TThresholds Critical;                         // -c RANGE, --critical=RANGE
  std::optional<std::chrono::seconds> Timeout;  // -t SECONDS[:STATE], --timeout=SECONDS[:STATE]
  std::optional<TPluginState> TimeoutState;     // the STATE of -t: a network timeout's state
  std::vector<TTimerItem> TimerItems;           // the "T<n>=" items of -w and -c, in their order
  std::vector<std::pair<std::string, std::string>> ItemLimits;  // each "<address>=" item: its ItemKey and option
  std::string Error;  // why an option cannot be used, naming it and its text; empty when all can
  std::vector<std::string> Errors;  // every such reason, in the parameters' order; Error is the first
  std::vector<std::string> Taken;   // each option taken out, as messages name it: -w "100"
};

// Takes -w, -c and -t (each as "-w 5", "-w5", "--warning=5" or "--warning 5") out of the
// parameters after the first, which stays the profile; what is left is the run's parameters.
// Every other parameter after the first that begins with "-" is an error that names it.
TPluginOptions TakePluginOptions(std::vector<std::string>& parameters);

// The error for the first "T<n>=" item that names a timer outside the `count` timers from
// `first` that the run reads, naming the option, its text and the run's timers; empty when every
// item names one of them.
std::string TimerItemOutsideRun(const TPluginOptions& options, std::int64_t first, std::int64_t count);

// The error for the first "<address>=" item that names no item of the run (whose addresses are
// given as written), naming the option and its text; empty when every one names an item.
std::string ItemLimitOutsideRun(const TPluginOptions& options, const std::vector<std::string>& addresses);

// Puts the ranges of -w and -c that apply to a channel onto it: an item's by its address, else
// its timer's; a level without one leaves the channel without a limit there.
void PutLimits(const TPluginOptions& options, TChannel& channel);

}  // namespace morvane
