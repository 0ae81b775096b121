// The result of one run as data: what the run found, in the order it found it, and how it ended.
// The run builds it; each flavour's formatter turns it into the bytes its monitor reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/datetime.h"
#include "base/timer_format.h"
#include "output/range.h"

namespace morvane {

// The plugin states, which are also the plugin's exit codes.
enum TPluginState { psOk = 0, psWarning = 1, psCritical = 2, psUnknown = 3 };

// The names of the states in the status line, by state.
inline constexpr const char* kPluginStateNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// What an error means for the run. The run's state follows from it.
enum TErrorKind {
  ekStartup,       // the run ended before it reached the controller (a numbered start-up error)
  ekTraceFile,     // the trace file the parameters asked for could not be created: the run ended there
  ekFailure,       // the controller could not be read
  ekInvalidValue,  // one timer word holds no value
  ekDeadline,      // the run deadline passed while the run was not reaching or reading the controller
  ekTimeout,       // the run deadline passed while the controller was being reached or read
  ekInternal,      // a failure the run does not handle itself ended it
};

// What an IEC timer holds beside its elapsed time: its preset time (in the channel's format) and
// its input and output bits.
struct TIecTimerState {
  std::int64_t Pt = 0;
  bool In = false;
  bool Q = false;
};

// One timer, or one value in a data block (an item), as a channel.
struct TChannel {
  std::int64_t Timer = 0;  // an S5 timer's number
  std::string Name;  // "T<number>: " or the item's address and ": ", and the description's name
  std::int64_t Value = 0;
  std::string Unit;  // may be empty
  TTimerFormat Format = kDefaultFormat;
  std::uint16_t Word = 0;  // the timer word as read
  std::string Address = {};  // an item's address as written; empty for an S5 timer
  std::string Type = {};     // an item's type: "S5TIME", "TIME", "LTIME", "IEC_TIMER"
  std::optional<TIecTimerState> Iec = {};  // an IEC_TIMER item's other members
  // The limits a plugin run was given for this channel's value (-w and -c); none when not given.
  std::optional<TRange> Warning = {};
  std::optional<TRange> Critical = {};
  // Where the value stands against its limits, as JudgeResult works it out.
  TPluginState Level = psOk;
};

struct TResultError {
  TErrorKind Kind = ekFailure;
  std::string Text;  // as the run wrote it, untrimmed
};

// The closing text of a run without errors.
struct TSummary {
  std::string Text;
};

using TResultEntry = std::variant<TChannel, TResultError, TSummary>;

// How the run ended.
enum TRunEnd {
  reOpen,   // it has not ended
  reEnded,  // by its own course: after its results, or before the controller with its start-up error
  reFatal,  // after it reached the controller, by its last error, which stopped it there
};

struct TRunResult {
  bool ReachedController = false;  // the run went on to connect to the controller
  TRunEnd End = reOpen;
  std::optional<TDateTime> Clock;  // the controller's clock, when it was read
  std::vector<TResultEntry> Entries;
  // The state of the whole run, as JudgeResult works it out when the run ends.
  TPluginState State = psUnknown;

  bool HasErrors() const;
  bool HasError(TErrorKind kind) const;
};

}  // namespace morvane
