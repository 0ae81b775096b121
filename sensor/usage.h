// What the program says about itself when asked with "--help" or "--version".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sensor/home.h"

namespace morvane {

// The short usage: the parameter line and its keys, the profile, the flavours and their markers.
// Lines end with CR LF like all other output of the program.
std::string UsageText();

// The one line check_morvane answers a call without parameters with.
std::string PluginUsageLine();

// The program's name and version, one line ending with CR LF.
std::string VersionText();

// What the program prints when asked about itself, and its exit code.
struct TInformation {
  std::string Text;
  int ExitCode = 0;
};

// The answer when the command line is exactly "--help" or "--version" and nothing else: as
// morvane the text with CR LF line ends and exit code 0, as check_morvane the same text with LF
// line ends and exit code 3 (UNKNOWN), as the plugin guidelines ask. No value for every other
// command line, which then runs as a sensor.
std::optional<TInformation> InformationRequested(const std::vector<std::string>& arguments, TRunMode mode);

}  // namespace morvane
