/*
 * Turns a profile's lines into settings, timer descriptions and item lines, and the settings into
 * a controller endpoint. ReadProfile reads the file line by line; ReadProfileLine classifies each
 * line with views into it, and ApplyProfileLine stores a setting (a later line with the same key
 * overwrites an earlier one) or a timer description that TimerIndex places within the run's
 * timers. Only ReadProfile collects item lines.
 */
#include "sensor/profile.h"

#include "base/lines.h"
#include "base/numbers.h"
#include "base/text.h"
#include "sensor/items.h"

namespace morvane {

std::uint16_t ConnectionTypeFromValue(std::string_view value) {
  for (const TConnectionType& type : kConnectionTypes) {
    // The first connection type whose letter begins the value wins; a value that matches none
    // gives 0.
    if (value.starts_with(type.Letter)) return type.Type;
  }
  return 0;
}

const TProfileKey* MissingSetting(const TProfileSettings& profile) {
  for (const TProfileKey& key : kProfileKeys) {
    // Only emptiness is checked here; EndpointFromProfile converts rack and slot.
    if ((key.Rule == krRequired || key.Rule == krNumber) && (profile.*key.Text).empty()) return &key;
  }
  return nullptr;
}

std::optional<std::size_t> TimerIndex(std::int64_t timer, std::int32_t start, std::int32_t count) {
  // With start 10 and count 5, timers 10 to 14 map to 0 to 4. A gap above 127 is refused even
  // within the run, so at most 128 slots are filled. The sum is widened to 64 bits so that start +
  // count cannot overflow.
  if (timer < start || timer > std::int64_t{start} + count - 1 || timer - start > 127) return std::nullopt;
  return static_cast<std::size_t>(timer - start);
}

TProfileLine ReadProfileLine(std::string_view line) {
  TProfileLine read;
  // This is tested before settings and items, so a "* T" line without a digit stays a comment.
  if (line.starts_with("* T")) {  // a timer line or a comment: no setting key begins so
    if (line.size() > 3 && line[3] >= '0' && line[3] <= '9') {
      read.Kind = plTimer;
      std::size_t colon = line.find(": ");
      if (colon != std::string_view::npos) {
        read.NumberText = line.substr(3, colon - 3);
        read.Value = Field(line, colon + 2);
        read.Lost = Sub(line, colon + 2 + kFieldLength);
      }
      std::int32_t number = 0;
      if (TryReadNumber(read.NumberText, number)) read.Number = number;
    }
    return read;
  }
  if (IsItemLine(line)) {
    const std::size_t colon = line.find(": ");
    // For "* DB10.DBD4:TIME: Press hold", head is "DB10.DBD4:TIME", which splits into address
    // "DB10.DBD4" and type "TIME".
    const std::string_view head = Sub(line, 2, colon == std::string_view::npos ? colon : colon - 2);
    const std::size_t typeColon = head.find(':');
    if (colon != std::string_view::npos && typeColon != std::string_view::npos) {
      read.Kind = plItem;
      read.ItemAddress = head.substr(0, typeColon);
      read.ItemType = head.substr(typeColon + 1);
      read.Value = Field(line, colon + 2);
      read.Lost = Sub(line, colon + 2 + kFieldLength);
      return read;
    }
  }
  // Keys are distinct, so at most one matches; a line that matches none stays a comment.
  std::string_view head = Sub(line, 0, 13);
  for (const TProfileKey& key : kProfileKeys) {
    if (head == key.Key) {
      read.Kind = plSetting;
      read.Key = &key;
      read.Value = Field(line, 13);
      read.Lost = Sub(line, 13 + kFieldLength);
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
    if (std::optional<std::size_t> index = TimerIndex(timer, start, count)) descriptions[*index] = read.Value;
    return;
  }
  if (read.Kind != plSetting) return;
  // The connection-type key has no member, so its value is converted rather than stored.
  if (read.Key->Text == nullptr) {
    profile.ConnectionType = ConnectionTypeFromValue(read.Value);
  } else {
    profile.*read.Key->Text = read.Value;
  }
}

void ReadProfile(const std::string& path, std::int32_t start, std::int32_t count, TProfileSettings& profile,
                 TTimerDescriptions& descriptions, std::vector<TItemLine>* items) {
  TLineReader reader(path);
  std::string line;
  // Numbers count from 1 and are kept with each item line.
  for (std::size_t number = 1; reader.Next(line); ++number) {
    const TProfileLine read = ReadProfileLine(line);
    if (read.Kind == plItem && items != nullptr) {
      items->push_back({number, std::string(read.ItemAddress), std::string(read.ItemType), std::string(read.Value)});
    }
    ApplyProfileLine(read, line, start, count, profile, descriptions);
  }
}

TPlcEndpoint EndpointFromProfile(const TProfileSettings& profile) {
  TPlcEndpoint endpoint;
  endpoint.Address = profile.IpAddress;
  endpoint.PlcType = profile.PlcType;
  endpoint.ConnectionType = profile.ConnectionType;
  // The failure names the setting by the key's first eight characters, trimmed: "SPS-Rack".
  endpoint.Rack = ReadNumber(profile.RackText, Trim(kRackKey.substr(0, 8)));
  endpoint.Slot = ReadNumber(profile.SlotText, Trim(kSlotKey.substr(0, 8)));
  endpoint.LocalTsap = profile.LocalTsap;
  endpoint.RemoteTsap = profile.RemoteTsap;
  return endpoint;
}

std::string PlcTypeShown(const std::string& plcType) {
  if (!plcType.starts_with("S7 - ")) return plcType;
  return "S7-" + std::string(Field(plcType, 5));
}

}  // namespace morvane
