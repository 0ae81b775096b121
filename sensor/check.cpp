/*
 * Builds the report of a check. CheckProfile refuses a path that is a folder, a special file or
 * missing, then takes the parameters from CheckedParameters and reads the run plan as a run would.
 * It writes the settings, then the timers, then the findings sorted by line. ReportSettings covers
 * the address, rack, slot, PLC type and connection; ReportTimers covers the timers, format, trace
 * and plugin options, then each channel with its limits through ChannelLimits and AlertsWhen. A
 * TRunFailure while reading the plan makes the profile unreadable.
 */
#include "sensor/check.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "base/failure.h"
#include "base/numbers.h"
#include "base/platform.h"
#include "base/text.h"
#include "output/range.h"
#include "plc/connection.h"
#include "sensor/deadline.h"
#include "sensor/home.h"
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
    // Pads each label to 13 columns so the values line up; every label passed here has at most 12
    // characters, which keeps 13 - label.size() positive.
    report.append("  ").append(label).append(std::string(13 - label.size(), ' ')).append(text).append("\r\n");
  };
  auto shown = [](const std::string& text) { return Quoted(ShownAsUtf8(text)); };
  auto missing = [](std::string_view key) { return "missing (no " + Quoted(key) + " value)"; };
  report.append("Settings:\r\n");

  // No target means the profile gave no address; an Error is checked before Resolved, so a failed
  // lookup is shown with its reason.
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
      // When the text is not exactly the number's decimal form, the text as written follows in
      // brackets.
      line(label, Decimal(number) + (Decimal(number) == *value ? "" : " (" + shown(*value) + ")"));
    }
  }
  const bool logo = ConnectsByTsaps(profile.PlcType);
  line("PLC type", shown(profile.PlcType) + (logo ? ": a LOGO!, reached by TSAPs" : ": an S7 CPU, reached by rack and slot"));
  if (logo) {
    for (auto [label, value] : {std::pair{"Local TSAP", &profile.LocalTsap}, std::pair{"Remote TSAP", &profile.RemoteTsap}}) {
      // The TSAP is shown as four hex digits, high byte first, and again in decimal.
      std::uint16_t tsap = TsapFromProfileText(*value);
      line(label, shown(*value) + " = " + HexByte(static_cast<unsigned char>(tsap >> 8)) +
                      HexByte(static_cast<unsigned char>(tsap & 0xFF)) + " hex (" + Decimal(tsap) + ")");
    }
  } else {
    const std::uint16_t type = profile.ConnectionType;
    const std::string label = ConnectionTypeLabel(type);
    // The label is added only when it says more than the bare number.
    line("Connection", "type " + Decimal(type) + (label != Decimal(type) ? ", " + label : ""));
  }
  line("Description", shown(profile.Description));
  line("SpsProfile", shown(profile.SpsProfile));
}

// What a range alerts on, in words, with its numbers as written: "10" below 0 or above 10.
std::string AlertsWhen(const TRange& range) {
  std::string_view text = range.Text;
  // An inside range has a leading marker, which is dropped before the split on the colon. A text
  // without a colon is only an end, so a start that is present reads 0: "10" becomes below 0 or
  // above 10.
  if (range.Inside) text.remove_prefix(1);
  const std::size_t colon = text.find(':');
  const std::string start = !range.Start ? "" : colon == std::string_view::npos ? "0" : std::string(text.substr(0, colon));
  const std::string end = !range.End ? "" : std::string(colon == std::string_view::npos ? text : text.substr(colon + 1));
  // Inside ranges alert within their bounds, and one with no bounds always alerts; outside ranges
  // alert beyond them, so start 5 and end 10 give "below 5 or above 10", and no bounds means
  // never.
  if (range.Inside) {
    if (!start.empty() && !end.empty()) return "from " + start + " to " + end;
    if (!start.empty()) return start + " or more";
    return end.empty() ? "always" : end + " or less";
  }
  if (!start.empty() && !end.empty()) return "below " + start + " or above " + end;
  if (!start.empty()) return "below " + start;
  return end.empty() ? "never" : "above " + end;
}

