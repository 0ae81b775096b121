/*
 * Supplies the text primitives the sensor shares: trimming and bounded slicing of string views, a
 * strict 32-bit integer reader whose failure ReadNumber turns into a TRunFailure, locale-free
 * decimal output and a buffered line reader. TLineReader reads its file one buffer at a time
 * through Fill, and Next assembles each line across buffer boundaries. Once Fill meets end of
 * file, or Next meets a Ctrl-Z, the ended_ flag makes every later call return false without
 * reading.
 */
#include "sensor/text.h"

#include <cerrno>
#include <cstring>

namespace morvane {

std::string Trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return std::string(text.substr(first, last - first));
}

std::string_view Sub(std::string_view text, std::size_t from, std::size_t count) {
  // Guards substr, which throws std::out_of_range when from is past the size; from equal to the
  // size also yields an empty view.
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

std::string_view CutBefore(std::string_view text, std::string_view separator) {
  return text.substr(0, text.find(separator));
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool TryReadNumber(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string_view rest = text.substr(i);
  bool hex = false;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    rest.remove_prefix(2);
    hex = true;
  } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
    rest.remove_prefix(1);
    hex = true;
  }
  if (rest.empty()) return false;

  std::uint64_t magnitude = 0;
  for (char c : rest) {
    int digit = hex ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so magnitude stays below 2^36 and never overflows 64 bits;
    // "4294967296" fails at its last digit.
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hexadecimal numbers fill the 32 bits, so "$FFFFFFFF" is -1.
    auto bits = static_cast<std::uint32_t>(magnitude);
    // Two's-complement negation inside 32 bits: "-$1" becomes 0xFFFFFFFF, which is -1, and
    // "-$FFFFFFFF" becomes 1.
    if (negative) bits = ~bits + 1u;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  // Decimal text must fit the signed range: "-2147483648" converts, "2147483648" fails.
  if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                             : static_cast<std::int64_t>(magnitude));
  return true;
}

std::int32_t ReadNumber(std::string_view text, std::string_view what) {
  std::int32_t value = 0;
  if (!TryReadNumber(text, value)) {
    throw TRunFailure("\"" + std::string(text) + "\" is not a valid integer (" + std::string(what) + ")");
  }
  return value;
}

std::string Decimal(std::int64_t value) {
  char digits[24];
  char* first = digits + sizeof digits;
  // Negating in unsigned arithmetic keeps the most negative int64 value from overflowing; its 19
  // digits and sign fit the 24-character buffer, which is filled from the back.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--first = '-';
  return std::string(first, digits + sizeof digits);
}

std::string TwoDigits(int value) {
  // Only the last two digits of a non-negative value appear: 7 gives "07", 123 gives "23".
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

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
    // A read of zero bytes is either an error, which ends the run, or end of file, which latches
    // ended_.
    if (std::ferror(file_)) throw TRunFailure("cannot read \"" + path_ + "\": " + std::strerror(errno));
    ended_ = true;
    return false;
  }
  return true;
}

bool TLineReader::Next(std::string& line) {
  line.clear();
  if (pos_ == end_ && !Fill()) return false;
  // Byte 26 is Ctrl-Z; it is looked at only where a line begins, so one inside a line stays part
  // of the text.
  if (buffer_[pos_] == 26) {
    ended_ = true;
    pos_ = end_;
    return false;
  }
  while (true) {
    // A line that crosses the buffer's end keeps appending after the refill; at end of file the
    // part gathered so far is returned as the last line.
    if (pos_ == end_ && !Fill()) return true;  // last line without line end
    const char* start = buffer_ + pos_;
    const void* lf = std::memchr(start, '\n', end_ - pos_);
    std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_) : end_;
    // The line's text between carriage returns, a run at a time.
    for (std::size_t i = pos_; i < stop;) {
      // Every CR is dropped wherever it sits, so "a\r\n" and "a\rb\n" give "a" and "ab".
      const void* cr = std::memchr(buffer_ + i, '\r', stop - i);
      std::size_t runEnd = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buffer_) : stop;
      line.append(buffer_ + i, runEnd - i);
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
