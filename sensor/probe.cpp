#include "sensor/probe.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/failure.h"
#include "base/numbers.h"
#include "base/platform.h"
#include "base/text.h"
#include "output/trace.h"
#include "plc/connection.h"
#include "plc/s7client.h"
#include "plc/read.h"
#include "plc/timers.h"
#include "sensor/check.h"
#include "sensor/deadline.h"
#include "sensor/items.h"
#include "sensor/executor.h"
#include "sensor/options.h"
#include "sensor/plan.h"
#include "sensor/profile.h"

namespace morvane {

namespace {

// The S7 port, and how long the probe waits for it to answer.
constexpr unsigned short kS7Port = 102;
constexpr int kTcpMilliseconds = 3000;

// What the probe says about the family usual values of rack and slot, or a LOGO!'s TSAPs.
constexpr std::string_view kUsualRackSlot[] = {
    "Usual values: S7-300 rack 0, slot 2; S7-400 the rack and slot of the CPU in its hardware",
    "configuration (often rack 0, slot 3); S7-1200 and S7-1500 rack 0, slot 1 (or 0);",
    "ET 200 CPUs rack 0, slot 2 (ET 200S, ET 200pro) or slot 1 (ET 200SP).",
};
// The same for a LOGO!'s TSAPs, built where the probe gives the advice rather than at every start.
std::vector<std::string> UsualTsaps() {
  return {
      "A LOGO! accepts the TSAPs of a server connection set up in LOGO!Soft Comfort (Tools >",
      "Ethernet Connections, then load it into the LOGO!): \"" + std::string(kLocalTsapKey) + "\" is the TSAP it shows",
      "for the remote side, e.g. 01.00, \"" + std::string(kRemoteTsapKey) + "\" the one for the LOGO!'s side, e.g. 02.00.",
  };
}


// The probe's report: a step's label and what it found, and advice under it.
class TProbeReport {
 public:
  explicit TProbeReport(TProbeText& text) : text_(text) {}
  void Step(std::string_view label, std::string_view found) {
    Line(StepLine(label, found));
  }
  void Advice(std::string_view line) { Line(std::string(kColumn + 2, ' ') + std::string(line)); }
  void Line(std::string_view line) {
    std::lock_guard hold(text_.Lock);
    text_.Text.append(line).append("\r\n");
  }
  static std::string StepLine(std::string_view label, std::string_view found) {
    return "  " + std::string(label) + std::string(kColumn - std::min(kColumn - 1, label.size()), ' ') + std::string(found);
  }

