#include "sensor/deadline.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "base/numbers.h"
#include "output/trace.h"
#include "sensor/outcome.h"

namespace morvane {

namespace {

// How long the watchdog waits for a write of the run to finish before it gives up writing.
constexpr std::chrono::milliseconds kLockWait{1000};

}  // namespace

std::string DeadlineMessage(std::string_view stage, std::chrono::milliseconds bound) {
  return "Error 1009: Run deadline of " + Decimal(std::chrono::ceil<std::chrono::seconds>(bound).count()) +
         " s passed during " + std::string(stage);
}

TRunDeadline::TRunDeadline(TRunOutcome& outcome, TTrace& trace, std::chrono::milliseconds bound, TDeadlineHook hook)
    : outcome_(&outcome),
      trace_(&trace),
      hook_(std::move(hook)),
      start_(std::chrono::steady_clock::now()),
      bound_(bound),
      watcher_(&TRunDeadline::Watch, this) {}

TRunDeadline::TRunDeadline(std::function<int(const std::string& message)> expire, std::chrono::milliseconds bound)
    : expire_(std::move(expire)),
      start_(std::chrono::steady_clock::now()),
      bound_(bound),
      watcher_(&TRunDeadline::Watch, this) {}

void TRunDeadline::Enter(const char* stage, TStageKind kind) {
  std::lock_guard hold(mutex_);
  stage_ = stage;
  stageKind_ = kind;
}

void TRunDeadline::SetBound(std::chrono::milliseconds bound) {
  {
    std::lock_guard hold(mutex_);
    bound_ = bound;
  }
  wake_.notify_all();
}

TRunDeadline::~TRunDeadline() {
  {
    std::lock_guard hold(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
  watcher_.join();
}

bool TRunDeadline::Disarm() {
  std::lock_guard hold(mutex_);
  if (expiring_) return false;
  stopped_ = true;
  return true;
}

void TRunDeadline::Watch() {
  std::unique_lock hold(mutex_);
  while (!stopped_) {
    const std::chrono::milliseconds bound = bound_;
    if (hook_) hook_(dpWaiting);
    if (wake_.wait_until(hold, start_ + bound, [this, bound] { return stopped_ || bound_ != bound; })) continue;
    expiring_ = true;
    hold.unlock();
    Expire();
  }
}

// Completes the result and the trace, each under its lock, which stays held: whatever the run
// does meanwhile cannot add to them between these lines and the end of the process. A write of
// the run that blocks its lock for long is left alone, and nothing more is written there. The
// quick exit runs no destructor of what the run's stuck thread still uses.
void TRunDeadline::Expire() {
  std::string message;
  TErrorKind kind = ekDeadline;
  {
    std::lock_guard hold(mutex_);
    message = DeadlineMessage(stage_, bound_);
    if (stageKind_ == skController) kind = ekTimeout;
  }
  if (expire_) {
    const int code = expire_(message);
    std::fflush(stdout);
    std::_Exit(code);
  }
  int code = 0;
  std::unique_lock outcome(outcome_->Lock(), std::defer_lock);
  std::unique_lock trace(trace_->Lock(), std::defer_lock);
  try {
    code = outcome.try_lock_for(kLockWait) ? outcome_->FinishAtDeadline(message, kind) : outcome_->ExitCode();
    trace_->Seal();
    if (hook_) hook_(dpTraceSealed);
    if (trace.try_lock_for(kLockWait)) trace_->FinalLine("ZEL " + message);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "morvane: %s\n", failure.what());
    code = outcome_->FailureExitCode();
  }
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace morvane
