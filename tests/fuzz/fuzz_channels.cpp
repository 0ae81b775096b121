// Fuzz target: timer decoding and the channels in every flavour. The input holds the number of
// timers (a signed byte), the first timer's number (4 bytes), the timer words, then NUL-separated
// the parameter line and the descriptions. The XML document must stay well-formed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/failure.h"
#include "output/flavours.h"
#include "output/trace.h"
#include "plc/timers.h"
#include "sensor/channels.h"
#include "sensor/options.h"
#include "sensor/outcome.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvane::TFuzzInput input(data, size);
  std::int32_t count = static_cast<std::int8_t>(input.Byte());
  std::int32_t base = 0;
  std::string_view baseBytes = input.Take(sizeof base);
  if (!baseBytes.empty()) std::memcpy(&base, baseBytes.data(), baseBytes.size());
  std::string_view bytes = input.Take(2 * static_cast<std::size_t>(std::clamp(count, 0, 127)));
  std::vector<std::uint16_t> words(bytes.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * i]) << 8 |
                                          static_cast<std::uint8_t>(bytes[2 * i + 1]));
  }
  std::string line(input.Part());
  morvane::TTimerDescriptions descriptions;
  for (std::string& description : descriptions) description = input.Part();

  morvane::TTrace trace;
  morvane::DumpBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()),
                      trace);
  morvane::TRunOptions options;
  try {
    options = morvane::ReadRunOptions(line);
  } catch (const morvane::TRunFailure&) {
    options.Timers.FormatOverride = morvane::FormatOverride(line);
  }
  for (const morvane::TFlavour& flavour : morvane::Flavours()) {
    morvane::TRunOutcome outcome;
    outcome.SetFlavour(flavour);
    outcome.ReachController();
    morvane::AddTimerChannels(words, base, descriptions, options.Timers, outcome, trace);
    outcome.EndNormally();
    outcome.Write();
    if (&flavour == &morvane::DefaultFlavour() && !morvane::WellFormedXml(outcome.Text())) __builtin_trap();
  }
  return 0;
}
