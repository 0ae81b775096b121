#include "sensor/check.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "base/failure.h"
#include "base/numbers.h"
#include "base/platform.h"
#include "base/text.h"
#include "plc/connection.h"
#include "sensor/items.h"
#include "sensor/options.h"
#include "sensor/plan.h"
#include "sensor/profile.h"

namespace morvane {

namespace {

// The report's lines on the settings, as a run understands them; texts that are not UTF-8 shown
// as the monitors show them.
void ReportSettings(const TProfileSettings& profile, const std::optional<TControllerAddress>& target,
                    std::string& report) {
  auto line = [&report](std::string_view label, const std::string& text) {
    report.append("  ").append(label).append(std::string(13 - label.size(), ' ')).append(text).append("\r\n");
  };
  auto shown = [](const std::string& text) { return Quoted(ShownAsUtf8(text)); };
  auto missing = [](std::string_view key) { return "missing (no " + Quoted(key) + " value)"; };
  report.append("Settings:\r\n");

  if (!target) {
    line("Address", missing(kAddressKey));
  } else if (!target->Error.empty()) {
    line("Address", shown(profile.IpAddress) + ": " + ShownAsUtf8(target->Error));
  } else if (target->Resolved) {
    line("Address", shown(profile.IpAddress) + ": host name, resolves to " + target->Address);
  } else {
    // A dotted address in its plain form, or another form as the library reads it.
    std::string plain = target->Address == profile.IpAddress
                            ? platform::NumericIpv4Address(target->Address).value_or(target->Address)
                            : target->Address;
    line("Address", shown(profile.IpAddress) + (plain == profile.IpAddress ? "" : " = " + plain));
  }
  for (auto [label, key, value] : {std::tuple{"Rack", kRackKey, &profile.RackText},
                                   std::tuple{"Slot", kSlotKey, &profile.SlotText}}) {
    std::int32_t number = 0;
    if (value->empty()) {
      line(label, missing(key));
    } else if (!TryReadNumber(*value, number)) {
      line(label, shown(*value) + ": not a whole number");
    } else {
      line(label, Decimal(number) + (Decimal(number) == *value ? "" : " (" + shown(*value) + ")"));
    }
  }
  const bool logo = ConnectsByTsaps(profile.PlcType);
  line("PLC type", shown(profile.PlcType) + (logo ? ": a LOGO!, reached by TSAPs" : ": an S7 CPU, reached by rack and slot"));
  if (logo) {
    for (auto [label, value] : {std::pair{"Local TSAP", &profile.LocalTsap}, std::pair{"Remote TSAP", &profile.RemoteTsap}}) {
      std::uint16_t tsap = TsapFromProfileText(*value);
      line(label, shown(*value) + " = " + HexByte(static_cast<unsigned char>(tsap >> 8)) +
                      HexByte(static_cast<unsigned char>(tsap & 0xFF)) + " hex (" + Decimal(tsap) + ")");
    }
  } else {
    const std::uint16_t type = profile.ConnectionType;
    const std::string label = ConnectionTypeLabel(type);
    line("Connection", "type " + Decimal(type) + (label != Decimal(type) ? ", " + label : ""));
  }
  line("Description", shown(profile.Description));
  line("SpsProfile", shown(profile.SpsProfile));
}

// The report's lines on the run's timers: which it reads and what each shows.
void ReportTimers(const TRunPlan& plan, std::string& report) {
  const TRunOptions& options = plan.Options;
  const std::optional<TTimerFormat> override = options.Timers.FormatOverride;
  report.append("Run: ").append(Quoted(ShownAsUtf8(plan.ParameterLine))).append("\r\n");
  std::string timers = "  Timers       ";
  const bool readsTimers =
      std::any_of(plan.Reads.begin(), plan.Reads.end(), [](const TReadItem& read) { return read.Area == arTimers; });
  if (!readsTimers) {
    timers += "none: the profile has item lines, and the parameters name no Strt= or ,No=";
  } else if (options.Count < 1) {
    timers += "none (No=" + Decimal(options.Count) + ")";
  } else {
    timers += "T" + Decimal(options.Start) + " to T" + Decimal(std::int64_t{options.Start} + options.Count - 1) +
              " (Strt=" + Decimal(options.Start) + ", No=" + Decimal(options.Count) + ")";
  }
  report.append(timers).append("\r\n");
  report.append("  Format       ")
      .append(!override ? "each timer's own" : "\"" + std::string(FormatWord(*override)) + "\" for every timer, also as the unit")
      .append("\r\n");
  report.append("  Trace        ")
      .append(plan.Tracing ? "Profiler.Trc in the home directory" : "none")
      .append(plan.Tracing && options.Timers.RawWords ? ", with the raw timer words" : "")
      .append("\r\n");
  if (std::any_of(plan.Channels.begin(), plan.Channels.end(), [](const TPlanChannel& c) { return !c.Address.empty(); })) {
    report.append("  Data blocks  ").append(kItemAccessNote).append("\r\n");
  }
  for (const TPlanChannel& channel : plan.Channels) {
    std::string text = "  " + Quoted(ShownAsUtf8(channel.Name)) + ", ";
    text += channel.Unit.empty() ? std::string("no unit") : "unit " + Quoted(ShownAsUtf8(channel.Unit));
    text += ", format " + std::string(FormatWord(channel.Format));
    if (!channel.Address.empty()) text += ", " + std::string(channel.Type) + " in DB";
    if (!channel.Described) text += ", no description line";
    report.append(text).append("\r\n");
  }
}

}  // namespace

std::string CheckedParameterLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> parameters = arguments;
  if (!parameters.empty()) parameters[0] = FileName(parameters[0]);
  return JoinParameters(parameters);
}

