#include "sensor/run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "base/numbers.h"
#include "base/platform.h"
#include "base/version.h"
#include "output/trace.h"
#include "plc/connection.h"
#include "plc/s7client.h"
#include "sensor/executor.h"
#include "sensor/deadline.h"
#include "sensor/home.h"
#include "sensor/options.h"
#include "sensor/outcome.h"
#include "sensor/plan.h"
#include "sensor/plugin_options.h"
#include "sensor/profile.h"

namespace morvane {

namespace {

// Ends a run before the document header: one complete document holding `message`.
int EndWithStartupError(TRunOutcome& outcome, std::string message) {
  outcome.EndWithStartupError(std::move(message));
  return outcome.Write();
}

}  // namespace

int RunSensor(std::vector<std::string> parameters, TRunOutcome& outcome, TTrace& trace,
              TRunDeadline* deadline, TRunMode mode) {
  auto enter = [deadline](const char* stage, TRunDeadline::TStageKind kind = TRunDeadline::skLocal) {
    if (deadline != nullptr) deadline->Enter(stage, kind);
  };
  const std::string startDirectory = platform::CurrentDirectory();
  const THomeSearch home =
      mode == rmPlugin ? FindPluginHome(startDirectory, parameters) : FindHomeDirectory(startDirectory);
  outcome.SetFlavour(*home.Flavour);
  if (!home.Advice.empty()) std::fputs(home.Advice.c_str(), stderr);
  if (!home.Message.empty()) return EndWithStartupError(outcome, home.Message);

  TPluginOptions plugin;
  if (home.Flavour->PluginOptions) {
    plugin = TakePluginOptions(parameters);
    if (!plugin.Error.empty()) return EndWithStartupError(outcome, plugin.Error);
    if (plugin.Timeout && deadline != nullptr) deadline->SetBound(*plugin.Timeout);
    if (plugin.TimeoutState) outcome.SetTimeoutState(*plugin.TimeoutState);
  }
  const std::string line = JoinParameters(parameters);
  const bool tracing = TraceRequested(line);

  const std::string profilePath = home.Directory + platform::kPathSeparator + ProfileName(parameters, mode);
  if (!platform::FileExists(profilePath)) {
    return EndWithStartupError(outcome, "Error 1006: Profile " + profilePath + " missing...");
  }

  const TRunOptions options = ReadRunOptions(line);
  // A limit for a timer the run does not read would never alert: it ends the run instead.
  if (std::string outside = TimerItemOutsideRun(plugin, options.Start, options.Count); !outside.empty()) {
    return EndWithStartupError(outcome, std::move(outside));
  }

  if (tracing && !trace.Open(home.Directory)) {
    outcome.EndWithTraceFailure("* Trace-File failed...");
    const int code = outcome.Write();
    if (outcome.PausesAtEnd()) platform::Pause(1000);
    return code;
  }

  enter("profile read");
  const TRunPlan plan = ReadRunPlan(profilePath, line, planRun);
  const TProfileSettings& profile = plan.Profile;
  if (MissingSetting(profile) != nullptr) {
    return EndWithStartupError(outcome, std::string(kMissingSettingError));
  }
  // A limit for an item the profile does not have, or for S5 timers a run with item lines does
  // not read, would never alert: it ends the run instead.
  if (std::string outside = LimitOutsideRun(plan, plugin); !outside.empty()) {
    return EndWithStartupError(outcome, std::move(outside));
  }
  const TPlcEndpoint endpoint = EndpointFromProfile(profile);

  trace.Line(std::string("ZEL ") + kProgramName + " Ver " + kProgramVersion + " / " + kProgramDate);
  trace.Line("ZEL Params: " + TraceParameterText(line, profile.SpsProfile));
  trace.Line("ZEL IP=" + profile.IpAddress + ",SPS=" + profile.PlcType);
  trace.Line("SPS Starting Connection...");

  outcome.ReachController();
  auto client = std::make_unique<TS7Client>();
  TResultBuilder builder(plan, outcome, trace, deadline, home.Flavour->PluginOptions ? &plugin : nullptr);
  ExecutePlan(plan, endpoint, *client, trace, builder);
  const bool fatal = builder.Fatal();

  // One teardown for every run that reached the connection; the result is written once, here.
  if (!fatal) outcome.EndNormally();
  const int code = outcome.Write();
  trace.Line("SPS Ending Connection...");
  enter("release");
  client.reset();
  trace.Close();
  if (!fatal) {
    enter("closing pause");
    if (!tracing && outcome.PausesAtEnd()) platform::Pause(1000);
  }
  return code;
}

}  // namespace morvane
