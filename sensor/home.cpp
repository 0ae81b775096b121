#include "sensor/home.h"

#include "base/lines.h"
#include "base/platform.h"
#include "sensor/usage.h"

namespace morvane {

namespace {

// Where the last path element of a parameter starts: after its last "/" or "\\", which both
// separate folders on Windows; 0 when it holds no path.
std::size_t FileNameStart(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

bool CarriesMarker(const std::string& directory, const TFlavour& flavour) {
  return platform::FileExists(directory + platform::kPathSeparator + std::string(flavour.Marker));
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

THomeSearch Found(const std::string& directory, const TFlavour& flavour = DefaultFlavour()) {
  return {directory, {}, &flavour, {}};
}
THomeSearch Failed(std::string message, const TFlavour& flavour = DefaultFlavour()) {
  return {{}, std::move(message), &flavour, {}};
}

// What to do when the start directory holds no marker and there is no C:\Prtg_Path.Txt: start
// in a home folder, whose marker names the output, or call check_morvane for a plugin monitor.
std::string MissingHomeAdvice(const std::string& startDirectory, const std::string& pathFile) {
  std::string markers;
  const auto flavours = Flavours();
  for (std::size_t i = 0; i < flavours.size(); ++i) {
    markers += (i == 0 ? "" : i + 1 == flavours.size() ? " or " : ", ") + std::string(flavours[i].Marker);
  }
  return "morvane: " + startDirectory + " holds no marker file, and there is no " + pathFile + ".\n" +
         "morvane: start morvane in its home folder: the profiles and one empty marker file that\n" +
         "morvane: names the output, " + markers + ".\n" +
         "morvane: A plugin monitor (Nagios, Icinga, Naemon, Checkmk) calls check_morvane with the\n" +
         "morvane: profile's path instead: check_morvane /srv/morvane/Demo.Prf Strt=10,No=8\n";
}

}  // namespace

THomeSearch FindHomeDirectory(const std::string& startDirectory) {
  std::string found;
  const TFlavour* marked = nullptr;
  const TFlavour* conflict = &DefaultFlavour();  // the flavour of Error 1005
  int markers = 0;
  for (const TFlavour& flavour : Flavours()) {
    if (!CarriesMarker(startDirectory, flavour)) continue;
    marked = &flavour;
    if (flavour.ConflictRank > conflict->ConflictRank) conflict = &flavour;
    found += (markers++ == 0 ? "" : ", ") + std::string(flavour.Marker);
  }
  if (markers > 1) {
    return Failed("Error 1005: More than one installation marker in " + startDirectory + ": " + found, *conflict);
  }
  if (markers == 1) return Found(startDirectory, *marked);

  std::string pathFile = platform::NativePath("C:\\Prtg_Path.Txt");
  if (!platform::FileExists(pathFile)) {
    THomeSearch failed = Failed("Error 1002: File \"C:\\Prtg_Path.Txt\" not found");
    if (platform::kExplainsMissingHome) failed.Advice = MissingHomeAdvice(startDirectory, pathFile);
    return failed;
  }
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
    if (CarriesMarker(candidate, DefaultFlavour())) return Found(candidate);
  }
  // The home directory is still empty here, and the message says so.
  return Failed("Error 1004: Invalid Starting-Path - ");
}

TRunMode RunModeOf(std::string_view programPath) {
  std::string name(programPath.substr(FileNameStart(programPath)));
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return name == "check_morvane" || name == "check_morvane.exe" ? rmPlugin : rmSensor;
}

std::string ProfileName(const std::vector<std::string>& parameters, TRunMode mode) {
  if (parameters.empty()) return {};
  const std::string& first = parameters[0];
  return mode == rmPlugin ? first.substr(FileNameStart(first)) : first;
}

THomeSearch FindPluginHome(const std::string& startDirectory, const std::vector<std::string>& parameters) {
  if (parameters.empty()) return Failed(PluginUsageLine(), PluginFlavour());
  const std::string& profile = parameters[0];
  const std::size_t name = FileNameStart(profile);
  if (name == 0) return Found(startDirectory, PluginFlavour());
  // "/Plant1.Prf" lies in the root folder.
  return Found(name == 1 ? profile.substr(0, 1) : profile.substr(0, name - 1), PluginFlavour());
}

}  // namespace morvane
