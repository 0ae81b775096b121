// Reading and writing numbers, independent of the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// Reads a whole decimal number: leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X". Anything else fails.
bool TryReadNumber(std::string_view text, std::int32_t& value);

// As TryReadNumber, but a text that does not convert is a run failure naming `what`.
std::int32_t ReadNumber(std::string_view text, std::string_view what);

// Plain signed decimal, independent of the locale.
std::string Decimal(std::int64_t value);
// Decimal(value) appended to `out`, without a string of its own.
void AppendDecimal(std::string& out, std::int64_t value);

// Two decimal digits with a leading zero.
std::string TwoDigits(int value);

// The hexadecimal digits, upper case, by their value.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// A byte as two upper-case hexadecimal digits, and the same appended to `out`.
std::string HexByte(std::uint8_t byte);
std::string& AppendHexByte(std::string& out, std::uint8_t byte);

// A 16-bit word as four upper-case hexadecimal digits, as the controller's timer words are shown.
std::string HexWord(std::uint16_t word);

}  // namespace morvane
