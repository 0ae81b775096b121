/*
 * Builds the line flavours' document from a run's entries. Each channel goes to the flavour's own
 * line writer, while errors and summaries are written here. SanitizeChannelKey gives those writers
 * their channel keys.
 */
#include "output/line_document.h"

#include "base/text.h"

namespace morvane {

std::string SanitizeChannelKey(std::string_view name) {
  std::string key(name);
  for (char c : std::string_view(" /\\[]*():")) {
    // Each replacement keeps at most a field's length of characters after the replaced one.
    for (std::size_t at = key.find(c); at != std::string::npos; at = key.find(c)) {
      key = key.substr(0, at) + "_" + std::string(Field(key, at + 1));
    }
  }
  return key;
}

std::string FormatLineDocument(const TRunResult& result, TChannelLines channelLines) {
  std::string out;
  // A run that never reached the controller, unless it ended as reOpen, writes its errors bare, as
  // start-up messages.
  const bool beforeController = !result.ReachedController && result.End != reOpen;
  int ordinal = 0;
  for (const TResultEntry& entry : result.Entries) {
    if (const TChannel* channel = std::get_if<TChannel>(&entry)) {
      // The ordinal counts channels only, from 1; errors and summaries do not advance it.
      channelLines(out, *channel, ++ordinal);
    } else if (const TResultError* error = std::get_if<TResultError>(&entry)) {
      if (beforeController) {
        out.append(error->Text).append("\r\n");
      } else if (error->Kind != ekInternal) {
        out.append("# Error: ").append(Trim(error->Text)).append("\r\n");
      }
    } else if (const TSummary* summary = std::get_if<TSummary>(&entry)) {
      out.append("# ").append(Trim(summary->Text)).append("\r\n");
    }
  }
  if (result.ReachedController && result.End == reEnded) out += "\r\n";
  return out;
}

}  // namespace morvane
