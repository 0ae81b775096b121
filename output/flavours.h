// The output flavours: one row per flavour, with the marker that selects it, its formatter, what
// --help says of it, its exit code rule and whether it pauses. The home search, the usage text and
// the run's outcome read this table; nothing else names a flavour.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "output/result.h"

namespace morvane {

// A result as the bytes its monitor reads on standard output.
using TFormatter = std::string (*)(const TRunResult& result);

// How a flavour's exit code follows from the run.
enum TExitRule {
  exFailure,  // 0, and 1 when a failure the run does not handle itself stopped it
  exState,    // the run's state (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN)
};

// The exit code `rule` gives a run in `state`; `failed` when a failure the run does not handle
// itself stopped it.
int ExitCodeOf(TExitRule rule, TPluginState state, bool failed);

struct TFlavour {
  std::string_view Marker;  // an empty file of this name marks a home directory for the flavour
  TFormatter Format;
  std::string_view Usage;   // for --help; each "\n" starts another line
  // Where a home carries several markers, Error 1005 comes in the flavour of the highest rank
  // among them, and in the default flavour when none ranks above 0.
  int ConflictRank = 0;
  // Whether the run takes the plugin's own options (-w, -c, -t) out of its parameters.
  bool PluginOptions = false;
  // Whether the monitor reads the result as UTF-8: the run then adds its texts as UTF-8. The line
  // flavours' monitors read the profile's texts in its own code page, so they get its bytes.
  bool ShowsUtf8 = true;
  // How its exit code follows from the run.
  TExitRule Exit = exFailure;
  // Whether the run ends with its closing pause.
  bool Pauses = true;
};

std::span<const TFlavour> Flavours();

// The flavour of a run that finds no marker: PRTG's EXE/XML document.
const TFlavour& DefaultFlavour();

// The flavour of a run started as check_morvane: the plugin result.
const TFlavour& PluginFlavour();

// The flavour a marker file name selects; nothing for any other name.
const TFlavour* FlavourOfMarker(std::string_view marker);

}  // namespace morvane
