// morvane --check --connect: the run's steps with the controller taken one at a time, each
// reported with what it means, so that an administrator learns why a controller cannot be read.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Probes the controller of the profile at `path` with the run's parameter line: the address as
// written and resolved, TCP to port 102, the S7 connection, the controller's identity, its clock
// and the run's timers read once. Only reads; ends within the run deadline. Appends the report
// (lines ending with CR LF) to `report` and returns kCheckClean when a run would succeed, else
// kCheckFindings.
int ProbeController(const std::string& path, std::string_view parameterLine, std::string& report);

// The controller family an order code names ("6ES7 214-..." an S7-1200); empty when unknown.
std::string_view FamilyOfOrderCode(std::string_view orderCode);

}  // namespace morvane
