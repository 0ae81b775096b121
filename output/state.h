// What a run's result means to a monitor: each channel's level by its limits and the state of the
// whole run, worked out once when the run ends. The flavours that show a state lay out what this
// decided; none of them judges again.
#pragma once

#include <string>

#include "output/result.h"

namespace morvane {

// Works out the level of each channel (CRITICAL beyond its critical range, else WARNING beyond its
// warning range, else OK) and the run's state: the worst that its errors (a failure CRITICAL, an
// invalid word WARNING, a network timeout `timeoutState`, anything else that kept the run from
// its end UNKNOWN) and its channels' levels give, OK when there is nothing, and UNKNOWN for a
// run that has not ended.
void JudgeResult(TRunResult& result, TPluginState timeoutState);

// The status text of a judged result: the errors, then the channels beyond their limits (the
// critical ones first) with the limit each passed, joined with "; "; the summary when there is
// nothing of either.
std::string StatusText(const TRunResult& result);

}  // namespace morvane
