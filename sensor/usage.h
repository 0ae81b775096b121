// What the program says about itself when asked with "--help" or "--version".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The short usage: the parameter line and its keys, the profile, the flavours and their markers.
// Lines end with CR LF like all other output of the program.
std::string UsageText();

// The one line check_morvane answers a call without parameters with.
std::string PluginUsageLine();

// The program's name and version, one line ending with CR LF.
std::string VersionText();

// The text to print when the command line is exactly "--help" or "--version" and nothing else;
// no value for every other command line, which then runs as a sensor.
std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments);

}  // namespace morvane
