// The run sequence: one pass from the command line to the exit code.
#pragma once

#include <string>
#include <vector>

#include "sensor/home.h"

namespace morvane {

class TRunDeadline;
class TRunOutcome;
class TTrace;

// The whole run: it builds its result in `outcome` and writes it once, at the end. Returns the
// exit code; a run failure propagates as TRunFailure. The run names each stage it enters to
// `deadline`, when it has one, and moves its bound when a plugin's -t asks.
int RunSensor(std::vector<std::string> parameters, TRunOutcome& outcome, TTrace& trace,
              TRunDeadline* deadline = nullptr, TRunMode mode = rmSensor);

}  // namespace morvane
