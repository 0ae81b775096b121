// morvane --check --connect: the run's steps with the controller taken one at a time, each
// reported with what it means, so that an administrator learns why a controller cannot be read.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace morvane {

// Probes the controller of the profile at `path` with the run's parameter line: the address as
// written and resolved, TCP to port 102, the S7 connection, the controller's identity, its clock
// and the run's timers read once. Only reads; names each stage it enters to `deadline`. Appends the report
// (lines ending with CR LF) to `report` and returns kCheckClean when a run would succeed, else
// kCheckFindings.
// Each line is appended under `Lock`, so that the run deadline can end the report between lines.
struct TProbeText {
  std::string Text;
  std::timed_mutex Lock;
};
class TRunDeadline;
// `plugin` when the run takes the plugin's options, so that it ends UNKNOWN where it cannot go on.
int ProbeController(const std::string& path, std::string_view parameterLine, TProbeText& report,
                    TRunDeadline* deadline = nullptr, bool plugin = false);

// The lines that end a probe stopped by the run deadline, `message` naming the stage.
std::string ProbeDeadlineLines(std::string_view message);

// The controller family an order code names ("6ES7 214-..." an S7-1200); empty when unknown.
std::string_view FamilyOfOrderCode(std::string_view orderCode);

}  // namespace morvane
