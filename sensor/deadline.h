// The run deadline: every run ends within a fixed bound, whatever the controller or a library
// call does. A watchdog thread adds the deadline's error to the run's result and writes it,
// traces why, and ends the process once the bound passes, with the exit code of the written
// result (0; in the plugin flavour CRITICAL, or the state -t names, while the controller was
// being reached or read, and UNKNOWN in every other stage).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace morvane {

class TRunOutcome;
class TTrace;

// The bound of a run. It leaves room for the slowest run that still ends by itself (a silent
// controller: two connection attempts of 3 s each, the 2 s before the retry, the 1 s closing
// pause) and stays well below the 60 s a monitor usually grants a sensor.
inline constexpr std::chrono::milliseconds kRunDeadline{20000};

// "Error 1009: " and the text naming the stage that did not finish within `bound`.
std::string DeadlineMessage(std::string_view stage, std::chrono::milliseconds bound);

// The points of the watchdog that a test may hook to force an ordering: it begins to wait for
// the bound (its lock held, so a SetBound after the hook meets it waiting), and, once the bound
// passed, it has sealed the trace but not yet written its own line.
enum TDeadlinePoint { dpWaiting, dpTraceSealed };
using TDeadlineHook = std::function<void(TDeadlinePoint)>;

class TRunDeadline {
 public:
  // Starts the watchdog; the bound counts from here. `hook`, for tests, is called by the
  // watchdog at each of its points.
  TRunDeadline(TRunOutcome& outcome, TTrace& trace, std::chrono::milliseconds bound = kRunDeadline,
               TDeadlineHook hook = {});
  // Starts a watchdog that, once the bound passes, hands the deadline's message to `expire` and
  // ends the process with the exit code it returns (the connection probe's).
  TRunDeadline(std::function<int(const std::string& message)> expire, std::chrono::milliseconds bound = kRunDeadline);
  // Stops the watchdog of a run that ended in time.
  ~TRunDeadline();
  TRunDeadline(const TRunDeadline&) = delete;
  TRunDeadline& operator=(const TRunDeadline&) = delete;

  // Whether the run reaches or reads the controller in a stage: the deadline passing there is a
  // network timeout (ekTimeout); anywhere else it is the run's own (ekDeadline).
  enum TStageKind { skLocal, skController };

  // Names the stage the run enters ("connection", "timer read", ...): a literal, as it is kept.
  void Enter(const char* stage, TStageKind kind = skLocal);

  // Moves the bound, still counted from the start (a plugin's -t).
  void SetBound(std::chrono::milliseconds bound);
  // Stops the watchdog without waiting for its thread, for a process that ends at once after
  // (std::_Exit); false when the bound already passed and the watchdog is ending the process.
  bool Disarm();

 private:
  void Watch();
  [[noreturn]] void Expire();

  TRunOutcome* outcome_ = nullptr;
  TTrace* trace_ = nullptr;
  std::function<int(const std::string& message)> expire_;
  TDeadlineHook hook_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds bound_;  // guarded by mutex_
  const char* stage_ = "start-up";   // guarded by mutex_
  TStageKind stageKind_ = skLocal;   // guarded by mutex_
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  bool expiring_ = false;  // guarded by mutex_: the bound passed and Expire runs
  std::thread watcher_;  // last: it starts once everything above is set
};

}  // namespace morvane
