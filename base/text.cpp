#include "base/text.h"

namespace morvane {

std::string Trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return std::string(text.substr(first, last - first));
}

std::string_view Sub(std::string_view text, std::size_t from, std::size_t count) {
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

std::string_view CutBefore(std::string_view text, std::string_view separator) {
  return text.substr(0, text.find(separator));
}

std::string_view Field(std::string_view text, std::size_t from) { return Sub(text, from, kFieldLength); }

int UpperHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

unsigned HexDigitOrZero(char c) {
  int digit = UpperHexDigit(c);
  return digit < 0 ? 0u : static_cast<unsigned>(digit);
}

}  // namespace morvane
