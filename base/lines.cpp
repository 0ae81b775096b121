#include "base/lines.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"

namespace morvane {

TLineReader::TLineReader(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    throw TRunFailure("cannot open \"" + path + "\": " + std::strerror(errno));
  }
}

TLineReader::~TLineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool TLineReader::Fill() {
  if (ended_) return false;
  end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
  pos_ = 0;
  if (end_ == 0) {
    if (std::ferror(file_)) throw TRunFailure("cannot read \"" + path_ + "\": " + std::strerror(errno));
    ended_ = true;
    return false;
  }
  return true;
}

bool TLineReader::Next(std::string& line) {
  line.clear();
  droppedCarriageReturns_ = 0;
  if (pos_ == end_ && !Fill()) return false;
  if (atStart_) {
    // The first fill holds the file's first bytes, as many as the buffer takes.
    atStart_ = false;
    if (end_ - pos_ >= 3 && std::memcmp(buffer_ + pos_, "\xEF\xBB\xBF", 3) == 0) {
      pos_ += 3;
      skippedByteOrderMark_ = true;
      if (pos_ == end_ && !Fill()) return false;
    }
  }
  if (buffer_[pos_] == 26) {
    ended_ = true;
    stoppedAtCtrlZ_ = pos_ + 1 < end_ || std::fgetc(file_) != EOF;
    pos_ = end_;
    return false;
  }
  bool crAtFillEnd = false;  // the last fill ended with a CR, which a LF may follow
  while (true) {
    if (pos_ == end_ && !Fill()) {
      droppedCarriageReturns_ += crAtFillEnd ? 1 : 0;
      return true;  // last line without line end
    }
    const char* start = buffer_ + pos_;
    const void* lf = std::memchr(start, '\n', end_ - pos_);
    std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_) : end_;
    if (crAtFillEnd && stop != pos_) ++droppedCarriageReturns_;
    crAtFillEnd = false;
    // The line's text between carriage returns, a run at a time. A CR right before the LF ends
    // the line with it; any other is dropped and counted.
    for (std::size_t i = pos_; i < stop;) {
      const void* cr = std::memchr(buffer_ + i, '\r', stop - i);
      std::size_t runEnd = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buffer_) : stop;
      line.append(buffer_ + i, runEnd - i);
      if (cr != nullptr && runEnd + 1 != stop) ++droppedCarriageReturns_;
      if (cr != nullptr && runEnd + 1 == stop) crAtFillEnd = lf == nullptr;
      i = cr ? runEnd + 1 : stop;
    }
    pos_ = stop;
    if (lf != nullptr) {
      ++pos_;
      return true;
    }
  }
}

}  // namespace morvane
