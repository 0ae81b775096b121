// Fuzz target: the number reader on any text. A plain decimal reads back as its own digits.
#include <cstdint>

#include "base/numbers.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int32_t value = 0;
  bool plain = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos &&
               (text.size() == 1 || text[0] != '0');
  if (morvane::TryReadNumber(text, value) && plain && morvane::Decimal(value) != text) __builtin_trap();
  return 0;
}
