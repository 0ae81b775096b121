#include "plc/connection.h"

#include <cmath>

#include "base/numbers.h"
#include "base/platform.h"
#include "base/text.h"
#include "output/output.h"
#include "output/trace.h"

namespace morvane {

bool CheckResult(int code, std::string_view operation, TSensorOutput& output, TTrace& trace) {
  if (code == 0) {
    trace.Line("SPS " + std::string(operation) + ": OK");
    return true;
  }
  ReportFailure(operation, code < 0 ? "SPS Library Error (-1)" : "SPS " + Trim(ErrorText(code)), output, trace);
  return false;
}

void ReportFailure(std::string_view operation, const std::string& error, TSensorOutput& output, TTrace& trace) {
  std::string name = Trim(operation);
  trace.Line("SPS " + name + " --> " + error);
  output.ReportError(name + ": " + error);
}

std::uint16_t TsapFromText(std::string_view text) {
  if (text.starts_with('$')) text = Sub(text, 1, 4);
  if (text.size() != 4) return 0;
  unsigned result = 0;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    result = result * 16 + HexDigitOrZero(c);
  }
  return static_cast<std::uint16_t>(result);
}

std::uint16_t TsapFromProfileText(std::string_view text) {
  return TsapFromText(std::string(Sub(text, 0, 2)) + std::string(Sub(text, 3, 2)));
}

std::optional<std::string> DottedIpv4Address(const std::string& address) {
  std::string plain;
  int groups = 0;
  int value = -1;  // no digit of the current group yet
  for (std::size_t i = 0; i <= address.size(); ++i) {
    char c = i < address.size() ? address[i] : '.';
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) return std::nullopt;
    } else if (c == '.' && value >= 0 && groups < 4) {
      plain += (groups++ == 0 ? "" : ".") + Decimal(value);
      value = -1;
    } else {
      return std::nullopt;
    }
  }
  if (groups != 4) return std::nullopt;
  return plain;
}

TControllerAddress ControllerAddress(const std::string& written) {
  if (std::optional<std::string> dotted = DottedIpv4Address(written)) return {*dotted, false, {}};
  if (platform::NumericIpv4Address(written)) return {written, false, {}};
  std::string reason;
  if (std::optional<std::string> found = platform::ResolveIpv4Address(written, reason)) return {*found, true, {}};
  return {{}, false, "cannot resolve host name " + written + ": " + reason};
}

std::string FormatPlcClock(TDateTime dateTime) {
  // Civil date from the day count (days since 30 December 1899).
  double wholeDays = std::floor(dateTime);
  std::int64_t z = static_cast<std::int64_t>(wholeDays) + 693594 + 306 - 1;  // days since 1 March 0000
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t dayOfEra = z - era * 146097;
  std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int64_t mp = (5 * dayOfYear + 2) / 153;
  int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

  auto seconds = static_cast<std::int64_t>(std::llround((dateTime - wholeDays) * 86400.0));
  if (seconds >= 86400) seconds = 86399;
  int hour = static_cast<int>(seconds / 3600);
  int minute = static_cast<int>(seconds / 60 % 60);
  return TwoDigits(day) + "." + TwoDigits(month) + "." + TwoDigits(static_cast<int>(year % 100)) + " " +
         TwoDigits(hour) + ":" + TwoDigits(minute);
}

std::string ConnectionTypeLabel(std::uint16_t type) {
  switch (type) {
    case 1: return "PG";
    case 2: return "OP";
    case 3: return "S7 Basic";
    default: return Decimal(type);
  }
}

namespace {

// The address of one connection attempt, with the trace line of a resolved host name; nothing,
// with the reason in `error`, when a host name does not resolve.
std::optional<std::string> AttemptAddress(const std::string& written, TTrace& trace, std::string& error) {
  TControllerAddress target = ControllerAddress(written);
  if (!target.Error.empty()) {
    error = target.Error;
    return std::nullopt;
  }
  if (target.Resolved) trace.Line("SPS Address: " + written + " = " + target.Address);
  return target.Address;
}

}  // namespace

bool ConnectPlc(TS7Client& client, const TPlcEndpoint& endpoint, TSensorOutput& output, TTrace& trace) {
  std::string unresolved;  // why the last attempt's host name did not resolve
  int result = 0;
  if (endpoint.PlcType != "LOGO!") {
    std::optional<std::string> address = AttemptAddress(endpoint.Address, trace, unresolved);
    client.SetConnectionType(endpoint.ConnectionType);
    trace.Line("SPS Connection-Type: " + ConnectionTypeLabel(endpoint.ConnectionType));
    if (address) result = client.ConnectTo(*address, endpoint.Rack, endpoint.Slot);
    if (!client.Connected()) {
      platform::Pause(2000);
      trace.Line("SPS Connection failed - Retry");
      address = AttemptAddress(endpoint.Address, trace, unresolved);
      if (address) result = client.ConnectTo(*address, endpoint.Rack, endpoint.Slot);
    }
    if (!address) {
      ReportFailure("Unit Connection", unresolved, output, trace);
      return false;
    }
    if (CheckResult(result, "Unit Connection", output, trace)) {
      trace.Line("SPS Connected: " + endpoint.Address + " Rack=" + Decimal(endpoint.Rack) +
                 ", Slot=" + Decimal(endpoint.Slot));
    }
  } else {
    std::optional<std::string> address = AttemptAddress(endpoint.Address, trace, unresolved);
    if (!address) {
      ReportFailure("Unit Connection", unresolved, output, trace);
      return false;
    }
    client.SetConnectionParams(*address, TsapFromProfileText(endpoint.LocalTsap),
                               TsapFromProfileText(endpoint.RemoteTsap));
    result = client.Connect();
    if (CheckResult(result, "Unit Connection", output, trace)) {
      trace.Line("SPS Connected: " + endpoint.Address + ", LTsap=" + endpoint.LocalTsap + ", RTsap=" + endpoint.RemoteTsap);
    }
  }
  if (result == 0) {
    trace.Line("PDU Requested = " + Decimal(client.PduRequested()));
    trace.Line("PDU Negotiated = " + Decimal(client.PduNegotiated()));
  }
  return result == 0;
}

std::optional<TDateTime> ReadPlcClock(TS7Client& client, TTrace& trace) {
  TDateTime clock = 0;
  try {
    client.GetPlcDateTime(clock);
  } catch (...) {
    return std::nullopt;
  }
  trace.Line("PDU Date/Time: " + FormatPlcClock(clock));
  return clock;
}

void DisconnectPlc(TS7Client& client) { client.Disconnect(); }

}  // namespace morvane
