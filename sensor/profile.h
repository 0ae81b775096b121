// The profile: a text file in the home directory that names one controller and describes its
// timers. Setting lines start with a 13-character key; timer lines start with "* T" and a digit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plc/connection.h"
#include "sensor/channels.h"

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

// What a run requires of a setting.
enum TKeyRule {
  krOptional,  // may be missing or empty
  krRequired,  // missing or empty, a run stops with Error 1007
  krNumber,    // required, and read as a whole number (a run fails when it does not convert)
  krTsap,      // read as a LOGO!'s TSAP, "HH.LL"
};

// A setting line's key, 13 characters long with its closing ": ", the text it sets and what a run
// requires of it; the connection type, which only the value's first letter sets, has no text.
struct TProfileKey {
  std::string_view Key;
  std::string TProfileSettings::*Text;
  TKeyRule Rule = krOptional;
};

inline constexpr std::string_view kAddressKey = "IP-Addr....: ";
inline constexpr std::string_view kRackKey = "SPS-Rack...: ";
inline constexpr std::string_view kSlotKey = "SPS-Slot...: ";
inline constexpr std::string_view kTypeKey = "SPS-Type...: ";
inline constexpr std::string_view kLocalTsapKey = "SPS-Local..: ";
inline constexpr std::string_view kRemoteTsapKey = "SPS-Remote.: ";
inline constexpr std::string_view kConnectionTypeKey = "SPS-ConTyp.: ";
inline constexpr std::string_view kSpsProfileKey = "SPS-Profile: ";
inline constexpr std::string_view kDescriptionKey = "Description: ";

// The keys of the setting lines.
inline constexpr TProfileKey kProfileKeys[] = {
    {kAddressKey, &TProfileSettings::IpAddress, krRequired},  {kRackKey, &TProfileSettings::RackText, krNumber},
    {kSlotKey, &TProfileSettings::SlotText, krNumber},        {kTypeKey, &TProfileSettings::PlcType},
    {kLocalTsapKey, &TProfileSettings::LocalTsap, krTsap},    {kRemoteTsapKey, &TProfileSettings::RemoteTsap, krTsap},
    {kConnectionTypeKey, nullptr},                            {kSpsProfileKey, &TProfileSettings::SpsProfile},
    {kDescriptionKey, &TProfileSettings::Description},
};

// The start-up error of a run whose profile lacks a setting it requires.
inline constexpr std::string_view kMissingSettingError = "Error 1007: Profile Parameters invalid...";

// The first key that a run requires and finds missing or empty (krRequired, krNumber); nothing
// when it has them all.
const TProfileKey* MissingSetting(const TProfileSettings& profile);

enum TProfileLineKind { plComment, plSetting, plTimer, plItem };

// What one line of a profile means to a run.
struct TProfileLine {
  TProfileLineKind Kind = plComment;
  const TProfileKey* Key = nullptr;    // a setting line's key, one of kProfileKeys
  std::string_view Value;              // a setting's value or a timer's description, at most 99 characters
  std::string_view NumberText;         // a timer line's number as written
  std::optional<std::int32_t> Number;  // a timer line's number; nothing when it does not convert
  std::string_view Lost;               // the text after Value that the cut to 99 characters drops
  std::string_view ItemAddress;        // an item line's address as written
  std::string_view ItemType;           // an item line's type as written
};

// An item line as a run keeps it: where it stands, its address and type as written, and its
// description (at most 99 characters).
struct TItemLine {
  std::size_t Line = 0;
  std::string Address;
  std::string Type;
  std::string Description;
};

// Where a timer's description goes among a run's descriptions (timer start + i at i); nothing
// for a timer the run does not read.
std::optional<std::size_t> TimerIndex(std::int64_t timer, std::int32_t start, std::int32_t count);

// The connection type a profile's "SPS-ConTyp.: " value gives: its first letter, P 1 (PG), O 2
// (OP), S 3 (S7 Basic); 0 for anything else.
std::uint16_t ConnectionTypeFromValue(std::string_view value);

// The meaning of one line: a setting line when its first 13 characters are a key, a timer line
// when it begins with "* T" and a digit, an item line when it begins with "* DB" (or "* %DB") and
// a digit and has ":" before its first ": " ("* DB10.DBD4:TIME: Press hold"), else a comment. The views point into `line`.
TProfileLine ReadProfileLine(std::string_view line);

// Stores what one line sets: a setting (the last line of a key wins), or the description of a
// timer from start to start + count - 1 (entry i of `descriptions` for timer start + i). A timer
// number that does not convert is a run failure that quotes the line.
void ApplyProfileLine(const TProfileLine& read, std::string_view line, std::int32_t start, std::int32_t count,
                      TProfileSettings& profile, TTimerDescriptions& descriptions);

// Reads the settings and the descriptions of the timers start to start + count - 1 line by line
// (ReadProfileLine, ApplyProfileLine), and the item lines in their order into `items` when given.
// A timer number that does not convert, or a file that cannot be read, is a run failure.
void ReadProfile(const std::string& path, std::int32_t start, std::int32_t count, TProfileSettings& profile,
                 TTimerDescriptions& descriptions, std::vector<TItemLine>* items = nullptr);

// The controller as the profile names it; rack and slot texts that do not convert are a run
// failure.
TPlcEndpoint EndpointFromProfile(const TProfileSettings& profile);

// The PLC type as a run shows it: "S7 - 300" becomes "S7-300".
std::string PlcTypeShown(const std::string& plcType);

}  // namespace morvane
