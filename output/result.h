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

// What an error means for the run. The plugin flavour's state follows from it.
enum TErrorKind {
  ekStartup,       // the run ended before it reached the controller (a numbered start-up error)
  ekFailure,       // the controller could not be read
  ekInvalidValue,  // one timer word holds no value
  ekDeadline,      // the run deadline passed while the run was not reaching or reading the controller
  ekTimeout,       // the run deadline passed while the controller was being reached or read
  ekInternal,      // a failure the run does not handle itself ended it
};

// One timer as a channel.
struct TChannel {
  std::int64_t Timer = 0;
  std::string Name;  // "T<number>: " and the description's name
  std::int32_t Value = 0;
  std::string Unit;  // may be empty
  TTimerFormat Format = kDefaultFormat;
  std::uint16_t Word = 0;  // the timer word as read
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

// How the result ends.
enum TResultEnd {
  reOpen,      // the run has not ended
  reStartup,   // before the header, with one error: a document of that error alone
  reBareLine,  // before the header, with one error written as a bare line (the trace file failed)
  reFatal,     // with its last error, which closes the document without the footer
  reFooter,    // with the footer: the normal end
};

struct TRunResult {
  bool Begun = false;  // the run reached the controller and opened the document
  TResultEnd End = reOpen;
  std::optional<TDateTime> Clock;  // the controller's clock, when it was read
  std::vector<TResultEntry> Entries;
  // The limits a plugin run was given for its channels' values.
  TThresholds Warning;
  TThresholds Critical;
  // The plugin state of an ekTimeout error: CRITICAL, unless a plugin's -t SECONDS:STATE chose another.
  TPluginState TimeoutState = psCritical;

  bool HasErrors() const;
  bool HasError(TErrorKind kind) const;
};

}  // namespace morvane
