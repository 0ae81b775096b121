// The result of a Nagios plugin (marker Morvane.Nagios), as Nagios, Icinga, Naemon and Checkmk
// read it: a status line with the state, a text and the performance data, then one line per
// channel, LF line ends, and the state as the exit code.
#pragma once

#include <string>

#include "output/flavours.h"

namespace morvane {

// Exits with the run's state and never pauses: monitors run many checks in parallel slots, and a
// pause only holds one.
std::string FormatPlugin(const TRunResult& result);

}  // namespace morvane
