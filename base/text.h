// Text helpers: trimming, cutting, hexadecimal digits.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// Removes leading and trailing characters whose code is 32 or less.
std::string Trim(std::string_view text);

// At most `count` characters of `text` from position `from` (counted from 0); empty past the end.
std::string_view Sub(std::string_view text, std::size_t from, std::size_t count = std::string_view::npos);

// The text before the first occurrence of `separator`, or all of it.
std::string_view CutBefore(std::string_view text, std::string_view separator);

// The longest text taken out of a line or the parameter line: a setting's value, a timer's
// description, the rest of the parameter line after a key.
inline constexpr std::size_t kFieldLength = 99;

// At most kFieldLength characters of `text` from position `from`: the usual cut of a field.
std::string_view Field(std::string_view text, std::size_t from);

// The value of an upper-case hexadecimal digit ("0"-"9", "A"-"F"); -1 for any other character.
int UpperHexDigit(char c);

// A digit's value where the controller's words and TSAPs are read: its position in
// "123456789ABCDEF", so "0" and every character outside that list, lower case included, count 0.
unsigned HexDigitOrZero(char c);

}  // namespace morvane
