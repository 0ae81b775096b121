// The result of a Nagios plugin (marker Morvane.Nagios), as Nagios, Icinga, Naemon and Checkmk
// read it: a status line with the state, a text and the performance data, then one line per
// channel, LF line ends, and the state as the exit code.
#pragma once

#include <string>

#include "output/flavours.h"

namespace morvane {

// The state a result gives: the worst its errors give (a failure CRITICAL, an invalid word
// WARNING, the run deadline while the controller was being reached or read the result's
// TimeoutState, CRITICAL by default; anything else that kept the run from its end UNKNOWN), OK
// without errors, and UNKNOWN for a run that has not ended.
TPluginState PluginState(const TRunResult& result);

// The status text: the errors joined with "; ", or the summary when there are none.
std::string PluginStatusText(const TRunResult& result);

TFormatted FormatPlugin(const TRunResult& result);

}  // namespace morvane
