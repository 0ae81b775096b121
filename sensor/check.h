// morvane --check: what a run with a profile and parameters would do, told to an administrator
// before a monitor runs it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plc/connection.h"
#include "sensor/home.h"
#include "sensor/plugin_options.h"

namespace morvane {

// The exit codes of a check.
inline constexpr int kCheckClean = 0;       // no finding
inline constexpr int kCheckFindings = 1;    // one finding or more
inline constexpr int kCheckUnreadable = 2;  // the profile cannot be read

// Checks the profile named by arguments[0] (a path, relative to the current directory) with the
// parameters after it, read exactly as a run reads them, without contacting the controller and
// without a trace. Writes the report (every setting as understood, the run's timers, then the
// findings, each line ending with CR LF) to `report` and returns the exit code; when the profile
// cannot be read, the reason goes to `error`. `address` finds where a run's connection goes (the
// run's own ControllerAddress; a fuzz target passes one that never asks a resolver).
// `mode` is how the program was started: as check_morvane a run takes the plugin's options.
int CheckProfile(const std::vector<std::string>& arguments, std::string& report, std::string& error,
                 TControllerAddress (*address)(const std::string&) = ControllerAddress, TRunMode mode = rmSensor);

// The parameters a monitor's run would have for the arguments of a check: the profile's file name
// (without its directory), then the parameters, with the plugin's options (-w, -c, -t) taken out
// where a run takes them: as check_morvane, or in a home marked for the plugin flavour, which for
// a check is the profile's folder.
struct TCheckedParameters {
  std::vector<std::string> Parameters;
  std::optional<TPluginOptions> Plugin;  // the options, when a run takes them
  std::string PluginSource;              // then why: the program's name or the folder's marker
};
TCheckedParameters CheckedParameters(const std::vector<std::string>& arguments, TRunMode mode);

// The parameter line a monitor's run would have for the arguments of a check.
std::string CheckedParameterLine(const std::vector<std::string>& arguments, TRunMode mode = rmSensor);

}  // namespace morvane