 private:
  static constexpr std::size_t kColumn = 15;
  TProbeText& text_;
};

// The time base of a timer word: "10 ms", "100 ms", "1 s" or "10 s".
std::string TimeBase(std::uint16_t word) {
  const std::int32_t milliseconds = TimeBaseMilliseconds(word);
  return milliseconds < 1000 ? Decimal(milliseconds) + " ms" : Decimal(milliseconds / 1000) + " s";
}

// The family an order code names, to follow the code: " (S7-1200)".
std::string FamilyNote(std::string_view orderCode) {
  std::string_view family = FamilyOfOrderCode(orderCode);
  return family.empty() ? std::string() : " (" + std::string(family) + ")";
}

// The library's text of a failed step, as the trace and a run's error show it.
std::string FailureText(const TPlcFailure& failure) {
  return failure.Code == 0 ? failure.Error : failure.Error + " (" + HexWord(static_cast<std::uint16_t>(failure.Code >> 16)) +
                                                 HexWord(static_cast<std::uint16_t>(failure.Code & 0xFFFF)) + ")";
}

// What the probe knows of the controller once connected.
struct TIdentity {
  bool Answered = false;
  std::string OrderCode;
};

// The controller's identity: order code and firmware, module type; a refusal leaves the run alone.
TIdentity ProbeIdentity(TS7Client& client, TProbeReport& report) {
  TIdentity identity;
  OrderCode code;
  if (int result = client.GetOrderCode(code); result != 0) {
    report.Step("Order code", "not answered: " + Trim(ErrorText(result)) + " (a run does not ask for it)");
  } else {
    identity.Answered = true;
    identity.OrderCode = Trim(code.code);
    report.Step("Order code", identity.OrderCode + FamilyNote(identity.OrderCode) + ", firmware V" + Decimal(code.v1) +
                                  "." + Decimal(code.v2) + "." + Decimal(code.v3));
  }
  CpuInfo info;
  if (int result = client.GetCpuInfo(info); result != 0) {
    report.Step("Module type", "not answered: " + Trim(ErrorText(result)) + " (a run does not ask for it)");
  } else {
    report.Step("Module type", Quoted(info.moduleTypeName) + ", module name " + Quoted(info.moduleName));
  }
  return identity;
}

// Explains a refused timer read that the library reports without a reason a reader understands.
void ExplainTimerRefusal(int code, const TIdentity& identity, TProbeReport& report) {
  const std::string_view family = identity.Answered ? FamilyOfOrderCode(identity.OrderCode) : "";
  if (TS7Client::ClientError(code) == TS7Client::kErrItemNotAvailable) {
    report.Advice("The controller has no such timers: a CPU without S5 timers (an S7-1200, an");
    report.Advice("S7-1500) cannot have them read, nor can timers beyond the CPU's count. Read");
    report.Advice("the values of its IEC timers from a data block instead.");
  } else if (TS7Client::ClientError(code) == TS7Client::kErrFunctionRefused) {
    report.Advice(family == "S7-1200" || family == "S7-1500"
                      ? "The " + std::string(family) + " refused the read: most likely PUT/GET communication is not"
                      : std::string("The CPU refused the read; on an S7-1200/1500 this is most likely PUT/GET"));
    report.Advice(family == "S7-1200" || family == "S7-1500" ? "permitted. In TIA Portal: CPU properties > Protection & Security >"
                                                             : "communication not permitted. In TIA Portal: CPU properties > Protection & Security >");
    report.Advice("Connection mechanisms > \"Permit access with PUT/GET communication from remote");
    report.Advice("partner\", then load the configuration into the CPU. An S7-300/400 refuses a read");
    report.Advice("when its protection level forbids it.");
  } else if (code != 0) {
    report.Advice("The connection to the controller was lost or it answered what the library");
    report.Advice("cannot read: a run ends with this error as well.");
  }
}

// The run's timers read once: a table of each timer's word, time base and value in the run's
// format. False when the read fails or a word holds no value, which a run reports as an error.
bool ProbeTimers(const TRunPlan& plan, std::span<const TItemRead> reads, const TIdentity& identity,
                 TProbeReport& report) {
  const TRunOptions& options = plan.Options;
  const std::string which = options.Count < 1 ? "none (No=" + Decimal(options.Count) + ")"
                                              : "T" + Decimal(options.Start) + " to T" +
                                                    Decimal(std::int64_t{options.Start} + options.Count - 1);
  for (std::size_t i = 0; i < reads.size(); ++i) {
    const TItemRead& read = reads[i];
    if (!read.Failure || plan.Reads[i].Area != arTimers) continue;
    report.Step("Timers", which + ": " + FailureText(*read.Failure));
    ExplainTimerRefusal(read.Failure->Code, identity, report);
    return false;
  }
  report.Step("Timers", which + ", read once:");
  report.Line("    Timer  Word  Time base  Value");
  bool allValid = true;
  for (const TPlanChannel& channel : plan.Channels) {
    if (!channel.Address.empty()) continue;  // an item of a data block, not an S5 timer
    const std::vector<std::uint8_t>& bytes = reads[channel.Read].Bytes;
    if (channel.Offset + DecoderBytes(channel.Decoder) > bytes.size()) continue;
    const TDecoded decoded = DecodeChannel(channel, bytes);
    std::string name = "T" + Decimal(channel.Timer);
    std::string base = channel.Format == tfInt || channel.Format == tfBcd ? "-" : TimeBase(decoded.Word);
    allValid = allValid && decoded.Value.has_value();
    report.Line("    " + name + std::string(name.size() < 7 ? 7 - name.size() : 1, ' ') + HexWord(decoded.Word) + "  " +
                base + std::string(base.size() < 11 ? 11 - base.size() : 1, ' ') +
                (decoded.Value ? Decimal(*decoded.Value) + " " + std::string(FormatWord(channel.Format))
                               : "invalid word for " + std::string(FormatWord(channel.Format))));
  }
  if (!allValid) report.Advice("A run reports each invalid word as an error of its result.");
  return allValid;
}

// Shows each item of a data block as read once: its address, type, bytes and value (an IEC
// timer's PT, IN and Q too), or why it was refused. False when any was refused or holds no value.
bool ProbeItems(const TRunPlan& plan, std::span<const TItemRead> reads, TProbeReport& report) {
  bool all = true;
  bool headed = false;
  for (const TPlanChannel& channel : plan.Channels) {
    if (channel.Address.empty()) continue;
    if (!headed) report.Step("Items", "read once:");
    headed = true;
    const TItemRead& read = reads[channel.Read];
    std::string line = "    " + channel.Address + " " + std::string(channel.Type) + "  ";
    if (read.Failure) {
      report.Line(line + FailureText(*read.Failure));
      const TReadItem& item = plan.Reads[channel.Read];
      if (std::string why = ItemRefusal(read.Failure->Code, item.DbNumber, std::int64_t{item.Start} + item.Count - 1);
          !why.empty()) {
        report.Line("      " + why);
      }
      all = false;
      continue;
    }
    for (std::uint8_t byte : read.Bytes) AppendHexByte(line, byte);
    const TDecoded decoded = DecodeChannel(channel, read.Bytes);
    all = all && decoded.Value.has_value();
    line += decoded.Value ? "  " + Decimal(*decoded.Value) + " " + std::string(FormatWord(channel.Format)) : "  no value";
    if (decoded.Pt) {
      line += ", PT " + Decimal(*decoded.Pt) + " " + std::string(FormatWord(channel.Format)) + ", IN " +
              (decoded.In ? "1" : "0") + ", Q " + (decoded.Q ? "1" : "0");
    }
    report.Line(line);
  }
  return all;
}

// The probe's observer of the run's sequence: it tells each step with what it means.
class TNarrator : public TStepObserver {
 public:
  TNarrator(const TRunPlan& plan, const TPlcEndpoint& endpoint, TProbeReport& report, TRunDeadline* deadline)
      : plan_(plan), endpoint_(endpoint), report_(report), deadline_(deadline) {}

