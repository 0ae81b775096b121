// Text helpers shared by the whole sensor: trimming, the number reader, the line reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane {

// A failure the run does not handle itself: it ends the run with exit code 1 and this message on
// standard error. Expected failures never travel this way.
class TRunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Removes leading and trailing characters whose code is 32 or less.
std::string Trim(std::string_view text);

// At most `count` characters of `text` from position `from` (counted from 0); empty past the end.
std::string_view Sub(std::string_view text, std::size_t from, std::size_t count = std::string_view::npos);

// The text before the first occurrence of `separator`, or all of it.
std::string_view CutBefore(std::string_view text, std::string_view separator);

// Reads a whole decimal number: leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X". Anything else fails.
bool TryReadNumber(std::string_view text, std::int32_t& value);

// As TryReadNumber, but a text that does not convert is a run failure naming `what`.
std::int32_t ReadNumber(std::string_view text, std::string_view what);

// Plain signed decimal, independent of the locale.
std::string Decimal(std::int64_t value);

// Two decimal digits with a leading zero.
std::string TwoDigits(int value);

// Reads a text file line by line: LF or CR LF ends a line, a lone CR is dropped, a Ctrl-Z at the
// start of a line ends the file, a last line without line end counts. Lines have no length limit.
class TLineReader {
 public:
  // Opens the file; a file that cannot be opened is a run failure.
  explicit TLineReader(const std::string& path);
  ~TLineReader();
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

  // Stores the next line in `line`; false at the end of the file.
  bool Next(std::string& line);

 private:
  bool Fill();

  std::FILE* file_ = nullptr;
  std::string path_;
  char buffer_[65536];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace morvane
