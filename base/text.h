// Text helpers: trimming, cutting, hexadecimal digits, UTF-8 and Windows-1252.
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

// A text in double quotes, as reports and errors quote what was written.
std::string Quoted(std::string_view text);

// The file name at the end of a path (after its last "/" or "\\").
std::string FileName(const std::string& path);

// ASCII letters in lower case; every other byte unchanged.
char LowerCase(char c);
std::string LowerCase(std::string_view text);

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

// The length of the valid UTF-8 sequence that `text` begins with (1 to 4 bytes; 1 for every
// ASCII byte), or 0 when it begins with none: a stray continuation byte, a lead byte without its
// continuation bytes, an overlong form, a surrogate, or a value beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text);

// The character a byte stands for in Windows-1252, the code page of texts saved as "ANSI" on a
// Western Windows. The five bytes the code page leaves undefined (81 8D 8F 90 9D) stand for the
// control characters of the same value, as web browsers read them.
char32_t Windows1252Character(unsigned char byte);

// Appends the UTF-8 form of a character (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t character);

// A profile's or a parameter's text as UTF-8, the way the monitors' documents show it: valid
// UTF-8 sequences unchanged, every other byte read as Windows-1252, the code page in which
// Notepad and older editors save profiles as "ANSI". A text that is UTF-8 already comes back as
// it is, without a copy; converting twice changes nothing.
std::string ShownAsUtf8(std::string text);
// The same in place.
void MakeUtf8(std::string& text);

}  // namespace morvane
