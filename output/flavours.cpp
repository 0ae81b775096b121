#include "output/flavours.h"

#include <algorithm>
#include <iterator>

#include "output/context.h"
#include "output/json.h"
#include "output/plugin.h"
#include "output/prtg_xml.h"
#include "output/statistic.h"

namespace morvane {

namespace {

constexpr TFlavour kFlavours[] = {
    {"Morvane.PrtgXml", FormatPrtgXml, "the XML result document of PRTG's EXE/XML sensors"},
    {"Morvane.Statistic", FormatStatistic, "\"Message.\" and \"Statistic.\" line pairs, ten at most"},
    {"Morvane.ConText", FormatConText, "one \"ConText.\" line per timer"},
    {"Morvane.Nagios", FormatPlugin,
     "a Nagios plugin result (Icinga, Naemon, Checkmk, ...):\nstatus line with performance data, exit code 0-3",
     2, true, exState, false},
    {"Morvane.Json", FormatJson, "one JSON object: state, text, clock, channels, errors", 1, false, exFailure, false},
};

}  // namespace

int ExitCodeOf(TExitRule rule, TPluginState state, bool failed) {
  if (rule == exState) return state;
  return failed ? 1 : 0;
}

std::span<const TFlavour> Flavours() { return kFlavours; }

const TFlavour& DefaultFlavour() { return kFlavours[0]; }

const TFlavour& PluginFlavour() {
  return *std::find_if(std::begin(kFlavours), std::end(kFlavours),
                       [](const TFlavour& flavour) { return flavour.Format == FormatPlugin; });
}

const TFlavour* FlavourOfMarker(std::string_view marker) {
  for (const TFlavour& flavour : kFlavours) {
    if (flavour.Marker == marker) return &flavour;
  }
  return nullptr;
}

}  // namespace morvane
