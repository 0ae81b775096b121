// The installation's home directory and the output flavour it is marked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "output/flavours.h"

namespace morvane {

// Where the home search ended: the home directory, or the start-up message that ends the run.
struct THomeSearch {
  std::string Directory;
  std::string Message;  // empty when the home directory was found
  const TFlavour* Flavour = &DefaultFlavour();  // the flavour the run writes, its message included
  std::string Advice;  // what to do, for standard error; empty unless the platform explains
};

// How the program was started: as morvane, whose home's marker names the flavour, or as
// check_morvane, the plugin by name.
enum TRunMode { rmSensor, rmPlugin };

// The mode a program path names: check_morvane (or check_morvane.exe, in any case) is the plugin.
TRunMode RunModeOf(std::string_view programPath);

// The profile's file name below the home directory: the first parameter as it stands for
// morvane, its last path element for check_morvane. Empty without parameters.
std::string ProfileName(const std::vector<std::string>& parameters, TRunMode mode);

// Finds the home directory and its flavour: the start directory when it carries exactly one
// marker, else the PRTG sensor folder below the installation path that C:\Prtg_Path.Txt names.
THomeSearch FindHomeDirectory(const std::string& startDirectory);

// The home of check_morvane, which reads no markers and always writes the plugin result: the
// folder of the profile when the first parameter holds a path, else the start directory. Without
// parameters the message is the plugin's usage line.
THomeSearch FindPluginHome(const std::string& startDirectory, const std::vector<std::string>& parameters);

}  // namespace morvane
