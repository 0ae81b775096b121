/*
 * Writes each channel as a pair of lines through FormatLineDocument: a Message line with its name
 * and unit, "#" when it has none, and a Statistic line with its value.
 */
#include "output/statistic.h"

#include "base/numbers.h"
#include "output/line_document.h"

namespace morvane {

namespace {

// The monitor reads ten channels; later ones are left out.
constexpr int kMaxChannels = 10;

void StatisticLines(std::string& out, const TChannel& channel, int ordinal) {
  // An ordinal above kMaxChannels writes nothing, so only the first ten channels appear.
  if (ordinal > kMaxChannels) return;
  const std::string key = SanitizeChannelKey(channel.Name);
  out.append("Message.").append(key).append(": ").append(channel.Name).append(" (");
  out.append(channel.Unit.empty() ? "#" : channel.Unit).append(")\r\n");
  out.append("Statistic.").append(key).append(": ").append(Decimal(channel.Value)).append("\r\n\r\n");
}

}  // namespace

std::string FormatStatistic(const TRunResult& result) { return FormatLineDocument(result, StatisticLines); }

}  // namespace morvane
