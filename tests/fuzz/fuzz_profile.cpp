// Fuzz target: the profile reader on any file. The first byte picks the first timer of the run
// (-128 to 127), the second the number of timers; the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sensor/profile.h"
#include "base/failure.h"
#include "tests/fuzz/fuzz_input.h"

static const std::string kPath =
    (std::filesystem::temp_directory_path() / ("morvane-fuzz-profile-" + std::to_string(getpid()))).string();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  [[maybe_unused]] static const int removedAtExit = std::atexit([] { std::remove(kPath.c_str()); });
  morvane::TFuzzInput input(data, size);
  std::int32_t start = static_cast<std::int8_t>(input.Byte());
  std::int32_t count = input.Byte();
  std::string_view file = input.Take(size);
  std::FILE* out = std::fopen(kPath.c_str(), "wb");
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
    __builtin_trap();
  }
  morvane::TProfileSettings profile;
  morvane::TTimerDescriptions descriptions;
  try {
    morvane::ReadProfile(kPath, start, count, profile, descriptions);
  } catch (const morvane::TRunFailure&) {
  }
  return 0;
}
