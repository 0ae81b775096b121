// The profile: a text file in the home directory that names one controller and describes its
// timers. Setting lines start with a 13-character key; timer lines start with "* T" and a digit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace morvane {

struct TProfileSettings {
  std::string IpAddress;
  std::string RackText;
  std::string SlotText;
  std::string PlcType;
  std::string LocalTsap;
  std::string RemoteTsap;
  std::uint16_t ConnectionType = 1;  // 1 PG, 2 OP, 3 S7 Basic, 0 anything else
  std::string SpsProfile;
  std::string Description;
};

// Entry i describes timer Base + i.
using TTimerDescriptions = std::array<std::string, 128>;

// Reads the settings and the descriptions of the timers Start to Start + Count - 1. A timer number
// that does not convert, or a file that cannot be read, is a run failure.
void ReadProfile(const std::string& path, std::int32_t start, std::int32_t count, std::int32_t base,
                 TProfileSettings& profile, TTimerDescriptions& descriptions);

}  // namespace morvane
