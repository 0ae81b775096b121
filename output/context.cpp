/*
 * Formats a run as ConText lines: each channel gets one line here, and the shared line document
 * adds the errors and the summary around them.
 */
#include "output/context.h"

#include "base/numbers.h"
#include "output/line_document.h"

namespace morvane {

namespace {

// The ordinal is ignored, and an empty unit is written as "#".
void ConTextLine(std::string& out, const TChannel& channel, int) {
  out.append("ConText.").append(SanitizeChannelKey(channel.Name)).append(" ").append(Decimal(channel.Value));
  out.append(", <").append(channel.Name).append(" (").append(channel.Unit.empty() ? "#" : channel.Unit);
  out.append(")>\r\n");
}

}  // namespace

std::string FormatConText(const TRunResult& result) { return FormatLineDocument(result, ConTextLine); }

}  // namespace morvane
