#include "sensor/executor.h"

#include "base/numbers.h"
#include "sensor/deadline.h"
#include "sensor/options.h"
#include "sensor/outcome.h"

namespace morvane {

void ExecutePlan(const TRunPlan& plan, const TPlcEndpoint& endpoint, TS7Client& client, TTraceSink& trace,
                 TStepObserver& observer) {
  observer.Entering("connection", true);
  const std::optional<TPlcFailure> failure = ConnectPlc(client, endpoint, trace);
  observer.Connected(failure, client);
  if (failure) return;
  observer.Entering("clock read", true);
  bool goOn = true;
  if (ConnectsByTsaps(endpoint.PlcType)) {
    observer.ClockLeftOut();
  } else {
    goOn = observer.MayStart(stClock, client) && observer.ClockRead(ReadPlcClock(client, trace));
  }
  if (goOn && observer.MayStart(stRead, client)) {
    observer.Entering("timer read", true);
    std::vector<TItemRead> reads = ReadItems(client, plan.Reads, trace);
    observer.ItemsRead(reads);
  }
  observer.Entering("disconnection", false);
  DisconnectPlc(client);
}

void AddChannels(std::span<const TPlanChannel> channels, std::span<const TItemRead> reads, bool rawWords,
                 TRunOutcome& outcome, TTraceSink& trace) {
  outcome.ReserveEntries(channels.size() + 1);  // a channel or an error each, and the summary after them
  for (const TPlanChannel& channel : channels) {
    const TItemRead& read = reads[channel.Read];
    if (read.Failure) continue;
    if (channel.Offset + DecoderBytes(channel.Decoder) > read.Bytes.size()) continue;
    const TDecoded decoded = DecodeChannel(channel, read.Bytes);
    if (rawWords && channel.Format != tfInt) trace.Line("->" + HexWord(decoded.Word));
    if (!decoded.Value) {
      outcome.AddError(ekInvalidValue, "T" + Decimal(channel.Timer) + ": invalid timer word " + HexWord(decoded.Word));
      continue;
    }
    outcome.AddChannel({channel.Timer, channel.Name, *decoded.Value, channel.Unit, channel.Format, decoded.Word});
  }
}

void TResultBuilder::Entering(const char* stage, bool network) {
  if (deadline_ != nullptr) deadline_->Enter(stage, network ? TRunDeadline::skController : TRunDeadline::skLocal);
}

void TResultBuilder::Connected(const std::optional<TPlcFailure>& failure, TS7Client&) {
  if (failure) outcome_.AddError(ekFailure, failure->Operation + ": " + failure->Error);
}

bool TResultBuilder::ClockRead(const std::optional<TPlcClock>& clock) {
  if (!clock) {
    const std::string message = "Error 1008: SPS Date/Time failed...";
    trace_.Line("SPS " + message);
    outcome_.EndWithFatalError(message);
    fatal_ = true;
    return false;
  }
  if (clock->Code == 0 && clock->Clock != 0) outcome_.SetClock(clock->Clock);
  return true;
}

void TResultBuilder::ItemsRead(std::span<const TItemRead> reads) {
  for (const TItemRead& read : reads) {
    if (read.Failure) outcome_.AddError(ekFailure, read.Failure->Operation + ": " + read.Failure->Error);
  }
  AddChannels(plan_.Channels, reads, plan_.Options.Timers.RawWords, outcome_, trace_);
  if (!outcome_.ErrorReported()) outcome_.AddSummary(SummaryText(plan_.ParameterLine, plan_.Profile.Description));
}

}  // namespace morvane
