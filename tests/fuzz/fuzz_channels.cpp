// Fuzz target: timer decoding and the channels in every flavour. The input holds the number of
// timers (a signed byte), the first timer's number (4 bytes), the timer words, then NUL-separated
// the parameter line and the descriptions. The XML document must stay well-formed.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/failure.h"
#include "output/output.h"
#include "output/trace.h"
#include "plc/timers.h"
#include "sensor/options.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvane::TFuzzInput input(data, size);
  std::int32_t count = static_cast<std::int8_t>(input.Byte());
  std::int32_t base = 0;
  std::string_view baseBytes = input.Take(sizeof base);
  if (!baseBytes.empty()) std::memcpy(&base, baseBytes.data(), baseBytes.size());
  std::string_view words = input.Take(2 * static_cast<std::size_t>(std::clamp(count, 0, 127)));
  std::string line(input.Part());
  morvane::TTimerDescriptions descriptions;
  for (std::string& description : descriptions) description = input.Part();

  morvane::TTrace trace;
  std::string hex = morvane::DumpBuffer(reinterpret_cast<const std::uint8_t*>(words.data()),
                                        static_cast<std::int32_t>(words.size()), trace);
  morvane::TRunOptions options;
  try {
    options = morvane::ReadRunOptions(line);
  } catch (const morvane::TRunFailure&) {
    options.Timers.FormatOverride = morvane::FormatOverride(line);
  }
  for (morvane::TOutputFlavour flavour : {morvane::ofPrtgXml, morvane::ofStatistic, morvane::ofConText, morvane::ofNagios}) {
    morvane::TSensorOutput output;
    output.SetFlavour(flavour);
    output.WriteHeader();
    morvane::WriteTimerChannels(hex, count, base, descriptions, options.Timers, output, trace);
    output.WriteFooter();
    if (flavour == morvane::ofPrtgXml && !morvane::WellFormedXml(output.Text())) __builtin_trap();
  }
  return 0;
}
