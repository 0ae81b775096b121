#include "output/plugin.h"

#include <optional>
#include <string_view>

#include "base/numbers.h"
#include "base/text.h"
#include "output/state.h"

namespace morvane {

namespace {

// The plugin unit of measure of a value format: ms and s for the times that have one, nothing
// for minutes, thousandths of a minute and raw words, which are no plugin units.
std::string_view UnitOfMeasure(TTimerFormat format) {
  if (format == tfMSec) return "ms";
  if (format == tfSec) return "s";
  return {};
}

// Whether a byte of a UTF-8 text goes into the plugin text as it is: printable ASCII but "|", and
// every byte of a character beyond ASCII but C2, which begins the C1 control characters.
struct TShownTable {
  bool Shown[256] = {};
};
constexpr TShownTable MakeShownTable() {
  TShownTable table;
  for (int byte = 0; byte < 256; ++byte) {
    table.Shown[byte] = (byte >= 0x20 && byte < 0x7F && byte != '|') || (byte >= 0x80 && byte != 0xC2);
  }
  return table;
}
constexpr TShownTable kShown = MakeShownTable();
bool ShownAsIs(char c) { return kShown.Shown[static_cast<unsigned char>(c)]; }

// Appends a UTF-8 text as monitors can show it: every control character (C0 and C1) as "?", and
// every "|", which would start the performance data, as "/". Runs of characters shown as they
// are go over in one piece.
void AppendCleanText(std::string& out, std::string_view text) {
  const char* const data = text.data();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && ShownAsIs(data[end])) ++end;
    if (end > at) {
      out.append(text.substr(at, end - at));
      at = end;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == 0xC2) {
      // U+0080 to U+009F are C2 80 to C2 9F; C2 A0 to C2 BF are printable.
      const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
      const bool control = next >= 0x80 && next < 0xA0;
      out.push_back(control ? '?' : static_cast<char>(c));
      at += control ? 2 : 1;
      continue;
    }
    out.push_back(c == '|' ? '/' : '?');
    ++at;
  }
}

// A channel name as a performance data label in quotes, which allow its blanks. The plugin
// guidelines allow neither "'" nor "=" in a label: in the cleaned name a "'" is doubled, the
// quoted form of it, and a "=" becomes "_".
void AppendPerfLabel(std::string& out, std::string_view name) {
  out.push_back('\'');
  const std::size_t label = out.size();
  AppendCleanText(out, name);
  for (std::size_t at = label; at < out.size(); ++at) {
    if (out[at] == '=') {
      out[at] = '_';
    } else if (out[at] == '\'') {
      out.insert(at++, 1, '\'');
    }
  }
  out.push_back('\'');
}

// The warn or crit field of a channel's performance data: the limit when its range is one
// number, else nothing, since several monitors read only numbers there.
std::string_view PerfLimit(const std::optional<TRange>& range) {
  return range && range->Plain ? std::string_view(range->Text) : std::string_view();
}

}  // namespace

// The whole result, written once at the end of the run: the status line with the state, the text
// and the performance data; then one line per channel for the long output. The state and the
// levels are the result's, as judged.
std::string FormatPlugin(const TRunResult& result) {
  std::string out;
  // Room for the status line and a label and a line for each channel, so the text seldom moves.
  out.reserve(256 + 64 * result.Entries.size());
  out.append("S7 TIMERS ").append(kPluginStateNames[result.State]).append(": ");
  AppendCleanText(out, StatusText(result));
  bool first = true;
  for (const TResultEntry& entry : result.Entries) {
    const TChannel* channel = std::get_if<TChannel>(&entry);
    if (channel == nullptr) continue;
    out.push_back(first ? '|' : ' ');
    first = false;
    AppendPerfLabel(out, channel->Name);
    out.push_back('=');
    AppendDecimal(out, channel->Value);
    out.append(UnitOfMeasure(channel->Format));
    const std::string_view warn = PerfLimit(channel->Warning);
    const std::string_view crit = PerfLimit(channel->Critical);
    if (!warn.empty() || !crit.empty()) out.append(";").append(warn);
    if (!crit.empty()) out.append(";").append(crit);
  }
  out.push_back('\n');
  for (const TResultEntry& entry : result.Entries) {
    const TChannel* channel = std::get_if<TChannel>(&entry);
    if (channel == nullptr) continue;
    AppendCleanText(out, channel->Name);
    out.append(" = ");
    AppendDecimal(out, channel->Value);
    if (!channel->Unit.empty()) {
      out.append(" ");
      AppendCleanText(out, channel->Unit);
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace morvane
