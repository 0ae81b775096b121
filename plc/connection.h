// Opening and closing the run's one connection to the controller, and turning library results
// into trace lines and failures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/trace_sink.h"
#include "plc/s7client.h"

namespace morvane {

// The controller a run connects to, as its profile names it.
struct TPlcEndpoint {
  std::string Address;       // as written in the profile
  std::string PlcType;       // "LOGO!" selects the connection by TSAPs
  std::uint16_t ConnectionType = 1;  // 1 PG, 2 OP, 3 S7 Basic, 0 anything else
  std::int32_t Rack = 0;
  std::int32_t Slot = 0;
  std::string LocalTsap;     // "HH.LL", LOGO! only
  std::string RemoteTsap;    // "HH.LL", LOGO! only
};

// A step with the controller that failed: the step, what went wrong as the trace shows it, and
// the library's result code (0 where the library was not asked, as for a host name that does not
// resolve).
struct TPlcFailure {
  std::string Operation;  // "Unit Connection", "T-Read"
  std::string Error;      // "SPS " and the library's text, "SPS Library Error (-1)", or the resolver's reason
  int Code = 0;
};

// The library's result for one step: traced as "SPS <operation>: OK" or "SPS <operation> -->
// <error>"; nothing when `code` is 0, else the failure.
std::optional<TPlcFailure> CheckResult(int code, std::string_view operation, TTraceSink& trace);

// Traces a failed step ("SPS <operation> --> <error>") and returns it.
TPlcFailure Failure(std::string_view operation, std::string error, int code, TTraceSink& trace);

// Four hexadecimal digits ("0100", or "$" and four digits) to a TSAP; 0 for any other length.
std::uint16_t TsapFromText(std::string_view text);

// A profile's TSAP text "HH.LL" to a TSAP: the third character separates and is not read.
std::uint16_t TsapFromProfileText(std::string_view text);


// The plain decimal form of a dotted IPv4 address (four groups of decimal digits, each at most
// 255, leading zeros allowed): "192.168.000.010" is "192.168.0.10", as its writer meant it, where
// the library would read "010" as octal. Nothing for any other text.
std::optional<std::string> DottedIpv4Address(const std::string& address);

// The PLC type that is reached by TSAPs rather than rack and slot, exactly as written.
inline constexpr std::string_view kTsapPlcType = "LOGO!";

// Whether a PLC type (as a run shows it) is reached by TSAPs rather than rack and slot.
bool ConnectsByTsaps(std::string_view plcType);

// Where one connection attempt goes for the address a profile names.
struct TControllerAddress {
  std::string Address;    // what the library is given; empty when a host name did not resolve
  bool Resolved = false;  // a host name was resolved to find it
  std::string Error;      // why a host name did not resolve: "cannot resolve host name <name>: <reason>"
};

// A dotted IPv4 address in plain decimal form; any other text that the library reads as an IPv4
// address itself unchanged; a host name resolved to its first IPv4 address (Snap7 speaks IPv4 only).
TControllerAddress ControllerAddress(const std::string& written);

// The connection types a run knows: the letter a profile chooses it by, the library's number
// and the trace's label.
struct TConnectionType {
  char Letter;
  std::uint16_t Type;
  std::string_view Label;
};
inline constexpr TConnectionType kConnectionTypes[] = {{'P', 1, "PG"}, {'O', 2, "OP"}, {'S', 3, "S7 Basic"}};

// The trace's label of a connection type: "PG", "OP", "S7 Basic", or the number itself.
std::string ConnectionTypeLabel(std::uint16_t type);

// "DD.MM.YY hh:mm" of a date-time, as the trace shows the controller's clock.
std::string FormatPlcClock(TDateTime dateTime);

// The rack and slot a connection request can carry: the request's TSAP holds the connection
// type in its high byte, the rack in 3 bits and the slot in 5 bits of its low byte, so any other
// value would reach another rack or slot, or another connection type.
inline constexpr std::int32_t kHighestRack = 7;
inline constexpr std::int32_t kHighestSlot = 31;

// Why a rack and slot cannot be asked for ("rack 8 is outside 0 to 7"); empty when they can.
std::string RackSlotError(std::int32_t rack, std::int32_t slot);

// Connects `client` to the controller: a rack or slot outside their fields fails without a
// request; an S7 CPU by rack and slot (one retry after 2 s when the
// first attempt leaves it unconnected), a LOGO! by TSAPs. A host name is resolved before each
// attempt; one that does not resolve fails that attempt. Nothing when connected, else the failure.
std::optional<TPlcFailure> ConnectPlc(TS7Client& client, const TPlcEndpoint& endpoint, TTraceSink& trace);

// The controller's clock as one read found it.
struct TPlcClock {
  TDateTime Clock = 0;  // 0 unless the read succeeded
  int Code = 0;         // the library's result
};

// Reads the controller's clock and traces it. A failed read leaves the clock at 0; nothing comes
// back only when the library call itself raised, which ends the run.
std::optional<TPlcClock> ReadPlcClock(TS7Client& client, TTraceSink& trace);

// Disconnects; the result is not looked at.
void DisconnectPlc(TS7Client& client);

}  // namespace morvane
