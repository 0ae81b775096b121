/*
 * Judges a finished run and turns the verdict into the status text. JudgeResult sets each
 * channel's Level from its limits and the run's State from those levels and the errors' states.
 * StatusText reads the Levels that JudgeResult set, so it needs JudgeResult to have run first.
 */
#include "output/state.h"

#include <algorithm>

#include "base/numbers.h"
#include "base/text.h"

namespace morvane {

namespace {

// A network timeout takes the state the run chose for it; every other kind has its own.
TPluginState StateOfError(TErrorKind kind, TPluginState timeoutState) {
  // Indexed by TErrorKind, so its entries must stay in the enum's order; the ekTimeout entry is
  // never read.
  constexpr TPluginState kStates[] = {
      psUnknown,   // ekStartup
      psUnknown,   // ekTraceFile
      psCritical,  // ekFailure
      psWarning,   // ekInvalidValue
      psUnknown,   // ekDeadline
      psCritical,  // ekTimeout, in place of timeoutState
      psUnknown,   // ekInternal
  };
  return kind == ekTimeout ? timeoutState : kStates[kind];
}

// A channel's level: the worse of the limits its value lies beyond.
TPluginState ChannelLevel(const TChannel& channel) {
  const auto value = static_cast<double>(channel.Value);
  // Critical is tested first, so a value beyond both limits is CRITICAL.
  if (channel.Critical && Alerts(*channel.Critical, value)) return psCritical;
  if (channel.Warning && Alerts(*channel.Warning, value)) return psWarning;
  return psOk;
}

}  // namespace

void JudgeResult(TRunResult& result, TPluginState timeoutState) {
  TPluginState state = psOk;
  for (TResultEntry& entry : result.Entries) {
    if (TChannel* channel = std::get_if<TChannel>(&entry)) {
      channel->Level = ChannelLevel(*channel);
      // std::max relies on the enum order OK < WARNING < CRITICAL < UNKNOWN, so an UNKNOWN error
      // outranks a CRITICAL channel.
      state = std::max(state, channel->Level);
    } else if (const TResultError* error = std::get_if<TResultError>(&entry)) {
      state = std::max(state, StateOfError(error->Kind, timeoutState));
    }
  }
  // A run still open is UNKNOWN, though its channels' levels are set all the same.
  result.State = result.End == reOpen ? psUnknown : state;
}

std::string StatusText(const TRunResult& result) {
  std::string text;
  std::string summary;
  for (const TResultEntry& entry : result.Entries) {
    if (const TResultError* error = std::get_if<TResultError>(&entry)) {
      if (!text.empty()) text += "; ";
      text += Trim(error->Text);
    } else if (const TSummary* written = std::get_if<TSummary>(&entry)) {
      // When several summaries exist, the last one is kept.
      summary = Trim(written->Text);
    }
  }
  // All CRITICAL channels come first, then all WARNING ones, each group in entry order.
  for (TPluginState level : {psCritical, psWarning}) {
    for (const TResultEntry& entry : result.Entries) {
      const TChannel* channel = std::get_if<TChannel>(&entry);
      if (channel == nullptr || channel->Level != level) continue;
      if (!text.empty()) text += "; ";
      text.append(channel->Name).append(" = ").append(Decimal(channel->Value));
      if (!channel->Unit.empty()) text.append(" ").append(channel->Unit);
      // ChannelLevel gives CRITICAL only when Critical holds a range and WARNING only when Warning
      // does, so the range read here exists.
      const TRange& range = level == psCritical ? *channel->Critical : *channel->Warning;
      text.append(level == psCritical ? " (critical " : " (warning ").append(range.Text).append(")");
    }
  }
  // The summary shows only when no error and no channel beyond its limits was written.
  return text.empty() ? summary : text;
}

}  // namespace morvane
