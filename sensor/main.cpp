// morvane: reads the timers of an S7 controller once and prints them for a network monitor.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "output/trace.h"
#include "sensor/check.h"
#include "sensor/deadline.h"
#include "sensor/options.h"
#include "sensor/outcome.h"
#include "sensor/probe.h"
#include "sensor/run.h"
#include "sensor/usage.h"

namespace {

// Whether the program is built with AddressSanitizer, whose leak check runs at a normal end.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakCheck = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakCheck = true;
#else
constexpr bool kLeakCheck = false;
#endif
#else
constexpr bool kLeakCheck = false;
#endif

// Writes a whole text to standard output; false, said on standard error, when it cannot.
bool WriteStandardOutput(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
  std::fprintf(stderr, "morvane: cannot write to standard output\n");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  morvane::platform::PrepareStandardOutput();
  const morvane::TRunMode mode = morvane::RunModeOf(argc > 0 ? argv[0] : "");
  if (argc == 2) {
    if (std::optional<morvane::TInformation> information = morvane::InformationRequested({argv[1]}, mode)) {
      // As check_morvane every answer is UNKNOWN (3), one that cannot be written too.
      const bool written = WriteStandardOutput(information->Text);
      return written || mode == morvane::rmPlugin ? information->ExitCode : 1;
    }
  }
  std::vector<std::string> parameters(argv + 1, argv + argc);
  if (!parameters.empty() && parameters[0] == "--check") {
    // With --connect, the offline report is written before the probe starts, so that it shows
    // even while the probe waits for the controller.
    const bool connect = parameters.size() > 1 && parameters[1] == "--connect";
    const std::vector<std::string> arguments(parameters.begin() + (connect ? 2 : 1), parameters.end());
    std::string report;
    std::string error;
    int code = morvane::CheckProfile(arguments, report, error, morvane::ControllerAddress, mode);
    if (code == morvane::kCheckUnreadable) {
      std::fprintf(stderr, "morvane: %s\n", error.c_str());
      return code;
    }
    if (!WriteStandardOutput(report)) return morvane::kCheckUnreadable;
    if (!connect) return code;
    // The probe ends within the run deadline (a plugin's -t, where the run takes it): at the
    // deadline its report so far is written with the stage it did not finish.
    const morvane::TCheckedParameters checked = morvane::CheckedParameters(arguments, mode);
    morvane::TProbeText probe;
    morvane::TRunDeadline deadline(
        [&probe](const std::string& message) {
          std::unique_lock hold(probe.Lock, std::defer_lock);
          if (!hold.try_lock_for(std::chrono::seconds(1))) return morvane::kCheckFindings;
          probe.Text += morvane::ProbeDeadlineLines(message);
          return WriteStandardOutput(probe.Text) ? morvane::kCheckFindings : morvane::kCheckUnreadable;
        },
        checked.Plugin && checked.Plugin->Timeout ? std::chrono::milliseconds(*checked.Plugin->Timeout)
                                                   : morvane::kRunDeadline);
    const int probed =
        morvane::ProbeController(arguments[0], morvane::JoinParameters(checked.Parameters), probe, &deadline,
                                 checked.Plugin.has_value());
    std::lock_guard hold(probe.Lock);
    if (!WriteStandardOutput(probe.Text)) return morvane::kCheckUnreadable;
    return std::max(code, probed);
  }

  morvane::TRunOutcome outcome(stdout);
  morvane::TTrace trace;
  morvane::TRunDeadline deadline(outcome, trace);
  int code = 0;
  try {
    code = morvane::RunSensor(parameters, outcome, trace, &deadline, mode);
  } catch (const std::exception& failure) {
    code = outcome.FailureExitCode();
    try {
      code = outcome.FinishAfterFailure(failure.what());
    } catch (const std::exception&) {
    }
    std::fprintf(stderr, "morvane: %s\n", failure.what());
  }
  // A run whose result is written and whose trace is closed ends here, without waiting for the
  // watchdog's thread to end: its end would only run the C library's teardown of a thread,
  // whose code is pages the process would load for nothing. A sanitizer build ends normally, so
  // that its leak check runs.
  if (!kLeakCheck && !trace.On() && deadline.Disarm()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
