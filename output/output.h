// The sensor output: the one document a run writes on standard output for its monitor, in the
// flavour of the installation. Every line ends with CR LF.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace morvane {

enum TOutputFlavour { ofPrtgXml, ofStatistic, ofConText };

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
  void WriteChannel(std::string_view name, std::string_view value, std::string_view unit);
  void ReportError(std::string_view message);
  void ReportFatalError(std::string_view message);
  void WriteSummaryText(std::string_view text);
  void WriteFooter();
  // One line as it stands, in every flavour: the whole output of the run.
  void WriteLine(std::string_view line);
  // Completes the document when the run deadline passes: a start-up error document when none was
  // begun, the error and the closing of an open one, nothing for a complete one.
  void FinishAtDeadline(std::string_view message);

  // Hands what was written to the sink; a failed write is a run failure.
  void Flush();
  const std::string& Text() const { return text_; }

  // Serialises the run's writes with those of the run deadline. Every write takes it; the
  // deadline holds it to the end of the process, so nothing of the run follows its closing.
  std::recursive_timed_mutex& Lock() { return lock_; }

 private:
  void Line(std::string_view line = {});
  void Line(std::string_view open, std::string_view text, std::string_view close);

  std::FILE* sink_;
  std::string text_;
  mutable std::recursive_timed_mutex lock_;
  TOutputFlavour flavour_ = ofPrtgXml;
  bool begun_ = false;
  bool complete_ = false;
  bool errorFlag_ = false;
  int channelCount_ = 0;
};

}  // namespace morvane
