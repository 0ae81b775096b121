// The profile: a text file in the home directory that names one controller and describes its
// timers. Setting lines start with a 13-character key; timer lines start with "* T" and a digit.
#pragma once

#include <cstdint>
#include <string>

#include "plc/timers.h"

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

// Reads the settings and the descriptions of the timers start to start + count - 1 (entry i of
// `descriptions` for timer start + i). A timer number that does not convert, or a file that cannot
// be read, is a run failure.
void ReadProfile(const std::string& path, std::int32_t start, std::int32_t count, TProfileSettings& profile,
                 TTimerDescriptions& descriptions);

}  // namespace morvane
