#include "plc/connection.h"

#include <cmath>

#include "output/output.h"
#include "output/trace.h"
#include "sensor/platform.h"
#include "sensor/run.h"
#include "sensor/text.h"

namespace morvane {

bool CheckResult(int code, std::string_view operation, TSensorOutput& output, TTrace& trace) {
  if (code == 0) {
    trace.Line("SPS " + std::string(operation) + ": OK");
    return true;
  }
  std::string error = code < 0 ? "SPS Library Error (-1)" : "SPS " + Trim(ErrorText(code));
  std::string name = Trim(operation);
  trace.Line("SPS " + name + " --> " + error);
  output.ReportError(name + ": " + error);
  return false;
}

std::uint16_t TsapFromText(std::string_view text) {
  if (text.starts_with('$')) text = Sub(text, 1, 4);
  if (text.size() != 4) return 0;
  static const std::string_view kDigits = "123456789ABCDEF";
  unsigned result = 0;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::size_t at = kDigits.find(c);
    result = result * 16 + (at == std::string_view::npos ? 0 : static_cast<unsigned>(at + 1));
  }
  return static_cast<std::uint16_t>(result);
}

std::string PlainIpv4Address(const std::string& address) {
  std::string plain;
  int groups = 0;
  int value = -1;  // no digit of the current group yet
  for (std::size_t i = 0; i <= address.size(); ++i) {
    char c = i < address.size() ? address[i] : '.';
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) return address;
    } else if (c == '.' && value >= 0 && groups < 4) {
      plain += (groups++ == 0 ? "" : ".") + Decimal(value);
      value = -1;
    } else {
      return address;
    }
  }
  return groups == 4 ? plain : address;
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

namespace {

std::string ConnectionTypeLabel(std::uint16_t type) {
  switch (type) {
    case 1: return "PG";
    case 2: return "OP";
    case 3: return "S7 Basic";
    default: return Decimal(type);
  }
}

}  // namespace

bool ConnectPlc(TRunState& run, TSensorOutput& output, TTrace& trace) {
  run.Client = std::make_unique<TS7Client>();
  TS7Client& client = *run.Client;
  const TProfileSettings& profile = run.Profile;
  const std::string address = PlainIpv4Address(profile.IpAddress);
  int result = 0;
  if (profile.PlcType != "LOGO!") {
    client.SetConnectionType(profile.ConnectionType);
    trace.Line("SPS Connection-Type: " + ConnectionTypeLabel(profile.ConnectionType));
    result = client.ConnectTo(address, run.Rack, run.Slot);
    if (!client.Connected()) {
      platform::Pause(2000);
      trace.Line("SPS Connection failed - Retry");
      result = client.ConnectTo(address, run.Rack, run.Slot);
    }
    if (CheckResult(result, "Unit Connection", output, trace)) {
      trace.Line("SPS Connected: " + profile.IpAddress + " Rack=" + Decimal(run.Rack) + ", Slot=" + Decimal(run.Slot));
    }
  } else {
    auto tsap = [](std::string_view text) { return TsapFromText(std::string(Sub(text, 0, 2)) + std::string(Sub(text, 3, 2))); };
    client.SetConnectionParams(address, tsap(profile.LocalTsap), tsap(profile.RemoteTsap));
    result = client.Connect();
    if (CheckResult(result, "Unit Connection", output, trace)) {
      trace.Line("SPS Connected: " + profile.IpAddress + ", LTsap=" + profile.LocalTsap + ", RTsap=" + profile.RemoteTsap);
    }
  }
  if (result == 0) {
    trace.Line("PDU Requested = " + Decimal(client.PduRequested()));
    trace.Line("PDU Negotiated = " + Decimal(client.PduNegotiated()));
  }
  return result == 0;
}

bool ReadPlcClock(TRunState& run, TTrace& trace) {
  try {
    run.Client->GetPlcDateTime(run.PlcClock);
  } catch (...) {
    return false;
  }
  trace.Line("PDU Date/Time: " + FormatPlcClock(run.PlcClock));
  return true;
}

void DisconnectPlc(TRunState& run) {
  if (run.Client) run.Client->Disconnect();
}

void ReleasePlc(TRunState& run) { run.Client.reset(); }

}  // namespace morvane
