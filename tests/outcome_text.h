// What the tests of the output share: the flavours by their markers, channels in short, and the
// text a result is written as.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "output/flavours.h"
#include "sensor/outcome.h"

namespace morvane {

inline constexpr std::string_view kXml = "Morvane.PrtgXml";
inline constexpr std::string_view kStatistic = "Morvane.Statistic";
inline constexpr std::string_view kConText = "Morvane.ConText";
inline constexpr std::string_view kPlugin = "Morvane.Nagios";

inline const TFlavour& FlavourOf(std::string_view marker) {
  const TFlavour* flavour = FlavourOfMarker(marker);
  if (flavour == nullptr) throw std::invalid_argument("no flavour has the marker " + std::string(marker));
  return *flavour;
}

// A run's outcome in the flavour of `marker`, kept as text.
struct TTestOutcome : TRunOutcome {
  explicit TTestOutcome(std::string_view marker = kXml) { SetFlavour(FlavourOf(marker)); }
  // Writes the result as it stands and returns the text.
  std::string Written() {
    Write();
    return Text();
  }
};

inline TChannel Channel(std::string name, std::int32_t value, std::string unit, TTimerFormat format = tfMSec) {
  return {0, std::move(name), value, std::move(unit), format, 0};
}

}  // namespace morvane
