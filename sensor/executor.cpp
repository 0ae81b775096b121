/*
 * Runs one pass with the controller (connect, read the clock, read the plan's items, disconnect)
 * and hands each step's typed result to a TStepObserver, which can also stop the pass before the
 * clock or item step. TResultBuilder is the observer that builds the run's outcome. It turns a
 * failed connection or failed reads into errors and a missing clock into a fatal end. It adds the
 * decoded channels through AddChannels, then adds the summary only when no error was reported.
 * Entering precedes each stage so that the deadline can name the stage that did not finish.
 */
#include "sensor/executor.h"

#include "base/numbers.h"
#include "sensor/deadline.h"
#include "sensor/items.h"
#include "sensor/options.h"
#include "sensor/outcome.h"

namespace morvane {

namespace {

// The address of the item that the plan's read `read` reads, as its line wrote it; empty for the
// read of the S5 timers.
std::string_view ItemAddress(const TRunPlan& plan, std::size_t read) {
  // The first channel of that read that carries an address wins; channels of S5 timers have none,
  // so their reads give an empty view.
  for (const TPlanChannel& channel : plan.Channels) {
    if (channel.Read == read && !channel.Address.empty()) return channel.Address;
  }
  return {};
}

}  // namespace

// A failed connection returns before disconnecting; every later stop, whether by MayStart or by
// ClockRead, still reaches the disconnection below.
void ExecutePlan(const TRunPlan& plan, const TPlcEndpoint& endpoint, TS7Client& client, TTraceSink& trace,
                 TStepObserver& observer) {
  observer.Entering("connection", true);
  const std::optional<TPlcFailure> failure = ConnectPlc(client, endpoint, trace);
  observer.Connected(failure, client);
  if (failure) return;
  observer.Entering("clock read", true);
  bool goOn = true;
  // Endpoints that connect by TSAPs skip the clock but keep `goOn` true, so their item reads still
  // follow.
  if (ConnectsByTsaps(endpoint.PlcType)) {
    observer.ClockLeftOut();
  } else {
    // When MayStart refuses the clock step, ClockRead is never called, and the item reads are left
    // out as well.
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

// Each channel indexes `reads` by its Read, which must lie within `reads`. Channels of failed
// reads are skipped silently, because ItemsRead has already reported those reads.
void AddChannels(std::span<const TPlanChannel> channels, std::span<const TItemRead> reads, bool rawWords,
                 TRunOutcome& outcome, TTraceSink& trace, const TPluginOptions* limits) {
  outcome.ReserveEntries(channels.size() + 1);  // a channel or an error each, and the summary after them
  for (const TPlanChannel& channel : channels) {
    const TItemRead& read = reads[channel.Read];
    if (read.Failure) continue;
    const bool item = !channel.Address.empty();
    // For example, a channel at Offset 2 whose decoder takes 4 bytes, on a 4-byte reply, needs 6
    // bytes. An item gets an error; an S5 timer channel is simply dropped.
    if (channel.Offset + DecoderBytes(channel.Decoder) > read.Bytes.size()) {
      // An item's reply that holds fewer bytes than its type has no value at all.
      if (item) outcome.AddError(ekFailure, channel.Address + ": the controller answered with " +
                                                Decimal(static_cast<std::int64_t>(read.Bytes.size())) + " of its " +
                                                Decimal(static_cast<std::int64_t>(DecoderBytes(channel.Decoder))) + " bytes");
      continue;
    }
    const TDecoded decoded = DecodeChannel(channel, read.Bytes);
    const bool word = channel.Decoder == dcTimerWord;
    // Only timer words are traced raw, and only when the channel's format is not tfInt.
    if (rawWords && word && channel.Format != tfInt) trace.Line("->" + HexWord(decoded.Word));
    // An invalid word is reported under the item's address, or as "T" and the timer number for an
    // S5 timer.
    if (!decoded.Value) {
      outcome.AddError(ekInvalidValue, (item ? channel.Address : "T" + Decimal(channel.Timer)) + ": invalid timer word " +
                                           HexWord(decoded.Word));
      continue;
    }
    // An item's channel also carries its address, its type and an IEC_TIMER's other members.
    TChannel shown{channel.Timer, channel.Name, *decoded.Value, channel.Unit, channel.Format, decoded.Word, {}, {}, {}};
    if (item) {
      shown.Address = channel.Address;
      shown.Type = channel.Type;
      if (channel.Decoder == dcIecTimer) shown.Iec = TIecTimerState{decoded.Pt.value_or(0), decoded.In, decoded.Q};
    }
    // Limits are set only when the run carries plugin options.
    if (limits != nullptr) PutLimits(*limits, shown);
    outcome.AddChannel(std::move(shown));
  }
}

void TResultBuilder::Entering(const char* stage, bool network) {
  // Without a deadline, stages are not tracked at all.
  if (deadline_ != nullptr) deadline_->Enter(stage, network ? TRunDeadline::skController : TRunDeadline::skLocal);
}

void TResultBuilder::Connected(const std::optional<TPlcFailure>& failure, TS7Client&) {
  if (failure) outcome_.AddError(ekFailure, failure->Operation + ": " + failure->Error);
}

// A missing clock sets fatal_ and returns false, so ExecutePlan skips the item reads.
bool TResultBuilder::ClockRead(const std::optional<TPlcClock>& clock) {
  if (!clock) {
    const std::string message = "Error 1008: SPS Date/Time failed...";
    trace_.Line("SPS " + message);
    outcome_.EndWithFatalError(message);
    fatal_ = true;
    return false;
  }
  // The clock is stored only when its Code is 0 and its value is not 0; otherwise the run goes on
  // without one.
  if (clock->Code == 0 && clock->Clock != 0) outcome_.SetClock(clock->Clock);
  return true;
}

// Errors for failed reads come first, then channels, then the summary, which is added only when no
// error was reported.
void TResultBuilder::ItemsRead(std::span<const TItemRead> reads) {
  for (std::size_t i = 0; i < reads.size(); ++i) {
    if (!reads[i].Failure) continue;
    std::string text = reads[i].Failure->Operation + ": ";
    const std::string_view address = ItemAddress(plan_, i);
    if (!address.empty()) text.append(address).append(": ");
    text += reads[i].Failure->Error;
    const TReadItem& item = plan_.Reads[i];
    // The last byte asked for is Start + Count - 1; for example, Start 4 and Count 4 give byte 7.
    // The refusal's advice is appended only for items, that is, reads with an address.
    if (std::string why = ItemRefusal(reads[i].Failure->Code, item.DbNumber, std::int64_t{item.Start} + item.Count - 1);
        !address.empty() && !why.empty()) {
      text += ": " + why;
    }
    outcome_.AddError(ekFailure, text);
  }
  AddChannels(plan_.Channels, reads, plan_.Options.Timers.RawWords, outcome_, trace_, limits_);
  if (!outcome_.ErrorReported()) outcome_.AddSummary(SummaryText(plan_.ParameterLine, plan_.Profile.Description));
}

}  // namespace morvane
