// The run sequence: one pass from the command line to the exit code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plc/snap7.h"
#include "sensor/profile.h"

namespace morvane {

class TRunDeadline;
class TSensorOutput;
class TTrace;

inline constexpr const char* kProgramName = "Morvane";
inline constexpr const char* kProgramVersion = "3.2";
inline constexpr const char* kProgramDate = "18.01.22";

// The run's state, from the start-up to the exit.
struct TRunState {
  std::string StartDirectory;
  std::string ParameterLine;
  std::string HomeDirectory;
  std::string ProfilePath;
  std::int32_t Start = 0;
  std::int32_t Count = 4;
  std::int32_t Base = 0;
  std::string Area = "T";
  TProfileSettings Profile;
  TTimerDescriptions TimerDescriptions;
  std::int32_t Rack = 0;
  std::int32_t Slot = 0;
  std::unique_ptr<TS7Client> Client;
  TDateTime PlcClock = 0;
  std::string HexText;
};

// The parameters joined into the parameter line: each non-empty one of the first five appended
// after a blank, the result trimmed after every append.
std::string JoinParameters(const std::vector<std::string>& parameters);

// Start and Count from the parameter line ("Strt=" and ",No="); a text that does not convert is
// a run failure.
void ReadRunOptions(const std::string& parameterLine, std::int32_t& start, std::int32_t& count);

// The parameter text of the "ZEL Params: " trace line.
std::string TraceParameterText(const std::string& parameterLine, const std::string& spsProfile);

// The summary text of a run without errors.
std::string SummaryText(const std::string& parameterLine, const std::string& description);

// The whole run. Returns the exit code; a run failure propagates as TRunFailure. The run names
// each stage it enters to `deadline`, when it has one.
int RunSensor(const std::vector<std::string>& parameters, TSensorOutput& output, TTrace& trace,
              TRunDeadline* deadline = nullptr);

}  // namespace morvane
