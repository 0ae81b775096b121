#include "sensor/run.h"

#include <memory>
#include <optional>

#include "base/numbers.h"
#include "base/platform.h"
#include "base/version.h"
#include "output/output.h"
#include "output/trace.h"
#include "plc/connection.h"
#include "plc/s7client.h"
#include "plc/timers.h"
#include "sensor/deadline.h"
#include "sensor/home.h"
#include "sensor/options.h"
#include "sensor/profile.h"

namespace morvane {

namespace {

// Ends a run before the document header: one complete document holding `message`.
int EndWithStartupError(TSensorOutput& output, const std::string& message) {
  output.ReportStartupError(message);
  output.Flush();
  return output.ExitCode();
}

// The controller as the profile names it; the rack and slot texts must convert.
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

}  // namespace

int RunSensor(const std::vector<std::string>& parameters, TSensorOutput& output, TTrace& trace,
              TRunDeadline* deadline) {
  auto enter = [deadline](const char* stage) {
    if (deadline != nullptr) deadline->Enter(stage);
  };
  const std::string line = JoinParameters(parameters);
  const bool tracing = TraceRequested(line);

  const THomeSearch home = FindHomeDirectory(platform::CurrentDirectory(), output);
  if (!home.Message.empty()) return EndWithStartupError(output, home.Message);

  const std::string profilePath =
      home.Directory + platform::kPathSeparator + (parameters.empty() ? "" : parameters[0]);
  if (!platform::FileExists(profilePath)) {
    return EndWithStartupError(output, "Error 1006: Profile " + profilePath + " missing...");
  }

  const TRunOptions options = ReadRunOptions(line);

  if (tracing && !trace.Open(home.Directory)) {
    output.WriteLine("* Trace-File failed...");
    output.Flush();
    if (output.PausesAtEnd()) platform::Pause(1000);
    return output.ExitCode();
  }

  enter("profile read");
  TProfileSettings profile;
  TTimerDescriptions descriptions;
  ReadProfile(profilePath, options.Start, options.Count, profile, descriptions);
  profile.PlcType = PlcTypeShown(profile.PlcType);
  if (profile.IpAddress.empty() || profile.RackText.empty() || profile.SlotText.empty()) {
    return EndWithStartupError(output, "Error 1007: Profile Parameters invalid...");
  }
  const TPlcEndpoint endpoint = EndpointFromProfile(profile);

  trace.Line(std::string("ZEL ") + kProgramName + " Ver " + kProgramVersion + " / " + kProgramDate);
  trace.Line("ZEL Params: " + TraceParameterText(line, profile.SpsProfile));
  trace.Line("ZEL IP=" + profile.IpAddress + ",SPS=" + profile.PlcType);
  trace.Line("SPS Starting Connection...");

  output.WriteHeader();
  enter("connection");
  auto client = std::make_unique<TS7Client>();
  bool ended = false;  // a fatal error closed the document
  if (ConnectPlc(*client, endpoint, output, trace)) {
    enter("clock read");
    if (endpoint.PlcType != "LOGO!" && !ReadPlcClock(*client, trace)) {
      const std::string message = "Error 1008: SPS Date/Time failed...";
      trace.Line("SPS " + message);
      output.ReportFatalError(message);
      ended = true;
    } else {
      enter("timer read");
      ReadTimers(*client, options.Start, options.Count, descriptions, options.Timers, output, trace);
      if (!output.ErrorReported()) output.WriteSummaryText(SummaryText(line, profile.Description));
    }
    enter("disconnection");
    DisconnectPlc(*client);
  }

  // One teardown for every run that reached the connection.
  if (!ended) output.WriteFooter();
  output.Flush();
  trace.Line("SPS Ending Connection...");
  enter("release");
  client.reset();
  trace.Close();
  if (!ended) {
    enter("closing pause");
    if (!tracing && output.PausesAtEnd()) platform::Pause(1000);
  }
  return output.ExitCode();
}

}  // namespace morvane
