// Fuzz target: --check on any profile with any parameters, as morvane and as check_morvane (which
// takes -w, -c and -t). The first byte gives the length of the parameter text that follows (its
// blanks separate the parameters); the rest is the file.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sensor/check.h"
#include "tests/fuzz/fuzz_input.h"

static const std::string kPath =
    (std::filesystem::temp_directory_path() / ("morvane-fuzz-check-" + std::to_string(getpid()))).string();

// Where a connection goes, without a resolver: a host name never resolves.
static morvane::TControllerAddress AddressWithoutResolver(const std::string& written) {
  if (std::optional<std::string> dotted = morvane::DottedIpv4Address(written)) return {*dotted, false, {}};
  return {{}, false, "cannot resolve host name " + written + ": not asked"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  [[maybe_unused]] static const int removedAtExit = std::atexit([] { std::remove(kPath.c_str()); });
  morvane::TFuzzInput input(data, size);
  std::string_view parameterText = input.Take(input.Byte());
  std::string_view file = input.Take(size);
  std::FILE* out = std::fopen(kPath.c_str(), "wb");
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
    __builtin_trap();
  }
  std::vector<std::string> arguments{kPath};
  for (std::size_t from = 0; from <= parameterText.size();) {
    std::size_t blank = std::min(parameterText.find(' ', from), parameterText.size());
    arguments.emplace_back(parameterText.substr(from, blank - from));
    from = blank + 1;
  }
  for (morvane::TRunMode mode : {morvane::rmSensor, morvane::rmPlugin}) {
    std::string report;
    std::string error;
    const int code = morvane::CheckProfile(arguments, report, error, AddressWithoutResolver, mode);
    if (code < morvane::kCheckClean || code > morvane::kCheckUnreadable ||
        (code != morvane::kCheckUnreadable && report.empty())) {
      __builtin_trap();
    }
  }
  return 0;
}
