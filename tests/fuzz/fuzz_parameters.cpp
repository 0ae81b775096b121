// Fuzz target: the parameter line and its options, from parameters separated by NUL bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "sensor/options.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvane::TFuzzInput input(data, size);
  std::vector<std::string> parameters;
  for (std::size_t i = 0; i < 7; ++i) parameters.emplace_back(input.Part());
  std::string line = morvane::JoinParameters(parameters);
  try {
    if (morvane::ReadRunOptions(line).Count > 127) __builtin_trap();
  } catch (const morvane::TRunFailure&) {
  }
  morvane::TraceParameterText(line, "Line 4");
  morvane::SummaryText(line, "Press 4");
  morvane::FormatOverride(line);
  return 0;
}
