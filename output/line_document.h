// What the two line flavours (Statistic and ConText) share: every part of the document but the
// channels, and the key form of a channel name.
#pragma once

#include <string>
#include <string_view>

#include "output/flavours.h"

namespace morvane {

// Key form of a channel name: each of " /\[]*():" becomes "_".
std::string SanitizeChannelKey(std::string_view name);

// Appends the lines of the channel that is the `ordinal`-th of its run (from 1).
using TChannelLines = void (*)(std::string& out, const TChannel& channel, int ordinal);

// A line document: the error of a run that ended before it reached the controller as its message
// alone; otherwise the channels, "# Error: " lines and the "# " summary in their order, then an
// empty line when the run ended by its own course. Lines end with CR LF; texts are written as they
// stand.
std::string FormatLineDocument(const TRunResult& result, TChannelLines channelLines);

}  // namespace morvane