// The report's lines on the plugin's options of a run that takes them: the options, and the run's
// deadline with the state of a network timeout.
void ReportPluginOptions(const TPluginOptions& plugin, const std::string& source, std::string& report) {
  std::string options;
  for (const std::string& option : plugin.Taken) options += (options.empty() ? "" : ", ") + option;
  report.append("  Plugin       ")
      .append(options.empty() ? "no -w, -c or -t" : options + ", taken out of the parameters")
      .append(" (" + source + ")\r\n");
  // Without -t the deadline is kRunDeadline in whole seconds, and a network timeout ends the run
  // CRITICAL unless -t named a state.
  const std::int64_t seconds =
      plugin.Timeout ? plugin.Timeout->count() : std::chrono::duration_cast<std::chrono::seconds>(kRunDeadline).count();
  const TPluginState state = plugin.TimeoutState.value_or(psCritical);
  report.append("  Deadline     ")
      .append(Decimal(seconds) + " s" + (plugin.Timeout ? " (-t)" : " (the default)") +
              "; a network timeout ends the run " + std::string(kPluginStateNames[state]) +
              (plugin.TimeoutState ? " (-t)" : " (the default)"))
      .append("\r\n");
}

// A channel's limits as the plugin run judges its value: each level's range and what it alerts on.
std::string ChannelLimits(const TPlanChannel& channel, const TPluginOptions& plugin) {
  std::string text;
  for (auto [level, thresholds] : {std::pair{"warning", &plugin.Warning}, std::pair{"critical", &plugin.Critical}}) {
    // The range is looked up by the channel's timer and address; a level without one is left out,
    // and a channel with neither level says "no limits".
    const TRange* range = thresholds->For(channel.Timer, channel.Address);
    if (range == nullptr) continue;
    text += ", " + std::string(level) + " " + Quoted(range->Text) + " (" + AlertsWhen(*range) + ")";
  }
  return text.empty() ? ", no limits" : text;
}

// The report's lines on the run's timers: which it reads and what each shows. `pluginSource` says
// why a run takes the plugin's options, when it does.
void ReportTimers(const TRunPlan& plan, const std::string& pluginSource, std::string& report) {
  const TRunOptions& options = plan.Options;
  const std::optional<TTimerFormat> override = options.Timers.FormatOverride;
  report.append("Run: ").append(Quoted(ShownAsUtf8(plan.ParameterLine))).append("\r\n");
  std::string timers = "  Timers       ";
  // Timers count as read only when the plan holds an arTimers item.
  const bool readsTimers =
      std::any_of(plan.Reads.begin(), plan.Reads.end(), [](const TReadItem& read) { return read.Area == arTimers; });
  if (!readsTimers) {
    timers += "none: the profile has item lines, and the parameters name no Strt= or ,No=";
  } else if (options.Count < 1) {
    timers += "none (No=" + Decimal(options.Count) + ")";
  } else {
    // The last timer is computed in 64 bits, so Start + Count - 1 cannot overflow: Strt=5, No=3
    // gives "T5 to T7".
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
  if (plan.Plugin) ReportPluginOptions(*plan.Plugin, pluginSource, report);
  // The data-block note is written once, and only when some channel has an item address.
  if (std::any_of(plan.Channels.begin(), plan.Channels.end(), [](const TPlanChannel& c) { return !c.Address.empty(); })) {
    report.append("  Data blocks  ").append(kItemAccessNote).append("\r\n");
  }
  for (const TPlanChannel& channel : plan.Channels) {
    std::string text = "  " + Quoted(ShownAsUtf8(channel.Name)) + ", ";
    text += channel.Unit.empty() ? std::string("no unit") : "unit " + Quoted(ShownAsUtf8(channel.Unit));
    text += ", format " + std::string(FormatWord(channel.Format));
    if (!channel.Address.empty()) text += ", " + std::string(channel.Type) + " in DB";
    if (!channel.Described) text += ", no description line";
    if (plan.Plugin) text += ChannelLimits(channel, *plan.Plugin);
    report.append(text).append("\r\n");
  }
}

}  // namespace

