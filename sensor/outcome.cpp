#include "sensor/outcome.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/text.h"

namespace morvane {

TRunOutcome::TRunOutcome(std::FILE* sink) : sink_(sink), flavour_(nullptr) { SetFlavour(DefaultFlavour()); }

// The exit codes that need no lock come from the formatter itself: that of a run that has not
// ended, and that of a run an uncaught failure ends.
void TRunOutcome::SetFlavour(const TFlavour& flavour) {
  std::lock_guard hold(lock_);
  flavour_ = &flavour;
  exitCode_ = flavour.Format(TRunResult{}).ExitCode;
  TRunResult failed;
  failed.Entries.emplace_back(TResultError{ekInternal, {}});
  failureExitCode_ = flavour.Format(failed).ExitCode;
}

// A text of the profile, the parameters or the system as the result holds it: UTF-8 for a flavour
// whose monitor reads UTF-8, converted here once, so that its formatter only escapes; the bytes
// as written for the line flavours.
std::string TRunOutcome::Shown(std::string text) const {
  if (!flavour_->ShowsUtf8) return text;
  return ShownAsUtf8(std::move(text));
}

void TRunOutcome::Begin() {
  std::lock_guard hold(lock_);
  result_.Begun = true;
}

void TRunOutcome::ReserveEntries(std::size_t count) {
  std::lock_guard hold(lock_);
  result_.Entries.reserve(result_.Entries.size() + count);
}

void TRunOutcome::AddChannel(TChannel channel) {
  std::lock_guard hold(lock_);
  channel.Name = Shown(std::move(channel.Name));
  channel.Unit = Shown(std::move(channel.Unit));
  channel.Address = Shown(std::move(channel.Address));
  result_.Entries.emplace_back(std::move(channel));
}

void TRunOutcome::AddError(TErrorKind kind, std::string text) {
  std::lock_guard hold(lock_);
  result_.Entries.emplace_back(TResultError{kind, Shown(std::move(text))});
}

void TRunOutcome::AddSummary(std::string text) {
  std::lock_guard hold(lock_);
  result_.Entries.emplace_back(TSummary{Shown(std::move(text))});
}

void TRunOutcome::SetClock(TDateTime clock) {
  std::lock_guard hold(lock_);
  result_.Clock = clock;
}

void TRunOutcome::SetThresholds(TThresholds warning, TThresholds critical) {
  std::lock_guard hold(lock_);
  result_.Warning = std::move(warning);
  result_.Critical = std::move(critical);
}

void TRunOutcome::SetTimeoutState(TPluginState state) {
  std::lock_guard hold(lock_);
  result_.TimeoutState = state;
}

bool TRunOutcome::ErrorReported() const {
  std::lock_guard hold(lock_);
  return result_.HasErrors();
}

void TRunOutcome::End(TResultEnd end, TErrorKind kind, std::string message) {
  std::lock_guard hold(lock_);
  result_.Entries.emplace_back(TResultError{kind, Shown(std::move(message))});
  result_.End = end;
}

void TRunOutcome::EndWithStartupError(std::string message) { End(reStartup, ekStartup, std::move(message)); }

void TRunOutcome::EndWithBareLine(std::string line) { End(reBareLine, ekStartup, std::move(line)); }

void TRunOutcome::EndWithFatalError(std::string message) { End(reFatal, ekFailure, std::move(message)); }

void TRunOutcome::EndWithFooter() {
  std::lock_guard hold(lock_);
  result_.End = reFooter;
}

int TRunOutcome::Write() {
  std::lock_guard hold(lock_);
  if (written_) return exitCode_;
  written_ = true;
  TFormatted formatted = flavour_->Format(result_);
  exitCode_ = formatted.ExitCode;
  pauses_ = formatted.Pauses;
  if (sink_ == nullptr) {
    text_ = std::move(formatted.Text);
    return exitCode_;
  }
  const std::string& text = formatted.Text;
  bool done = text.empty() || std::fwrite(text.data(), 1, text.size(), sink_) == text.size();
  if (!done || std::fflush(sink_) != 0) {
    throw TRunFailure(std::string("cannot write the sensor output: ") + std::strerror(errno));
  }
  return exitCode_;
}

bool TRunOutcome::PausesAtEnd() const {
  std::lock_guard hold(lock_);
  return pauses_;
}

int TRunOutcome::FinishAtDeadline(std::string message, TErrorKind kind) {
  std::lock_guard hold(lock_);
  if (result_.End == reOpen) End(result_.Begun ? reFooter : reStartup, kind, std::move(message));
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
  result_.Entries.emplace_back(TResultError{ekInternal, Shown(std::move(message))});
  return Write();
}

}  // namespace morvane