  void Entering(const char* stage, bool /*network*/) override {
    if (deadline_ != nullptr) deadline_->Enter(stage);
  }

  void Connected(const std::optional<TPlcFailure>& failure, TS7Client& client) override {
    const bool logo = ConnectsByTsaps(endpoint_.PlcType);
    const std::string how = logo ? "local TSAP " + endpoint_.LocalTsap + ", remote TSAP " + endpoint_.RemoteTsap
                                 : "rack " + Decimal(endpoint_.Rack) + ", slot " + Decimal(endpoint_.Slot) +
                                       ", connection type " + ConnectionTypeLabel(endpoint_.ConnectionType);
    if (failure) {
      report_.Step("S7 connection", how + ": " + FailureText(*failure));
      if (NothingAnswered(failure->Code)) {
        report_.Advice("Nothing answered as an S7 controller on port 102: the connection request got");
        report_.Advice("no answer in time, or the connection closed. Check that the address is the");
        report_.Advice("controller's and that nothing else (a web server, a gateway) listens there.");
      } else {
        // A controller that refuses the rack and slot (or the TSAPs) answers with a disconnect; a web
        // server or a gateway answers with something that is no ISO packet at all. Snap7 gives both
        // the same code, so the probe names both.
        const std::string refused = logo ? "The LOGO! did not accept these TSAPs" : "The CPU did not accept this rack and slot";
        if (NoConnectionConfirm(failure->Code)) {
          report_.Advice(refused + ", or what answers on port 102 is no S7 controller");
          report_.Advice("(a web server, a gateway): the answer to the connection request was no S7 connection confirm.");
        } else {
          report_.Advice(refused + ".");
        }
        if (logo) {
          for (const std::string& line : UsualTsaps()) report_.Advice(line);
        } else {
          for (std::string_view line : kUsualRackSlot) report_.Advice(line);
        }
      }
      succeeds_ = false;
      return;
    }
    report_.Step("S7 connection", how + ": accepted, PDU " + Decimal(client.PduNegotiated()) + " bytes");
    if (deadline_ != nullptr) deadline_->Enter("identity read");
    identity_ = ProbeIdentity(client, report_);
  }

