// Reading text files line by line, the way profiles and C:\Prtg_Path.Txt are read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace morvane {

// Reads a text file line by line: LF or CR LF ends a line, a lone CR is dropped, a Ctrl-Z at the
// start of a line ends the file, a last line without line end counts. Lines have no length limit.
// A UTF-8 byte-order mark at the very start of the file, which some editors write, is skipped.
class TLineReader {
 public:
  // Opens the file; a file that cannot be opened is a run failure.
  explicit TLineReader(const std::string& path);
  ~TLineReader();
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

  // Stores the next line in `line`; false at the end of the file.
  bool Next(std::string& line);

  // Whether the file began with a UTF-8 byte-order mark (known once the first line was asked for).
  bool SkippedByteOrderMark() const { return skippedByteOrderMark_; }

  // The lone carriage returns dropped from the line that Next stored last: line ends of a file
  // written with CR alone, which join its lines into one.
  std::size_t DroppedCarriageReturns() const { return droppedCarriageReturns_; }

  // Whether a Ctrl-Z at the start of a line ended the file before its last byte, leaving text
  // unread (known once Next returned false).
  bool StoppedAtCtrlZ() const { return stoppedAtCtrlZ_; }

 private:
  bool Fill();

  std::FILE* file_ = nullptr;
  std::string path_;
  char buffer_[4096];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool atStart_ = true;
  bool skippedByteOrderMark_ = false;
  std::size_t droppedCarriageReturns_ = 0;
  bool stoppedAtCtrlZ_ = false;
};

}  // namespace morvane
