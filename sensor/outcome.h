// The run's result as the run builds it, and its one writing to standard output at the end: the
// run adds channels and errors as it finds them, and the flavour's formatter turns the whole into
// bytes once. The run deadline and an uncaught failure add their error the same way.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "output/flavours.h"
#include "output/result.h"

namespace morvane {

class TRunOutcome {
 public:
  // Writes to `sink`; with no sink the text stays in Text() (for tests).
  explicit TRunOutcome(std::FILE* sink = nullptr);

  // The flavour the result is written in: the default until the home search has found one. Texts
  // take the form of the flavour in force when they are added (UTF-8, or their bytes as written),
  // so a run sets it before it adds any; what comes before (the deadline, an uncaught failure)
  // ends the run and is written in the default flavour.
  void SetFlavour(const TFlavour& flavour);

  // The run goes on to connect to the controller.
  void ReachController();
  // Makes room for `count` more channels or errors, so that adding them moves none.
  void ReserveEntries(std::size_t count);
  void AddChannel(TChannel&& channel);
  void AddError(TErrorKind kind, std::string text);
  void AddSummary(std::string text);
  void SetClock(TDateTime clock);
  // The plugin state of a run whose deadline passes while the controller is being reached or
  // read (a plugin's -t SECONDS:STATE); CRITICAL unless set.
  void SetTimeoutState(TPluginState state);
  bool ErrorReported() const;

  // The ways a run ends before it writes its result: before the controller with a start-up error
  // or with the error of a trace file it could not create, stopped by a fatal error, or normally.
  void EndWithStartupError(std::string message);
  void EndWithTraceFailure(std::string message);
  void EndWithFatalError(std::string message);
  void EndNormally();

  // Judges the result (JudgeResult), formats it and writes it, once; a failed write is a run
  // failure. Returns the exit code, by the flavour's rule.
  int Write();
  // Whether the written result asks for the closing pause.
  bool PausesAtEnd() const;

  // Ends the run at its deadline: a result not yet ended gets the deadline's error of `kind`
  // (ekTimeout while the controller was being reached or read, else ekDeadline; as its start-up
  // error when the run has not reached the controller yet), and a result not yet written is written. Returns
  // the exit code of the written result.
  int FinishAtDeadline(std::string message, TErrorKind kind = ekDeadline);
  // Ends a run that an uncaught failure stops: a result not yet ended gets the failure as its
  // internal error, and a result not yet written is written. Returns the run's exit code.
  int FinishAfterFailure(std::string message);

  // The exit code of the result as written, or of an unwritten one, without the lock: the run
  // deadline needs it when a stuck write of the run holds the lock.
  int ExitCode() const { return exitCode_; }
  // The exit code of a run that an uncaught failure ends, without the lock.
  int FailureExitCode() const { return failureExitCode_; }

  const TRunResult& Result() const { return result_; }
  const std::string& Text() const { return text_; }

  // Serialises the run's additions with those of the run deadline. Every call takes it; the
  // deadline holds it to the end of the process, so nothing of the run follows its result.
  std::recursive_timed_mutex& Lock() { return lock_; }

 private:
  void End(TRunEnd end, TErrorKind kind, std::string message);
  void Show(std::string& text) const;

  std::FILE* sink_;
  const TFlavour* flavour_;
  TRunResult result_;
  TPluginState timeoutState_ = psCritical;
  bool written_ = false;
  std::string text_;
  mutable std::recursive_timed_mutex lock_;
  std::atomic<int> exitCode_ = 0;
  std::atomic<int> failureExitCode_ = 1;
};

}  // namespace morvane
