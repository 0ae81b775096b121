// Opening and closing the run's one connection to the controller, and turning library results
// into trace lines and error reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plc/snap7.h"

namespace morvane {

struct TRunState;
class TSensorOutput;
class TTrace;

// Traces one library result and reports a failure in the output; true when `code` is 0.
bool CheckResult(int code, std::string_view operation, TSensorOutput& output, TTrace& trace);

// Four hexadecimal digits ("0100", or "$" and four digits) to a TSAP; 0 for any other length.
std::uint16_t TsapFromText(std::string_view text);

// An IPv4 address written with leading zeros ("192.168.000.010") in plain decimal form
// ("192.168.0.10"), as its writer meant it; the library would read "010" as octal. Any other text
// comes back unchanged.
std::string PlainIpv4Address(const std::string& address);

// "DD.MM.YY hh:mm" of a date-time.
std::string FormatPlcClock(TDateTime dateTime);

// Creates the client and connects: an S7 CPU by rack and slot (one retry after 2 s when the
// first attempt leaves it unconnected), a LOGO! by TSAPs. True when connected.
bool ConnectPlc(TRunState& run, TSensorOutput& output, TTrace& trace);

// Reads the controller's clock into the run and traces it. False only when the library call
// itself raised, which ends the run.
bool ReadPlcClock(TRunState& run, TTrace& trace);

void DisconnectPlc(TRunState& run);
void ReleasePlc(TRunState& run);

}  // namespace morvane
