/*
 * Text helpers: quoting, taking the file name from a path, ASCII-only lower-casing and trimming,
 * bounded substrings, hex digit reading, and repairing text into valid UTF-8. MakeUtf8 checks each
 * sequence with Utf8SequenceLength. From the first invalid byte on, it reads each invalid byte as
 * Windows-1252 through Windows1252Character and writes it with AppendUtf8. ShownAsUtf8 does the
 * same on a copy.
 */
#include "base/text.h"

#include <cstdint>
#include <cstring>

namespace morvane {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string FileName(const std::string& path) {
  // Both separators count on every platform, so "C:\a/b.txt" gives "b.txt"; a path ending in a
  // separator gives an empty name.
  std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Only ASCII A to Z change, so bytes of UTF-8 and other encodings stay as they are, whatever the C
// locale.
char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerCase(c);
  return lower;
}

std::string Trim(std::string_view text) {
  // Every byte up to 32, control characters and space, is trimmed from both ends; an all-blank
  // text becomes empty.
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return std::string(text.substr(first, last - first));
}

std::string_view Sub(std::string_view text, std::size_t from, std::size_t count) {
  // Unlike substr, a start at or past the end gives an empty view instead of throwing
  // std::out_of_range. A count that runs past the end is cut there.
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

std::string_view CutBefore(std::string_view text, std::string_view separator) {
  // Without the separator, find gives npos and the whole text is returned.
  return text.substr(0, text.find(separator));
}

// A field that starts past the end of the text is empty, and one that runs past the end is
// shortened.
std::string_view Field(std::string_view text, std::size_t from) { return Sub(text, from, kFieldLength); }

int UpperHexDigit(char c) {
  // Lower-case a to f give -1 here; DigitValue in the number reader shifts them to upper case
  // first.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

unsigned HexDigitOrZero(char c) {
  int digit = UpperHexDigit(c);
  // Any non-digit, lower case included, counts as 0.
  return digit < 0 ? 0u : static_cast<unsigned>(digit);
}

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The range of the first continuation byte: narrower after E0, ED, F0 and F4, which excludes
  // overlong forms, surrogates and values beyond U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 never lead, since they could only start overlong two-byte forms; F5 and above would
  // go beyond U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid. E0 80 fails because after E0 the second
  // byte must be at least A0.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    // Every byte after the second must be a plain continuation byte, 80 to BF.
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

char32_t Windows1252Character(unsigned char byte) {
  // 80 to 9F; every other byte is the character of the same value.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  // Bytes 00 to 7F and A0 to FF map to the code point of the same value.
  return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : byte;
}

void AppendUtf8(std::string& out, char32_t character) {
  auto put = [&out](std::uint32_t value) { out.push_back(static_cast<char>(value)); };
  const auto c = static_cast<std::uint32_t>(character);
  // Each code point is written in its shortest form of one to four bytes; U+00E9 is below 0x800
  // and becomes C3 A9.
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | c >> 6);
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | c >> 12);
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | c >> 18);
    put(0x80 | (c >> 12 & 0x3F));
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

void MakeUtf8(std::string& text) {
  // Most texts are ASCII or UTF-8 already: they stay as they are. ASCII bytes are passed over
  // without the look at a whole sequence.
  const std::string_view written = text;
  const char* const begin = written.data();
  const char* const end = begin + written.size();
  const char* next = begin;
  // Eight ASCII bytes at a time, then byte by byte.
  for (std::uint64_t word = 0; end - next >= 8; next += 8) {
    std::memcpy(&word, next, 8);
    // Any byte with its top bit set marks the word, and the byte-by-byte loop resumes at that
    // word's first byte.
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (next != end) {
    if (static_cast<unsigned char>(*next) < 0x80) {
      ++next;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(std::string_view(next, static_cast<std::size_t>(end - next)));
    // The scan stops at the first invalid sequence; everything before it is valid and is copied as
    // one piece.
    if (length == 0) break;
    next += length;
  }
  // Text that is valid throughout returns unchanged, without a copy.
  if (next == end) return;
  std::size_t at = static_cast<std::size_t>(next - begin);
  std::string shown(written.substr(0, at));
  while (at < written.size()) {
    std::size_t length = Utf8SequenceLength(written.substr(at));
    if (length == 0) {
      // Each invalid byte becomes one character, so a lone 0xE9 becomes C3 A9, while valid
      // sequences after it are kept as they are.
      AppendUtf8(shown, Windows1252Character(static_cast<unsigned char>(written[at])));
      length = 1;
    } else {
      shown.append(written.substr(at, length));
    }
    at += length;
  }
  // The text is replaced only once the result is complete.
  text = std::move(shown);
}

std::string ShownAsUtf8(std::string text) {
  MakeUtf8(text);
  return text;
}

}  // namespace morvane
