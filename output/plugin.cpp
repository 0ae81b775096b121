#include "output/plugin.h"

#include <algorithm>
#include <string_view>

#include "base/numbers.h"
#include "base/text.h"

namespace morvane {

namespace {

TPluginState StateOfError(TErrorKind kind) {
  constexpr TPluginState kStates[] = {
      psUnknown,   // ekStartup
      psCritical,  // ekFailure
      psWarning,   // ekInvalidValue
      psUnknown,   // ekDeadline
      psUnknown,   // ekInternal
  };
  return kStates[kind];
}

// The plugin unit of measure of a value format: ms and s for the times that have one, nothing
// for minutes, thousandths of a minute and raw words, which are no plugin units.
std::string_view UnitOfMeasure(TTimerFormat format) {
  if (format == tfMSec) return "ms";
  if (format == tfSec) return "s";
  return {};
}

// A channel name as a performance data label in quotes, which allow its blanks. The plugin
// guidelines allow neither "'" nor "=" in a label: a "'" is doubled, the quoted form of it, and a
// "=" becomes "_".
void AppendPerfLabel(std::string& out, std::string_view name) {
  out.push_back('\'');
  for (char c : name) {
    if (c == '\'') {
      out += "''";
    } else {
      out.push_back(c == '=' ? '_' : c);
    }
  }
  out.push_back('\'');
}

}  // namespace

TPluginState PluginState(const TRunResult& result) {
  if (result.End == reOpen) return psUnknown;
  TPluginState state = psOk;
  for (const TResultEntry& entry : result.Entries) {
    if (const TResultError* error = std::get_if<TResultError>(&entry)) state = std::max(state, StateOfError(error->Kind));
  }
  return state;
}

std::string PluginStatusText(const TRunResult& result) {
  std::string text;
  std::string summary;
  bool errors = false;
  for (const TResultEntry& entry : result.Entries) {
    if (const TResultError* error = std::get_if<TResultError>(&entry)) {
      if (errors) text += "; ";
      text += Trim(error->Text);
      errors = true;
    } else if (const TSummary* written = std::get_if<TSummary>(&entry)) {
      summary = Trim(written->Text);
    }
  }
  return errors ? text : summary;
}

// The whole result, written once at the end of the run: the status line with the state, the text
// and the performance data; then one line per channel for the long output.
TFormatted FormatPlugin(const TRunResult& result) {
  TFormatted formatted;
  const TPluginState state = PluginState(result);
  formatted.ExitCode = state;
  formatted.Pauses = false;  // monitors run many checks in parallel slots; a pause only holds one
  std::string& out = formatted.Text;
  out.append("S7 TIMERS ").append(kPluginStateNames[state]).append(": ").append(PluginStatusText(result));
  bool first = true;
  for (const TResultEntry& entry : result.Entries) {
    const TChannel* channel = std::get_if<TChannel>(&entry);
    if (channel == nullptr) continue;
    out.push_back(first ? '|' : ' ');
    first = false;
    AppendPerfLabel(out, channel->Name);
    out.push_back('=');
    out.append(Decimal(channel->Value)).append(UnitOfMeasure(channel->Format));
  }
  out.push_back('\n');
  for (const TResultEntry& entry : result.Entries) {
    const TChannel* channel = std::get_if<TChannel>(&entry);
    if (channel == nullptr) continue;
    out.append(channel->Name).append(" = ").append(Decimal(channel->Value));
    if (!channel->Unit.empty()) out.append(" ").append(channel->Unit);
    out.push_back('\n');
  }
  return formatted;
}

}  // namespace morvane
