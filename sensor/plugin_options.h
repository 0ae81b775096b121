// The plugin's own options: limits for the channels' values and the run's deadline, taken out of
// the parameters before they are joined into the parameter line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "output/range.h"

namespace morvane {

// The bounds of -t.
inline constexpr std::chrono::seconds kMinTimeout{1};
inline constexpr std::chrono::seconds kMaxTimeout{120};

struct TPluginOptions {
  TThresholds Warning;                          // -w RANGE, --warning=RANGE
  TThresholds Critical;                         // -c RANGE, --critical=RANGE
  std::optional<std::chrono::seconds> Timeout;  // -t SECONDS, --timeout=SECONDS
  std::string Error;  // why an option cannot be used, naming it and its text; empty when all can
};

// Takes -w, -c and -t (each as "-w 5", "-w5", "--warning=5" or "--warning 5") out of the
// parameters after the first, which stays the profile; what is left is the run's parameters.
TPluginOptions TakePluginOptions(std::vector<std::string>& parameters);

}  // namespace morvane