  bool MayStart(TStep step, TS7Client& client) override {
    if (client.Connected()) return true;
    report_.Step(step == stClock ? "Clock" : "Timers", "not tried: the connection was lost");
    succeeds_ = false;
    return false;
  }

  void ClockLeftOut() override { report_.Step("Clock", "not read: a run does not read a LOGO!'s clock"); }

  bool ClockRead(const std::optional<TPlcClock>& clock) override {
    if (!clock) {
      report_.Step("Clock", "the library failed: a run stops with Error 1008 (SPS Date/Time failed...)");
      succeeds_ = false;
      return false;
    }
    if (clock->Code != 0) {
      report_.Step("Clock", "not read: " + Trim(ErrorText(clock->Code)) + "; a run shows no clock");
    } else if (clock->Clock == 0) {
      report_.Step("Clock", "a date that does not exist; a run shows no clock");
    } else {
      report_.Step("Clock", FormatPlcClock(clock->Clock) + " (DD.MM.YY hh:mm)");
    }
    return true;
  }

  void ItemsRead(std::span<const TItemRead> reads) override {
    const bool timers = std::any_of(plan_.Reads.begin(), plan_.Reads.end(), [](const TReadItem& read) { return read.Area == arTimers; });
    succeeds_ = !timers || ProbeTimers(plan_, reads, identity_, report_);
    succeeds_ = ProbeItems(plan_, reads, report_) && succeeds_;
  }

  bool Succeeds() const { return succeeds_; }

 private:
  // A connection that ended before anything S7-like answered: the request got no answer in
  // time, or the peer closed (the library's receive failed), unlike a refusal of the request.
  static bool NothingAnswered(int code) {
    return code != 0 && (code & 0x000F0000) == 0x000A0000;
  }

  // Whether the connection request got an answer that was no connection confirm (Snap7's "Bad PDU
  // format" of the ISO layer).
  static bool NoConnectionConfirm(int code) { return (code & 0x000F0000) == 0x00030000; }

