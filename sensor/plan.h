// The run plan: the parameters and the profile read once into what a run does. The endpoint's
// settings, the options, the ordered reads and the channels they give (each with its decoder,
// format, name and unit), and, for --check, the findings, each tagged with its line. The run,
// --check and --check --connect all work from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/timer_format.h"
#include "plc/connection.h"
#include "plc/read.h"
#include "sensor/options.h"
#include "sensor/plugin_options.h"
#include "sensor/profile.h"

namespace morvane {

// What a run would do otherwise than its writer meant, with where it stands: a profile line
// (from 1), or the parameters.
struct TFinding {
  std::size_t Line = 0;  // 0 for the parameters
  std::string Text;
  bool Note = false;  // advice that leaves the exit code alone
};

// How a channel's value comes out of its read's bytes.
enum TDecoder {
  dcTimerWord,  // an S5 timer word: three BCD digits and a time base
  dcTime,       // a TIME: signed 32-bit milliseconds, high byte first
  dcLTime,      // an LTIME: signed 64-bit nanoseconds, high byte first
  dcIecTimer,   // an IEC_TIMER: ST, PT, ET (each a TIME), then the bits RU, IN, Q; its value is ET
};

// One channel of the run: where its bytes are, how they become its value, and how it is shown.
struct TPlanChannel {
  std::size_t Read = 0;    // the index of its read in TRunPlan::Reads
  std::size_t Offset = 0;  // its first byte in that read's bytes
  TDecoder Decoder = dcTimerWord;
  std::int64_t Timer = 0;  // the timer number
  std::string Name;        // "T<number>: " and the description's name
  std::string Unit;        // may be empty
  TTimerFormat Format = kDefaultFormat;
  bool Described = false;  // a profile line describes it
  std::string Address = {};  // an item's address as written; empty for an S5 timer
  std::string_view Type = {};  // an item's type, as kItemTypeNames names it
};

// The bytes a channel's decoder takes.
std::size_t DecoderBytes(TDecoder decoder);

// The value of a channel's bytes in its format, and the word as read; nothing for the value when
// the bytes hold none there.
struct TDecoded {
  std::optional<std::int64_t> Value;
  std::uint16_t Word = 0;  // a timer word's, S5 timers and S5TIME items only
  std::optional<std::int64_t> Pt;  // an IEC_TIMER's preset time in the channel's format
  bool In = false;
  bool Q = false;
};
TDecoded DecodeChannel(const TPlanChannel& channel, const std::vector<std::uint8_t>& bytes);

// Where the setting lines of a profile stand.
struct TSettingLines {
  std::map<std::string_view, std::size_t> Last;  // the line of each key's last occurrence
  std::size_t Lines = 0;                         // the number of lines read
  std::size_t At(std::string_view key) const {
    auto found = Last.find(key);
    return found == Last.end() ? 0 : found->second;
  }
};

struct TRunPlan {
  std::string ParameterLine;
  bool Tracing = false;                     // the trace file is asked for
  TRunOptions Options;
  std::vector<std::string> OptionFailures;  // explained plans: parameters a run ends with
  TProfileSettings Profile;                 // PlcType as a run shows it
  std::vector<TReadItem> Reads;             // in the order a run reads them
  std::vector<TPlanChannel> Channels;       // in the order a run shows them
  // Explained plans only: the findings, where each setting stands, and the address a run's
  // connection goes to (when the profile names one).
  std::vector<TFinding> Findings;
  TSettingLines Lines;
  std::optional<TControllerAddress> Target;
  // Explained plans of a run that takes the plugin's options (-w, -c, -t): those options.
  std::optional<TPluginOptions> Plugin;
};

// How much of the plan is worked out: a run's, which fails as the run fails (a number that does
// not convert is a run failure), or an explained one, whose every slip becomes a finding.
enum TPlanMode { planRun, planExplained };

// Reads the plan of a run with `parameterLine` from the profile at `path` (a file that exists).
// `parameters` are the run's parameters, the profile's file name first (for the findings on
// them); `address` finds where a run's connection goes (explained plans only). `plugin` holds the
// plugin's options that a run takes out of its parameters, when it takes them (explained plans
// only: the run refuses what they cannot be used for, and the plan's findings say so). A file that
// cannot be read is a run failure in both modes.
TRunPlan ReadRunPlan(const std::string& path, const std::string& parameterLine, TPlanMode mode,
                     const std::vector<std::string>& parameters = {},
                     TControllerAddress (*address)(const std::string&) = ControllerAddress,
                     const TPluginOptions* plugin = nullptr);

// The error for the first plugin limit that names an item the plan does not read, or a timer when
// the plan reads no timers; empty when none does. A run checks this once the profile is read (the
// timers' own range, TimerItemOutsideRun, before it).
std::string LimitOutsideRun(const TRunPlan& plan, const TPluginOptions& options);

}  // namespace morvane
