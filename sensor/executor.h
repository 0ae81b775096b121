// The one sequence of a run with the controller: connect, read the clock, read the plan's items,
// disconnect. Each step's typed result goes to an observer: the run's result builder (which also
// names the stages to the run deadline) or the connection probe's narrator.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/trace_sink.h"
#include "plc/connection.h"
#include "plc/read.h"
#include "plc/s7client.h"
#include "sensor/plan.h"
#include "sensor/plugin_options.h"

namespace morvane {

class TRunOutcome;
class TRunDeadline;

// The steps that may be left out or stopped at.
enum TStep { stClock, stRead };

// What the sequence tells as it goes. Every call has a default that goes on.
class TStepObserver {
 public:
  virtual ~TStepObserver() = default;
  // The sequence enters a stage ("connection", "clock read", "timer read", "disconnection");
  // `network` tells whether the stage reaches or reads the controller.
  virtual void Entering(const char* /*stage*/, bool /*network*/) {}
  // The connection was made (nothing) or failed; after a failure the sequence ends.
  virtual void Connected(const std::optional<TPlcFailure>& /*failure*/, TS7Client& /*client*/) {}
  // Whether a step may start; false leaves it and the later ones out.
  virtual bool MayStart(TStep /*step*/, TS7Client& /*client*/) { return true; }
  // The controller's clock is not read (a LOGO!'s).
  virtual void ClockLeftOut() {}
  // The clock as read (nothing when the library raised); false stops the sequence.
  virtual bool ClockRead(const std::optional<TPlcClock>& /*clock*/) { return true; }
  // The plan's reads, one result each.
  virtual void ItemsRead(std::span<const TItemRead> /*reads*/) {}
};

// Walks the plan with the controller at `endpoint`: connects, reads the clock (not a LOGO!'s),
// reads the plan's items, and disconnects when it connected.
void ExecutePlan(const TRunPlan& plan, const TPlcEndpoint& endpoint, TS7Client& client, TTraceSink& trace,
                 TStepObserver& observer);

// Adds one channel per plan channel whose read succeeded to the run's result, each with the
// limits that `limits` (a plugin run's options, if any) gives it; a channel whose bytes hold no
// value in its format is an error of the result instead. Traces each timer word as "->" and its
// digits when `rawWords` asks.
void AddChannels(std::span<const TPlanChannel> channels, std::span<const TItemRead> reads, bool rawWords,
                 TRunOutcome& outcome, TTraceSink& trace, const TPluginOptions* limits = nullptr);

// The run's observer: it builds the result in `outcome`, its channels with the limits of a plugin
// run's options (`limits`, null for other runs), and names each stage to `deadline`.
class TResultBuilder : public TStepObserver {
 public:
  TResultBuilder(const TRunPlan& plan, TRunOutcome& outcome, TTraceSink& trace, TRunDeadline* deadline,
                 const TPluginOptions* limits = nullptr)
      : plan_(plan), outcome_(outcome), trace_(trace), deadline_(deadline), limits_(limits) {}
  void Entering(const char* stage, bool network) override;
  void Connected(const std::optional<TPlcFailure>& failure, TS7Client& client) override;
  bool ClockRead(const std::optional<TPlcClock>& clock) override;
  void ItemsRead(std::span<const TItemRead> reads) override;
  // Whether the clock call raised, which ends the run without its footer.
  bool Fatal() const { return fatal_; }

 private:
  const TRunPlan& plan_;
  TRunOutcome& outcome_;
  TTraceSink& trace_;
  TRunDeadline* deadline_;
  const TPluginOptions* limits_;
  bool fatal_ = false;
};

}  // namespace morvane
