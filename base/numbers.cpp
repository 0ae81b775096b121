/*
 * Converts between 32-bit integers and text without the C locale. TryReadNumber parses decimal or
 * hexadecimal text into an int32, and ReadNumber turns its failure into a TRunFailure. The writers
 * build their digits by table lookup: Decimal is AppendDecimal on a fresh string, and HexWord is
 * two HexByte calls, high byte first.
 */
#include "base/numbers.h"

#include "base/failure.h"
#include "base/text.h"

namespace morvane {

namespace {

// A digit of a number text: decimal, or hexadecimal in either case.
int DigitValue(char c, bool hex) {
  // Only '0' to '9' pass as decimal digits. For hex, lower-case a to f are shifted to upper case
  // before UpperHexDigit, so any other character gives -1.
  if (!hex) return c >= '0' && c <= '9' ? c - '0' : -1;
  return UpperHexDigit(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
}

}  // namespace

bool TryReadNumber(std::string_view text, std::int32_t& value) {
  // The usual number, up to nine decimal digits, needs none of the checks below.
  if (!text.empty() && text.size() <= 9) {
    std::int32_t plain = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') plain = plain * 10 + (text[digits++] - '0');
    // Nine digits at most is 999,999,999, below 2^31, so plain cannot overflow. A sign, blank,
    // prefix or any other character stops the loop early and falls to the full parse, which starts
    // again from the first character.
    if (digits == text.size()) {
      value = plain;
      return true;
    }
  }
  // Only spaces are skipped, and only before the sign; a blank after the sign or after the digits
  // fails in the digit loop.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string_view rest = text.substr(i);
  bool hex = false;
  // The two-character prefix is tried first, so "0x1F" is read as hex 1F rather than failing at
  // the x.
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    rest.remove_prefix(2);
    hex = true;
  } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
    rest.remove_prefix(1);
    hex = true;
  }
  // The empty text, and a sign or prefix with no digits after it, fail here.
  if (rest.empty()) return false;

  std::uint64_t magnitude = 0;
  for (char c : rest) {
    int digit = DigitValue(c, hex);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checking after every digit keeps magnitude within 32 bits plus one digit, so the 64-bit
    // multiply never overflows; "$100000000" fails at its ninth digit.
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hexadecimal numbers fill the 32 bits, so "$FFFFFFFF" is -1.
    auto bits = static_cast<std::uint32_t>(magnitude);
    // A minus on hex negates in two's complement: "-$1" gives 0xFFFFFFFF, which is -1.
    if (negative) bits = ~bits + 1u;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  // Decimal allows one more on the negative side: "-2147483648" reads, "2147483648" fails.
  // Negating through int64 keeps that value from overflowing.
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
  std::string text;
  AppendDecimal(text, value);
  return text;
}

// Two digits at a time, and a character at a time onto `out`: a value has few digits, and
// appending them one by one costs less than appending them as a piece.
void AppendDecimal(std::string& out, std::int64_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[20];
  char* const end = digits + sizeof digits;
  char* first = end;
  // Subtracting the unsigned cast from 0 gives the magnitude even for the smallest int64, whose
  // signed negation would overflow.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // Digits are written backwards from the end of the 20-byte buffer, which holds the 19 digits of
  // the largest magnitude. 1234 writes the pair for 34 at index 68, then the pair for 12.
  while (magnitude >= 100) {
    const std::size_t pair = 2 * static_cast<std::size_t>(magnitude % 100);
    magnitude /= 100;
    *--first = kPairs[pair + 1];
    *--first = kPairs[pair];
  }
  // A remainder of 10 to 99 takes its pair, 0 to 9 a single character, so zero is written as "0".
  if (magnitude >= 10) {
    *--first = kPairs[2 * magnitude + 1];
    *--first = kPairs[2 * magnitude];
  } else {
    *--first = static_cast<char>('0' + magnitude);
  }
  if (value < 0) out.push_back('-');
  for (; first != end; ++first) out.push_back(*first);
}

std::string TwoDigits(int value) {
  // Only the last two decimal digits are shown: 5 gives "05", 123 gives "23".
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// The high nibble comes first: 0x3A gives "3A".
std::string HexByte(std::uint8_t byte) { return {kHexDigits[byte >> 4], kHexDigits[byte & 15]}; }

std::string& AppendHexByte(std::string& out, std::uint8_t byte) {
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 15]);
  return out;
}

std::string HexWord(std::uint16_t word) {
  return HexByte(static_cast<std::uint8_t>(word >> 8)) + HexByte(static_cast<std::uint8_t>(word & 0xFF));
}

}  // namespace morvane
