/*
 * Writes time-stamped trace lines to a file under one recursive timed mutex. Open creates the
 * file; Line and FinalLine both reach it through Write, which does nothing while no file is open.
 * After Seal, Line returns at once while FinalLine still writes, and Close releases the file and
 * reports a failed close.
 */
#include "output/trace.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/numbers.h"

namespace morvane {

std::string FormatTraceLine(const platform::TTimeOfDay& time, std::string_view text) {
  std::string line;
  // Eleven extra bytes: "hh:mm:ss " is nine and CR LF is two.
  line.reserve(text.size() + 11);
  line += TwoDigits(time.Hour);
  line += ':';
  line += TwoDigits(time.Minute);
  line += ':';
  line += TwoDigits(time.Second);
  line += ' ';
  line += text;
  line += "\r\n";
  return line;
}

TTrace::~TTrace() {
  if (file_ != nullptr) std::fclose(file_);
}

bool TTrace::Open(const std::string& homeDirectory) {
  std::lock_guard hold(lock_);
  file_ = platform::CreateSharedReadFile(homeDirectory + platform::kPathSeparator + "Profiler.Trc");
  return file_ != nullptr;
}

bool TTrace::Line(std::string_view text) {
  // The seal is tested before taking the lock, so a sealed Line never waits on it.
  if (sealed_) return true;
  std::lock_guard hold(lock_);
  Write(text);
  return true;
}

void TTrace::FinalLine(std::string_view text) {
  std::lock_guard hold(lock_);
  Write(text);
}

void TTrace::Write(std::string_view text) {
  if (file_ == nullptr) return;
  std::string line = FormatTraceLine(platform::LocalTimeOfDay(), text);
  // Each line reaches the file at once, so a trace read during the run is up to date.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    throw TRunFailure(std::string("cannot write the trace file: ") + std::strerror(errno));
  }
}

void TTrace::Close() {
  std::lock_guard hold(lock_);
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  // file_ is cleared before fclose, so after a failed close the destructor does not close the file
  // again.
  file_ = nullptr;
  if (std::fclose(file) != 0) {
    throw TRunFailure(std::string("cannot write the trace file: ") + std::strerror(errno));
  }
}

}  // namespace morvane