  const TRunPlan& plan_;
  const TPlcEndpoint& endpoint_;
  TProbeReport& report_;
  TRunDeadline* deadline_;
  TIdentity identity_;
  bool succeeds_ = true;
};

// The steps with the controller once the profile is read; true when a run would succeed.
bool ProbeSteps(const TRunPlan& plan, TProbeReport& report, TRunDeadline* deadline) {
  const TProfileSettings& profile = plan.Profile;
  // 1. The address.
  const TControllerAddress target = ControllerAddress(profile.IpAddress);
  if (!target.Error.empty()) {
    report.Step("Address", Quoted(profile.IpAddress) + ": " + target.Error);
    report.Advice("Write the controller's IPv4 address, or a host name that this computer resolves");
    report.Advice("to an IPv4 address (Snap7 speaks IPv4 only).");
    return false;
  }
  report.Step("Address", Quoted(profile.IpAddress) + (target.Resolved ? ": host name, resolves to " : " = ") + target.Address);

  // 2. TCP to port 102.
  if (deadline != nullptr) deadline->Enter("TCP connection");
  std::string reason;
  switch (platform::TryTcpConnection(target.Address, kS7Port, kTcpMilliseconds, reason)) {
    case platform::tcpConnected:
      report.Step("TCP port 102", "connected");
      break;
    case platform::tcpRefused:
      report.Step("TCP port 102", "refused");
      report.Advice("Nothing accepts S7 connections at this address: check that it is the");
      report.Advice("controller's, that the controller is powered and its Ethernet port is on,");
      report.Advice("and that no firewall between refuses port 102.");
      return false;
    case platform::tcpNoAnswer:
      report.Step("TCP port 102", "no answer within " + Decimal(kTcpMilliseconds / 1000) + " s");
      report.Advice("Check the address, the controller's power and network cable, and any");
      report.Advice("firewall between this computer and the controller that drops port 102.");
      return false;
    case platform::tcpFailed:
      report.Step("TCP port 102", "failed (" + reason + ")");
      report.Advice("Check the address and this computer's network connection.");
      return false;
  }

  // 3. to 6. The run's sequence: the S7 connection, the identity, the clock and the timers.
  TTrace noTrace;
  auto client = std::make_unique<TS7Client>();
  const TPlcEndpoint endpoint = EndpointFromProfile(profile);
  TNarrator narrator(plan, endpoint, report, deadline);
  ExecutePlan(plan, endpoint, *client, noTrace, narrator);
  return narrator.Succeeds();
}

// Whether every setting a run reads as a number converts.
bool NumbersConvert(const TProfileSettings& profile) {
  std::int32_t number = 0;
  for (const TProfileKey& key : kProfileKeys) {
    if (key.Rule == krNumber && !TryReadNumber(profile.*key.Text, number)) return false;
  }
  return true;
}

}  // namespace

std::string_view FamilyOfOrderCode(std::string_view orderCode) {
  static constexpr std::pair<std::string_view, std::string_view> kFamilies[] = {
      {"6ES7 21", "S7-1200"}, {"6ES7 51", "S7-1500"}, {"6ES7 31", "S7-300"},
      {"6ES7 41", "S7-400"},  {"6ES7 15", "ET 200 CPU"}, {"6ED1 052", "LOGO!"},
  };
  for (auto [prefix, family] : kFamilies) {
    if (orderCode.starts_with(prefix)) return family;
  }
  return {};
}

int ProbeController(const std::string& path, std::string_view parameterLine, TProbeText& report,
                    TRunDeadline* deadline, bool plugin) {
  const std::string ends = plugin ? "a run ends UNKNOWN (exit code 3)" : "a run ends with exit code 1";
  TProbeReport probe(report);
  probe.Line("Connection probe (reads only):");
  bool succeeds = false;
  try {
    if (deadline != nullptr) deadline->Enter("profile read");
    const TRunPlan plan = ReadRunPlan(path, std::string(parameterLine), planRun);
    if (MissingSetting(plan.Profile) != nullptr) {
      probe.Step("Not tried", "a run stops with " + std::string(kMissingSettingError));
    } else if (!NumbersConvert(plan.Profile)) {
      probe.Step("Not tried", "the rack or slot is not a whole number: " + ends);
    } else {
      succeeds = ProbeSteps(plan, probe, deadline);
    }
  } catch (const TRunFailure& failure) {
    probe.Step("Not tried", ends + ": " + failure.what());
  }
  probe.Line(succeeds ? "A run would succeed." : "A run would fail.");
  return succeeds ? kCheckClean : kCheckFindings;
}

std::string ProbeDeadlineLines(std::string_view message) {
  return TProbeReport::StepLine("Deadline", std::string(message) + ": a run ends the same way") + "\r\nA run would fail.\r\n";
}

}  // namespace morvane
