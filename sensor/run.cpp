#include "sensor/run.h"

#include "output/output.h"
#include "output/trace.h"
#include "plc/connection.h"
#include "plc/timers.h"
#include "sensor/deadline.h"
#include "sensor/platform.h"
#include "sensor/text.h"

namespace morvane {

namespace {

struct TMarker {
  TOutputFlavour Flavour;
  const char* FileName;
};

// An empty file of one of these names marks a directory as an installation's home.
constexpr TMarker kMarkers[] = {
    {ofPrtgXml, "Morvane.PrtgXml"},
    {ofStatistic, "Morvane.Statistic"},
    {ofConText, "Morvane.ConText"},
};

bool CarriesMarker(const std::string& directory, const TMarker& marker) {
  return platform::FileExists(directory + platform::kPathSeparator + marker.FileName);
}

// The directories where PRTG keeps EXE/XML sensors below its installation path.
constexpr const char* kSensorDirectories[] = {
    "PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Custom Sensors\\ExeXml",
    "Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
};

// Finds the home directory and the flavour. Returns the start-up message that ends the run, or
// an empty text when the home directory is known.
std::string FindHomeDirectory(TRunState& run, TSensorOutput& output) {
  std::string found;
  int markers = 0;
  for (const TMarker& marker : kMarkers) {
    if (!CarriesMarker(run.StartDirectory, marker)) continue;
    output.SetFlavour(marker.Flavour);
    found += (markers++ == 0 ? "" : ", ") + std::string(marker.FileName);
  }
  if (markers > 1) {
    output.SetFlavour(ofPrtgXml);
    return "Error 1005: More than one installation marker in " + run.StartDirectory + ": " + found;
  }
  if (markers == 1) {
    run.HomeDirectory = run.StartDirectory;
    return {};
  }

  output.SetFlavour(ofPrtgXml);
  std::string pathFile = platform::NativePath("C:\\Prtg_Path.Txt");
  if (!platform::FileExists(pathFile)) return "Error 1002: File \"C:\\Prtg_Path.Txt\" not found";
  std::string installation = run.StartDirectory;
  {
    TLineReader reader(pathFile);
    std::string line;
    while (reader.Next(line)) installation = line;
  }
  if (installation.find(':') == std::string::npos) return "Error 1003: Invalid Path within Prtg_Path.Txt found";
  if (!installation.ends_with('\\')) installation += '\\';
  for (const char* directory : kSensorDirectories) {
    std::string candidate = platform::NativePath(installation + directory);
    if (CarriesMarker(candidate, kMarkers[0])) {
      run.HomeDirectory = candidate;
      return {};
    }
  }
  return "Error 1004: Invalid Starting-Path - " + run.HomeDirectory;
}

// The second word of the parameter line, or its first when it has only one.
std::string SecondWord(const std::string& parameterLine) {
  std::size_t blank = parameterLine.find(' ');
  std::string rest(blank == std::string::npos ? Sub(parameterLine, 0, 99) : Sub(parameterLine, blank + 1, 99));
  return std::string(CutBefore(rest + " ", " "));
}

}  // namespace

std::string JoinParameters(const std::vector<std::string>& parameters) {
  std::string line;
  for (std::size_t i = 0; i < parameters.size() && i < 5; ++i) {
    if (!parameters[i].empty()) line = Trim(line + " " + parameters[i]);
  }
  return line;
}

void ReadRunOptions(const std::string& parameterLine, std::int32_t& start, std::int32_t& count) {
  start = 0;
  if (std::size_t at = parameterLine.find("Strt="); at != std::string::npos) {
    std::string text = std::string(Sub(parameterLine, at + 5, 99)) + ",";
    start = ReadNumber(CutBefore(text, ","), "Strt=");
  }
  count = 4;
  if (std::size_t at = parameterLine.find(",No="); at != std::string::npos) {
    std::string text = Trim(Sub(parameterLine, at + 4, 99)) + " ";
    count = ReadNumber(CutBefore(CutBefore(text, " "), ","), ",No=");
  }
  if (count > 127) count = 127;
}

std::string TraceParameterText(const std::string& parameterLine, const std::string& spsProfile) {
  std::string text(CutBefore(CutBefore(parameterLine, " #"), " ("));
  if (text.starts_with("(Par")) return {};
  if (text.starts_with("Profiler.Prf")) return spsProfile + std::string(Sub(text, 12, 99));
  return text;
}

std::string SummaryText(const std::string& parameterLine, const std::string& description) {
  return "(SPS) " + description + ": Timer-Values," + SecondWord(parameterLine);
}

int RunSensor(const std::vector<std::string>& parameters, TSensorOutput& output, TTrace& trace,
              TRunDeadline* deadline) {
  auto enter = [deadline](const char* stage) {
    if (deadline != nullptr) deadline->Enter(stage);
  };
  TRunState run;
  run.StartDirectory = platform::CurrentDirectory();
  run.ParameterLine = JoinParameters(parameters);
  const std::string& line = run.ParameterLine;
  bool tracing = line.find("Profiler.Prf") != std::string::npos;

  auto endWith = [&](const std::string& message) {
    output.ReportStartupError(message);
    output.Flush();
    return 0;
  };

  if (std::string message = FindHomeDirectory(run, output); !message.empty()) return endWith(message);

  run.ProfilePath = run.HomeDirectory + platform::kPathSeparator + (parameters.empty() ? "" : parameters[0]);
  if (!platform::FileExists(run.ProfilePath)) return endWith("Error 1006: Profile " + run.ProfilePath + " missing...");

  ReadRunOptions(line, run.Start, run.Count);
  run.Base = run.Start;

  if (tracing && !trace.Open(run.HomeDirectory)) {
    output.WriteLine("* Trace-File failed...");
    output.Flush();
    platform::Pause(1000);
    return 0;
  }

  enter("profile read");
  ReadProfile(run.ProfilePath, run.Start, run.Count, run.Base, run.Profile, run.TimerDescriptions);
  TProfileSettings& profile = run.Profile;
  if (profile.PlcType.starts_with("S7 - ")) profile.PlcType = "S7-" + std::string(Sub(profile.PlcType, 5, 99));
  if (profile.IpAddress.empty() || profile.RackText.empty() || profile.SlotText.empty()) {
    return endWith("Error 1007: Profile Parameters invalid...");
  }
  run.Rack = ReadNumber(profile.RackText, "SPS-Rack");
  run.Slot = ReadNumber(profile.SlotText, "SPS-Slot");

  trace.Line(std::string("ZEL ") + kProgramName + " Ver " + kProgramVersion + " / " + kProgramDate);
  trace.Line("ZEL Params: " + TraceParameterText(line, profile.SpsProfile));
  trace.Line("ZEL IP=" + profile.IpAddress + ",SPS=" + profile.PlcType);
  trace.Line("SPS Starting Connection...");

  output.WriteHeader();
  enter("connection");
  if (ConnectPlc(run, output, trace)) {
    enter("clock read");
    if (profile.PlcType != "LOGO!" && !ReadPlcClock(run, trace)) {
      const std::string message = "Error 1008: SPS Date/Time failed...";
      trace.Line("SPS " + message);
      output.ReportFatalError(message);
      output.Flush();
      enter("disconnection");
      DisconnectPlc(run);
      trace.Line("SPS Ending Connection...");
      enter("release");
      ReleasePlc(run);
      trace.Close();
      return 0;
    }
    enter("timer read");
    ReadTimers(run, run.Start, run.Count, 2 * run.Count, output, trace);
    if (!output.ErrorReported()) output.WriteSummaryText(SummaryText(line, profile.Description));
    enter("disconnection");
    DisconnectPlc(run);
  }
  output.WriteFooter();
  output.Flush();
  trace.Line("SPS Ending Connection...");
  enter("release");
  ReleasePlc(run);
  trace.Close();
  enter("closing pause");
  if (!tracing) platform::Pause(1000);
  return 0;
}

}  // namespace morvane