int CheckProfile(const std::vector<std::string>& arguments, std::string& report, std::string& error,
                 TControllerAddress (*address)(const std::string&)) {
  if (arguments.empty() || arguments[0].empty()) {
    error = "--check needs a profile: morvane --check <profile> [<parameters>...]";
    return kCheckUnreadable;
  }
  const std::string& path = arguments[0];
  if (platform::DirectoryExists(path)) {
    error = "cannot read the profile \"" + path + "\": it is a folder, not a file";
    return kCheckUnreadable;
  }
  if (std::string_view kind = platform::SpecialFileKind(path); !kind.empty()) {
    error = "cannot read the profile \"" + path + "\": it is " + std::string(kind) + ", not a file";
    return kCheckUnreadable;
  }
  if (!platform::FileExists(path)) {
    error = "cannot read the profile \"" + path + "\": there is no file of that name";
    return kCheckUnreadable;
  }

  // The parameters a monitor's run would have: the profile's name, then the parameters.
  std::vector<std::string> parameters = arguments;
  parameters[0] = FileName(path);
  TRunPlan plan;
  try {
    plan = ReadRunPlan(path, CheckedParameterLine(arguments), planExplained, parameters, address);
  } catch (const TRunFailure& failure) {
    error = failure.what();
    return kCheckUnreadable;
  }

  report.clear();
  report.append("Profile: ").append(Quoted(ShownAsUtf8(path))).append("\r\n");
  ReportSettings(plan.Profile, plan.Target, report);
  ReportTimers(plan, report);

  // Findings by line, those on the parameters last.
  std::vector<TFinding> findings = std::move(plan.Findings);
  std::stable_sort(findings.begin(), findings.end(), [](const TFinding& a, const TFinding& b) {
    return (a.Line == 0 ? SIZE_MAX : a.Line) < (b.Line == 0 ? SIZE_MAX : b.Line);
  });
  bool anyFinding = false;
  report.append(findings.empty() ? "No findings.\r\n" : "Findings:\r\n");
  for (const TFinding& finding : findings) {
    anyFinding = anyFinding || !finding.Note;
    report.append(finding.Line == 0 ? "parameters: " : "line " + Decimal(static_cast<std::int64_t>(finding.Line)) + ": ")
        .append(finding.Text)
        .append("\r\n");
  }
  return anyFinding ? kCheckFindings : kCheckClean;
}

}  // namespace morvane
