#include "sensor/home.h"

#include "base/lines.h"
#include "base/platform.h"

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
    {ofNagios, "Morvane.Nagios"},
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

THomeSearch Found(const std::string& directory) { return {directory, {}}; }
THomeSearch Failed(std::string message) { return {{}, std::move(message)}; }

}  // namespace

THomeSearch FindHomeDirectory(const std::string& startDirectory, TSensorOutput& output) {
  std::string found;
  int markers = 0;
  for (const TMarker& marker : kMarkers) {
    if (!CarriesMarker(startDirectory, marker)) continue;
    output.SetFlavour(marker.Flavour);
    found += (markers++ == 0 ? "" : ", ") + std::string(marker.FileName);
  }
  if (markers > 1) {
    output.SetFlavour(ofPrtgXml);
    return Failed("Error 1005: More than one installation marker in " + startDirectory + ": " + found);
  }
  if (markers == 1) return Found(startDirectory);

  output.SetFlavour(ofPrtgXml);
  std::string pathFile = platform::NativePath("C:\\Prtg_Path.Txt");
  if (!platform::FileExists(pathFile)) return Failed("Error 1002: File \"C:\\Prtg_Path.Txt\" not found");
  std::string installation = startDirectory;
  {
    TLineReader reader(pathFile);
    std::string line;
    while (reader.Next(line)) installation = line;
  }
  if (installation.find(':') == std::string::npos) return Failed("Error 1003: Invalid Path within Prtg_Path.Txt found");
  if (!installation.ends_with('\\')) installation += '\\';
  for (const char* directory : kSensorDirectories) {
    std::string candidate = platform::NativePath(installation + directory);
    if (CarriesMarker(candidate, kMarkers[0])) return Found(candidate);
  }
  // The home directory is still empty here, and the message says so.
  return Failed("Error 1004: Invalid Starting-Path - ");
}

}  // namespace morvane
