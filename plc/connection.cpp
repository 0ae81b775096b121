/*
 * Connects an S7 client to a controller and reads its clock, writing every step to a trace sink
 * and returning failures as TPlcFailure. ConnectPlc takes one of two paths: rack and slot, with
 * the limits checked and one retry after a pause, or local and remote TSAPs with a single attempt.
 * Each attempt works out its address through ControllerAddress, which accepts a dotted IPv4 text,
 * the platform's numeric form, or a host name it resolves. CheckResult and Failure turn return
 * codes into failures and trace lines. The other helpers format TSAPs, the clock and connection
 * types.
 */
#include "plc/connection.h"

#include "base/datetime.h"
#include "base/numbers.h"
#include "base/platform.h"
#include "base/text.h"

namespace morvane {

std::optional<TPlcFailure> CheckResult(int code, std::string_view operation, TTraceSink& trace) {
  if (code == 0) {
    trace.Line("SPS " + std::string(operation) + ": OK");
    return std::nullopt;
  }
  // A negative code gets a fixed library-error text, and a positive one gets the trimmed text
  // ErrorText gives for it.
  return Failure(operation, code < 0 ? "SPS Library Error (-1)" : "SPS " + Trim(ErrorText(code)), code, trace);
}

TPlcFailure Failure(std::string_view operation, std::string error, int code, TTraceSink& trace) {
  std::string name = Trim(operation);
  trace.Line("SPS " + name + " --> " + error);
  return {name, std::move(error), code};
}

std::uint16_t TsapFromText(std::string_view text) {
  // With a leading "$", the characters after it are taken as the TSAP digits.
  if (text.starts_with('$')) text = Sub(text, 1, 4);
  // Anything other than exactly four characters gives 0.
  if (text.size() != 4) return 0;
  unsigned result = 0;
  for (char c : text) {
    // Lower-case letters are raised first, so "0a01" and "0A01" read alike; "1002" gives 0x1002.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    result = result * 16 + HexDigitOrZero(c);
  }
  return static_cast<std::uint16_t>(result);
}

std::uint16_t TsapFromProfileText(std::string_view text) {
  // Takes characters 0-1 and 3-4 and skips the one between, so "10.02" reads as "1002".
  return TsapFromText(std::string(Sub(text, 0, 2)) + std::string(Sub(text, 3, 2)));
}

std::optional<std::string> DottedIpv4Address(const std::string& address) {
  std::string plain;
  int groups = 0;
  int value = -1;  // no digit of the current group yet
  for (std::size_t i = 0; i <= address.size(); ++i) {
    // A '.' past the end closes the last group, so it is checked like the others.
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

bool ConnectsByTsaps(std::string_view plcType) { return plcType == kTsapPlcType; }

TControllerAddress ControllerAddress(const std::string& written) {
  // Resolved is true only when the name had to be looked up, which AttemptAddress traces.
  if (std::optional<std::string> dotted = DottedIpv4Address(written)) return {*dotted, false, {}};
  if (platform::NumericIpv4Address(written)) return {written, false, {}};
  std::string reason;
  if (std::optional<std::string> found = platform::ResolveIpv4Address(written, reason)) return {*found, true, {}};
  return {{}, false, "cannot resolve host name " + written + ": " + reason};
}

std::string FormatPlcClock(TDateTime dateTime) {
  const TCivilDateTime clock = CivilDateTime(dateTime);
  // The year shows its last two digits, giving "dd.mm.yy hh:mm".
  return TwoDigits(clock.Day) + "." + TwoDigits(clock.Month) + "." + TwoDigits(static_cast<int>(clock.Year % 100)) +
         " " + TwoDigits(clock.Hour) + ":" + TwoDigits(clock.Minute);
}

std::string ConnectionTypeLabel(std::uint16_t type) {
  for (const TConnectionType& known : kConnectionTypes) {
    if (known.Type == type) return std::string(known.Label);
  }
  // A type not found among the known ones shows as its number.
  return Decimal(type);
}

namespace {

// The address of one connection attempt, with the trace line of a resolved host name; nothing,
// with the reason in `error`, when a host name does not resolve.
std::optional<std::string> AttemptAddress(const std::string& written, TTraceSink& trace, std::string& error) {
  TControllerAddress target = ControllerAddress(written);
  if (!target.Error.empty()) {
    error = target.Error;
    return std::nullopt;
  }
  if (target.Resolved) trace.Line("SPS Address: " + written + " = " + target.Address);
  return target.Address;
}

}  // namespace

std::string RackSlotError(std::int32_t rack, std::int32_t slot) {
  if (rack < 0 || rack > kHighestRack) return "rack " + Decimal(rack) + " is outside 0 to " + Decimal(kHighestRack);
  if (slot < 0 || slot > kHighestSlot) return "slot " + Decimal(slot) + " is outside 0 to " + Decimal(kHighestSlot);
  // An empty text means both rack and slot lie in range.
  return {};
}

std::optional<TPlcFailure> ConnectPlc(TS7Client& client, const TPlcEndpoint& endpoint, TTraceSink& trace) {
  std::string unresolved;  // why the last attempt's host name did not resolve
  int result = 0;
  if (!ConnectsByTsaps(endpoint.PlcType)) {
    // Rack and slot are checked before any connection attempt.
    if (std::string error = RackSlotError(endpoint.Rack, endpoint.Slot); !error.empty()) {
      return Failure("Unit Connection", "SPS " + error, 0, trace);
    }
    std::optional<std::string> address = AttemptAddress(endpoint.Address, trace, unresolved);
    client.SetConnectionType(endpoint.ConnectionType);
    trace.Line("SPS Connection-Type: " + ConnectionTypeLabel(endpoint.ConnectionType));
    if (address) result = client.ConnectTo(*address, endpoint.Rack, endpoint.Slot);
    // The retry also follows a first attempt whose host name did not resolve; the name is resolved
    // again after the pause.
    if (!client.Connected()) {
      platform::Pause(2000);
      trace.Line("SPS Connection failed - Retry");
      address = AttemptAddress(endpoint.Address, trace, unresolved);
      if (address) result = client.ConnectTo(*address, endpoint.Rack, endpoint.Slot);
    }
    // When the retry's name does not resolve, the failure gives that reason even if the first
    // attempt reached the controller.
    if (!address) return Failure("Unit Connection", unresolved, 0, trace);
    if (std::optional<TPlcFailure> failure = CheckResult(result, "Unit Connection", trace)) return failure;
    trace.Line("SPS Connected: " + endpoint.Address + " Rack=" + Decimal(endpoint.Rack) +
               ", Slot=" + Decimal(endpoint.Slot));
  } else {
    std::optional<std::string> address = AttemptAddress(endpoint.Address, trace, unresolved);
    if (!address) return Failure("Unit Connection", unresolved, 0, trace);
    client.SetConnectionParams(*address, TsapFromProfileText(endpoint.LocalTsap),
                               TsapFromProfileText(endpoint.RemoteTsap));
    // The TSAP path makes one attempt with no retry and no rack or slot check.
    result = client.Connect();
    if (std::optional<TPlcFailure> failure = CheckResult(result, "Unit Connection", trace)) return failure;
    trace.Line("SPS Connected: " + endpoint.Address + ", LTsap=" + endpoint.LocalTsap + ", RTsap=" + endpoint.RemoteTsap);
  }
  trace.Line("PDU Requested = " + Decimal(client.PduRequested()));
  trace.Line("PDU Negotiated = " + Decimal(client.PduNegotiated()));
  return std::nullopt;
}

std::optional<TPlcClock> ReadPlcClock(TS7Client& client, TTraceSink& trace) {
  TPlcClock read;
  try {
    // Any exception yields nothing and writes no trace line; otherwise a nonzero Code is kept and
    // the clock is still traced.
    read.Code = client.GetPlcDateTime(read.Clock);
  } catch (...) {
    return std::nullopt;
  }
  trace.Line("PDU Date/Time: " + FormatPlcClock(read.Clock));
  return read;
}

void DisconnectPlc(TS7Client& client) { client.Disconnect(); }

}  // namespace morvane
