/*
 * Holds the one table of output flavours and the lookups over it. The first row is the default
 * flavour, the plugin row is found by its formatter, and a marker name is matched exactly against
 * each row's Marker. Rows leave every field they do not set at TFlavour's defaults.
 */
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

// Order matters: DefaultFlavour returns row 0, so the PRTG XML row must stay first. A row
// formatted by FormatPlugin must stay in the table, because PluginFlavour dereferences its search
// result.
constexpr TFlavour kFlavours[] = {
    {.Marker = "Morvane.PrtgXml", .Format = FormatPrtgXml,
     .Usage = "the XML result document of PRTG's EXE/XML sensors"},
    {.Marker = "Morvane.Statistic", .Format = FormatStatistic,
     .Usage = "\"Message.\" and \"Statistic.\" line pairs, ten at most", .ShowsUtf8 = false},
    {.Marker = "Morvane.ConText", .Format = FormatConText, .Usage = "one \"ConText.\" line per timer",
     .ShowsUtf8 = false},
    {.Marker = "Morvane.Nagios", .Format = FormatPlugin,
     .Usage = "a Nagios plugin result (Icinga, Naemon, Checkmk, ...):\nstatus line with performance data, "
                    "exit code 0-3",
     .ConflictRank = 2, .PluginOptions = true, .Exit = exState, .Pauses = false},
    {.Marker = "Morvane.Json", .Format = FormatJson,
     .Usage = "one JSON object: state, text, clock, channels, errors", .ConflictRank = 1, .Pauses = false},
};

}  // namespace

// Only exState passes the state through, so WARNING gives 1. Every other rule gives 1 on failure
// and 0 otherwise, whatever the state.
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

// The comparison is exact and case-sensitive. The pointer it returns points into the static table
// and stays valid for the whole process.
const TFlavour* FlavourOfMarker(std::string_view marker) {
  for (const TFlavour& flavour : kFlavours) {
    if (flavour.Marker == marker) return &flavour;
  }
  return nullptr;
}

}  // namespace morvane
