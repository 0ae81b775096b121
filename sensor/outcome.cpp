#include "sensor/outcome.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/text.h"
#include "output/state.h"

namespace morvane {

TRunOutcome::TRunOutcome(std::FILE* sink) : sink_(sink), flavour_(nullptr) { SetFlavour(DefaultFlavour()); }

// The exit codes that need no lock follow from the flavour's rule: that of a run that has not
// ended (UNKNOWN), and that of a run an uncaught failure ends.
void TRunOutcome::SetFlavour(const TFlavour& flavour) {
  std::lock_guard hold(lock_);
  flavour_ = &flavour;
  exitCode_ = ExitCodeOf(flavour.Exit, psUnknown, false);
  failureExitCode_ = ExitCodeOf(flavour.Exit, psUnknown, true);
}

// A text of the profile, the parameters or the system as the result holds it: UTF-8 for a flavour
// whose monitor reads UTF-8, converted here once, so that its formatter only escapes; the bytes
// as written for the line flavours.
void TRunOutcome::Show(std::string& text) const {
  if (flavour_->ShowsUtf8) MakeUtf8(text);
}

void TRunOutcome::ReachController() {
  std::lock_guard hold(lock_);
  result_.ReachedController = true;
}

void TRunOutcome::ReserveEntries(std::size_t count) {
  std::lock_guard hold(lock_);
  result_.Entries.reserve(result_.Entries.size() + count);
}

void TRunOutcome::AddChannel(TChannel&& channel) {
  std::lock_guard hold(lock_);
  Show(channel.Name);
  Show(channel.Unit);
  Show(channel.Address);
  result_.Entries.emplace_back(std::move(channel));
}

void TRunOutcome::AddError(TErrorKind kind, std::string text) {
  std::lock_guard hold(lock_);
  Show(text);
  result_.Entries.emplace_back(TResultError{kind, std::move(text)});
}

void TRunOutcome::AddSummary(std::string text) {
  std::lock_guard hold(lock_);
  Show(text);
  result_.Entries.emplace_back(TSummary{std::move(text)});
}

void TRunOutcome::SetClock(TDateTime clock) {
  std::lock_guard hold(lock_);
  result_.Clock = clock;
}

void TRunOutcome::SetTimeoutState(TPluginState state) {
  std::lock_guard hold(lock_);
  timeoutState_ = state;
}

bool TRunOutcome::ErrorReported() const {
  std::lock_guard hold(lock_);
  return result_.HasErrors();
}

void TRunOutcome::End(TRunEnd end, TErrorKind kind, std::string message) {
  std::lock_guard hold(lock_);
  Show(message);
  result_.Entries.emplace_back(TResultError{kind, std::move(message)});
  result_.End = end;
}

void TRunOutcome::EndWithStartupError(std::string message) { End(reEnded, ekStartup, std::move(message)); }

void TRunOutcome::EndWithTraceFailure(std::string message) { End(reEnded, ekTraceFile, std::move(message)); }

void TRunOutcome::EndWithFatalError(std::string message) { End(reFatal, ekFailure, std::move(message)); }

void TRunOutcome::EndNormally() {
  std::lock_guard hold(lock_);
  result_.End = reEnded;
}

int TRunOutcome::Write() {
  std::lock_guard hold(lock_);
  if (written_) return exitCode_;
  written_ = true;
  JudgeResult(result_, timeoutState_);
  std::string text = flavour_->Format(result_);
  exitCode_ = ExitCodeOf(flavour_->Exit, result_.State, result_.HasError(ekInternal));
  if (sink_ == nullptr) {
    text_ = std::move(text);
    return exitCode_;
  }
  bool done = text.empty() || std::fwrite(text.data(), 1, text.size(), sink_) == text.size();
  if (!done || std::fflush(sink_) != 0) {
    throw TRunFailure(std::string("cannot write the sensor output: ") + std::strerror(errno));
  }
  return exitCode_;
}

bool TRunOutcome::PausesAtEnd() const {
  std::lock_guard hold(lock_);
  return flavour_->Pauses;
}

int TRunOutcome::FinishAtDeadline(std::string message, TErrorKind kind) {
  std::lock_guard hold(lock_);
  if (result_.End == reOpen) End(reEnded, kind, std::move(message));
  return Write();
}

int TRunOutcome::FinishAfterFailure(std::string message) {
  std::lock_guard hold(lock_);
  if (written_) return failureExitCode_;
  // A result that ended is written as it ended; the failure shows in the exit code alone.
  if (result_.End != reOpen) {
    Write();
    return failureExitCode_;
  }
  Show(message);
  result_.Entries.emplace_back(TResultError{ekInternal, std::move(message)});
  return Write();
}

}  // namespace morvane
