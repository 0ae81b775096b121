// The trace file: a time-stamped record of one diagnosis run, "Profiler.Trc" in the home
// directory. Only runs whose parameter line holds "Profiler.Prf" write it.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "base/platform.h"
#include "base/trace_sink.h"

namespace morvane {

// One trace line: "hh:mm:ss text" with its CR LF.
std::string FormatTraceLine(const platform::TTimeOfDay& time, std::string_view text);

class TTrace : public TTraceSink {
 public:
  TTrace() = default;
  ~TTrace() override;
  TTrace(const TTrace&) = delete;
  TTrace& operator=(const TTrace&) = delete;

  // Creates (or empties) the trace file in the home directory; false when it cannot.
  bool Open(const std::string& homeDirectory);
  // Writes one line when the trace is open; always true.
  bool Line(std::string_view text) override;
  // Closes the file; a failed write is a run failure.
  void Close();
  bool On() const override { return file_ != nullptr; }

  // Serialises the run's lines with those of the run deadline, which holds it to the end of the
  // process once it has written its line.
  std::recursive_timed_mutex& Lock() { return lock_; }

  // Keeps every later line of the run out of the file, so that a run that traces without a pause
  // cannot keep the run deadline from the lock; only FinalLine still writes.
  void Seal() { sealed_ = true; }
  // Writes the last line of the trace, sealed or not; the caller holds the lock.
  void FinalLine(std::string_view text);

 private:
  void Write(std::string_view text);

  std::FILE* file_ = nullptr;
  std::recursive_timed_mutex lock_;
  std::atomic<bool> sealed_ = false;
};

}  // namespace morvane
