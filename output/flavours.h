// The output flavours: one row per flavour, with the marker that selects it, its formatter and
// what --help says of it. The home search and the usage text read this table; nothing else
// names a flavour.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "output/result.h"

namespace morvane {

// A result as its monitor reads it: the bytes for standard output, the exit code, and whether
// the run pauses before it ends.
struct TFormatted {
  std::string Text;
  int ExitCode = 0;
  bool Pauses = true;
};

using TFormatter = TFormatted (*)(const TRunResult& result);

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
};

std::span<const TFlavour> Flavours();

// The flavour of a run that finds no marker: PRTG's EXE/XML document.
const TFlavour& DefaultFlavour();

// The flavour of a run started as check_morvane: the plugin result.
const TFlavour& PluginFlavour();

// The flavour a marker file name selects; nothing for any other name.
const TFlavour* FlavourOfMarker(std::string_view marker);

}  // namespace morvane
