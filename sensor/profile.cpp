#include "sensor/profile.h"

#include "base/lines.h"
#include "base/numbers.h"
#include "base/text.h"

namespace morvane {

namespace {

std::uint16_t ConnectionTypeFromLetter(std::string_view value) {
  switch (value.empty() ? '\0' : value[0]) {
    case 'P': return 1;
    case 'O': return 2;
    case 'S': return 3;
    default: return 0;
  }
}

}  // namespace

TProfileLine ReadProfileLine(std::string_view line) {
  TProfileLine read;
  if (line.starts_with("* T")) {  // a timer line or a comment: no setting key begins so
    if (line.size() > 3 && line[3] >= '0' && line[3] <= '9') {
      read.Kind = plTimer;
      std::size_t colon = line.find(": ");
      if (colon != std::string_view::npos) {
        read.NumberText = line.substr(3, colon - 3);
        read.Value = Field(line, colon + 2);
      }
      std::int32_t number = 0;
      if (TryReadNumber(read.NumberText, number)) read.Number = number;
    }
    return read;
  }
  std::string_view head = Sub(line, 0, 13);
  for (const TProfileKey& key : kProfileKeys) {
    if (head == key.Key) {
      read.Kind = plSetting;
      read.Key = &key;
      read.Value = Field(line, 13);
    }
  }
  return read;
}

void ApplyProfileLine(const TProfileLine& read, std::string_view line, std::int32_t start, std::int32_t count,
                      TProfileSettings& profile, TTimerDescriptions& descriptions) {
  if (read.Kind == plTimer) {
    // The failure's message names the line; it is built only for a line that fails.
    std::int64_t timer = read.Number ? *read.Number
                                     : ReadNumber(read.NumberText, "timer line \"" + std::string(line) + "\"");
    if (timer >= start && timer <= std::int64_t{start} + count - 1 && timer - start <= 127) {
      descriptions[static_cast<std::size_t>(timer - start)] = read.Value;
    }
    return;
  }
  if (read.Kind != plSetting) return;
  if (read.Key->Text == nullptr) {
    profile.ConnectionType = ConnectionTypeFromLetter(read.Value);
  } else {
    profile.*read.Key->Text = read.Value;
  }
}

void ReadProfile(const std::string& path, std::int32_t start, std::int32_t count, TProfileSettings& profile,
                 TTimerDescriptions& descriptions) {
  TLineReader reader(path);
  std::string line;
  while (reader.Next(line)) ApplyProfileLine(ReadProfileLine(line), line, start, count, profile, descriptions);
}

TPlcEndpoint EndpointFromProfile(const TProfileSettings& profile) {
  TPlcEndpoint endpoint;
  endpoint.Address = profile.IpAddress;
  endpoint.PlcType = profile.PlcType;
  endpoint.ConnectionType = profile.ConnectionType;
  endpoint.Rack = ReadNumber(profile.RackText, "SPS-Rack");
  endpoint.Slot = ReadNumber(profile.SlotText, "SPS-Slot");
  endpoint.LocalTsap = profile.LocalTsap;
  endpoint.RemoteTsap = profile.RemoteTsap;
  return endpoint;
}

std::string PlcTypeShown(const std::string& plcType) {
  if (!plcType.starts_with("S7 - ")) return plcType;
  return "S7-" + std::string(Field(plcType, 5));
}

}  // namespace morvane
