// The sensor output: the one document a run writes on standard output for its monitor, in the
// flavour of the installation. Every line ends with CR LF, except in the plugin flavour (ofNagios),
// whose result follows the Nagios plugin interface with LF line ends.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

enum TOutputFlavour { ofPrtgXml, ofStatistic, ofConText, ofNagios };

// What an error inside the document means for the run: the controller could not be read, or one
// timer word holds no value. Only the plugin flavour tells them apart (CRITICAL or WARNING).
enum TErrorKind { ekFailure, ekInvalidValue };

// The plugin states, which are also the exit codes of a run in the plugin flavour.
enum TPluginState { psOk = 0, psWarning = 1, psCritical = 2, psUnknown = 3 };

// Key form of a channel name for the line flavours.
std::string SanitizeChannelKey(std::string_view name);

class TSensorOutput {
 public:
  // Writes to `sink` on Flush; with no sink the text stays in Text() (for tests).
  explicit TSensorOutput(std::FILE* sink = nullptr) : sink_(sink) {}

  void SetFlavour(TOutputFlavour flavour);
  bool ErrorReported() const;
  int ChannelCount() const { return channelCount_; }

  void ReportStartupError(std::string_view message);
  void WriteHeader();
  // `format` is the value's format word (mSec, Sec, ...); only the plugin flavour writes it, as the
  // unit of measure of the performance data.
  void WriteChannel(std::string_view name, std::string_view value, std::string_view unit,
                    std::string_view format = {});
  void ReportError(std::string_view message, TErrorKind kind = ekFailure);
  void ReportFatalError(std::string_view message);
  void WriteSummaryText(std::string_view text);
  void WriteFooter();
  // One line as it stands, in every flavour: the whole output of the run.
  void WriteLine(std::string_view line);
  // Completes the document when the run deadline passes: a start-up error document when none was
  // begun, the error and the closing of an open one, nothing for a complete one.
  void FinishAtDeadline(std::string_view message);
  // Completes the output of a run that an uncaught failure ends: the plugin flavour writes its
  // status line, UNKNOWN with `message`, unless its result is complete; the others keep what they
  // wrote.
  void FinishAfterFailure(std::string_view message);

  // The exit code that goes with the output: 0 in the document flavours, whose monitors read errors
  // from the document; the plugin state in the plugin flavour, UNKNOWN until its result is complete.
  int ExitCode() const;
  // The exit code of a run that an uncaught failure ends: 1, or UNKNOWN in the plugin flavour,
  // whose monitors read 1 as WARNING.
  int FailureExitCode() const;
  // Whether the run ends with the closing pause. Plugin monitors run many checks in parallel
  // slots, and a pause would only hold one.
  bool PausesAtEnd() const;

  // Hands what was written to the sink; a failed write is a run failure.
  void Flush();
  const std::string& Text() const { return text_; }

  // Serialises the run's writes with those of the run deadline. Every write takes it; the
  // deadline holds it to the end of the process, so nothing of the run follows its closing.
  std::recursive_timed_mutex& Lock() { return lock_; }

 private:
  void Line(std::string_view line = {});
  void Line(std::string_view open, std::string_view text, std::string_view close);
  void WritePluginResult();
  void AddPluginError(std::string_view message, TPluginState state);
  void EndPluginResult(std::string_view message, TPluginState state);

  // A channel as the plugin flavour keeps it until its result is written at the end.
  struct TPluginChannel {
    std::string Name;
    std::string Value;
    std::string Unit;
    std::string_view UnitOfMeasure;
  };

  std::FILE* sink_;
  std::string text_;
  mutable std::recursive_timed_mutex lock_;
  // Read without the lock by the exit codes, which the run deadline needs when a stuck write of
  // the run holds the lock.
  std::atomic<TOutputFlavour> flavour_ = ofPrtgXml;
  std::atomic<int> pluginState_ = psUnknown;  // the state of the written plugin result
  bool begun_ = false;
  bool complete_ = false;
  bool errorFlag_ = false;
  int channelCount_ = 0;
  // The plugin flavour's result, written whole once the run ends.
  std::vector<TPluginChannel> pluginChannels_;
  std::vector<std::string> pluginErrors_;
  std::string pluginSummary_;
  TPluginState pluginWorst_ = psOk;  // the worst state the errors so far give
};

}  // namespace morvane
