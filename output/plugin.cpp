#include "output/plugin.h"

#include <algorithm>
#include <string_view>

#include "base/numbers.h"
#include "base/text.h"

namespace morvane {

namespace {

// A network timeout takes the state the result names for it; every other kind has its own.
TPluginState StateOfError(TErrorKind kind, const TRunResult& result) {
  constexpr TPluginState kStates[] = {
      psUnknown,   // ekStartup
      psCritical,  // ekFailure
      psWarning,   // ekInvalidValue
      psUnknown,   // ekDeadline
      psCritical,  // ekTimeout, in place of result.TimeoutState
      psUnknown,   // ekInternal
  };
  return kind == ekTimeout ? result.TimeoutState : kStates[kind];
}

// The plugin unit of measure of a value format: ms and s for the times that have one, nothing
// for minutes, thousandths of a minute and raw words, which are no plugin units.
std::string_view UnitOfMeasure(TTimerFormat format) {
  if (format == tfMSec) return "ms";
  if (format == tfSec) return "s";
  return {};
}

// Whether a byte of a UTF-8 text goes into the plugin text as it is: printable ASCII but "|", and
// every byte of a character beyond ASCII but C2, which begins the C1 control characters.
bool ShownAsIs(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 && byte < 0x7F && byte != '|') || (byte >= 0x80 && byte != 0xC2);
}

// Appends a UTF-8 text as monitors can show it: every control character (C0 and C1) as "?", and
// every "|", which would start the performance data, as "/". Runs of characters shown as they
// are go over in one piece.
void AppendCleanText(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && ShownAsIs(text[end])) ++end;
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
std::string_view PerfLimit(const TRange* range) {
  return range != nullptr && range->Plain ? std::string_view(range->Text) : std::string_view();
}

// A channel beyond one of its limits, as the status text names it.
struct TBreach {
  const TChannel* Channel;
  const TRange* Range;
  TPluginState Level;
};

// The channels beyond their limits: each at its worse level, the critical ones first.
std::vector<TBreach> Breaches(const TRunResult& result) {
  std::vector<TBreach> breaches;
  for (TPluginState level : {psCritical, psWarning}) {
    const TThresholds& thresholds = level == psCritical ? result.Critical : result.Warning;
    if (thresholds.Empty()) continue;
    for (const TResultEntry& entry : result.Entries) {
      const TChannel* channel = std::get_if<TChannel>(&entry);
      if (channel == nullptr) continue;
      const TRange* range = thresholds.For(channel->Timer, channel->Address);
      if (range == nullptr || !Alerts(*range, channel->Value)) continue;
      const bool named = std::any_of(breaches.begin(), breaches.end(),
                                     [channel](const TBreach& breach) { return breach.Channel == channel; });
      if (!named) breaches.push_back({channel, range, level});
    }
  }
  return breaches;
}

}  // namespace

TPluginState PluginState(const TRunResult& result) {
  if (result.End == reOpen) return psUnknown;
  TPluginState state = psOk;
  for (const TResultEntry& entry : result.Entries) {
    if (const TResultError* error = std::get_if<TResultError>(&entry)) {
      state = std::max(state, StateOfError(error->Kind, result));
    }
  }
  for (const TBreach& breach : Breaches(result)) state = std::max(state, breach.Level);
  return state;
}

std::string PluginStatusText(const TRunResult& result) {
  std::string text;
  std::string summary;
  for (const TResultEntry& entry : result.Entries) {
    if (const TResultError* error = std::get_if<TResultError>(&entry)) {
      if (!text.empty()) text += "; ";
      text += Trim(error->Text);
    } else if (const TSummary* written = std::get_if<TSummary>(&entry)) {
      summary = Trim(written->Text);
    }
  }
  for (const TBreach& breach : Breaches(result)) {
    if (!text.empty()) text += "; ";
    const TChannel& channel = *breach.Channel;
    text.append(channel.Name).append(" = ").append(Decimal(channel.Value));
    if (!channel.Unit.empty()) text.append(" ").append(channel.Unit);
    text.append(breach.Level == psCritical ? " (critical " : " (warning ").append(breach.Range->Text).append(")");
  }
  return text.empty() ? summary : text;
}

// The whole result, written once at the end of the run: the status line with the state, the text
// and the performance data; then one line per channel for the long output.
TFormatted FormatPlugin(const TRunResult& result) {
  TFormatted formatted;
  const TPluginState state = PluginState(result);
  formatted.ExitCode = state;
  formatted.Pauses = false;  // monitors run many checks in parallel slots; a pause only holds one
  std::string& out = formatted.Text;
  // Room for the status line and a label and a line for each channel, so the text seldom moves.
  out.reserve(256 + 64 * result.Entries.size());
  out.append("S7 TIMERS ").append(kPluginStateNames[state]).append(": ");
  AppendCleanText(out, PluginStatusText(result));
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
    const std::string_view warn = PerfLimit(result.Warning.For(channel->Timer, channel->Address));
    const std::string_view crit = PerfLimit(result.Critical.For(channel->Timer, channel->Address));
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
  return formatted;
}

}  // namespace morvane