TCheckedParameters CheckedParameters(const std::vector<std::string>& arguments, TRunMode mode) {
  TCheckedParameters checked;
  checked.Parameters = arguments;
  // Empty arguments come back as they are, with no plugin source and no options.
  if (arguments.empty()) return checked;
  // Only the file name is kept, as a monitor's run sees it.
  checked.Parameters[0] = FileName(arguments[0]);
  if (mode == rmPlugin) {
    checked.PluginSource = "check_morvane takes them";
  } else {
    // The home search of a run started in the profile's folder decides its flavour.
    const THomeSearch home = FindHomeDirectory(FindPluginHome(platform::CurrentDirectory(), arguments).Directory);
    // A home search that reports a message, or a flavour without plugin options, leaves the
    // parameters untouched and takes no options.
    if (!home.Message.empty() || !home.Flavour->PluginOptions) return checked;
    checked.PluginSource = "the profile's folder is marked " + std::string(home.Flavour->Marker);
  }
  // The options are taken out of Parameters here, so the joined line matches the one a run would
  // have.
  checked.Plugin = TakePluginOptions(checked.Parameters);
  return checked;
}

std::string CheckedParameterLine(const std::vector<std::string>& arguments, TRunMode mode) {
  return JoinParameters(CheckedParameters(arguments, mode).Parameters);
}

int CheckProfile(const std::vector<std::string>& arguments, std::string& report, std::string& error,
                 TControllerAddress (*address)(const std::string&), TRunMode mode) {
  // Each refusal before the plan is read returns kCheckUnreadable, puts the reason in error and
  // leaves report as the caller passed it.
  if (arguments.empty() || arguments[0].empty()) {
    error = "--check needs a profile: morvane --check <profile> [<parameters>...]";
    return kCheckUnreadable;
  }
  const std::string& path = arguments[0];
  // Folders and special files are tested before existence, so each gets its own message rather
  // than "no file of that name".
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
  const TCheckedParameters checked = CheckedParameters(arguments, mode);
  TRunPlan plan;
  try {
    // The plugin options are passed only when CheckedParameters took them; otherwise the pointer
    // is null.
    plan = ReadRunPlan(path, JoinParameters(checked.Parameters), planExplained, checked.Parameters, address,
                       checked.Plugin ? &*checked.Plugin : nullptr);
  } catch (const TRunFailure& failure) {
    error = failure.what();
    return kCheckUnreadable;
  }

  // The report is cleared only once the plan has been read, so a failed check never leaves a
  // partial report.
  report.clear();
  report.append("Profile: ").append(Quoted(ShownAsUtf8(path))).append("\r\n");
  ReportSettings(plan.Profile, plan.Target, report);
  ReportTimers(plan, checked.PluginSource, report);

  // Findings by line, those on the parameters last.
  std::vector<TFinding> findings = std::move(plan.Findings);
  std::stable_sort(findings.begin(), findings.end(), [](const TFinding& a, const TFinding& b) {
    return (a.Line == 0 ? SIZE_MAX : a.Line) < (b.Line == 0 ? SIZE_MAX : b.Line);
  });
  bool anyFinding = false;
  report.append(findings.empty() ? "No findings.\r\n" : "Findings:\r\n");
  for (const TFinding& finding : findings) {
    // Notes are listed but do not count, so a report with only notes still returns kCheckClean.
    anyFinding = anyFinding || !finding.Note;
    report.append(finding.Line == 0 ? "parameters: " : "line " + Decimal(static_cast<std::int64_t>(finding.Line)) + ": ")
        .append(finding.Text)
        .append("\r\n");
  }
  return anyFinding ? kCheckFindings : kCheckClean;
}

}  // namespace morvane
