/*
 * Produces the program's self-description: the help text, the version line and the plugin's
 * one-line usage. UsageText walks the fixed kUsage lines, ending each with CR LF, and in place of
 * the "<flavours>" line inserts one line per entry of Flavours(), with the marker padded to a
 * column and the usage continued beneath itself. InformationRequested answers only a command line
 * that is exactly "--help" or "--version". In plugin mode it also turns the CR LF ends into LF and
 * sets exit code 3.
 */
#include "sensor/usage.h"

#include <algorithm>
#include <string_view>

#include "base/version.h"
#include "output/flavours.h"

namespace morvane {

namespace {

// Where the flavours' lines go, one per marker, from the flavour table.
constexpr std::string_view kFlavourLines = "<flavours>";

// The width of the marker column in the flavours' lines.
constexpr std::size_t kMarkerColumn = 19;

// One line per entry; UsageText adds the CR LF line ends.
constexpr std::string_view kUsage[] = {
    "Usage: morvane <profile> [Strt=<first>,No=<count>[,<format>]] [Profiler.Prf]",
    "       check_morvane <profile path> [<parameters>...] [-w R] [-c R] [-t S]",
    "       morvane --check [--connect] <profile> [<parameters>...]",
    "       morvane --help | --version",
    "",
    "Reads a run of S7 timers from a controller once and prints one channel per",
    "timer for a network monitor.",
    "",
    "Parameter line: the parameters (at most five) joined with blanks. Keys are",
    "found anywhere in it, exactly as written here (case-sensitive):",
    "  <profile>      the profile file in the home directory, e.g. Plant1.Prf",
    "  Strt=<n>       first timer to read; default 0; ends at \",\" or the end",
    "  ,No=<n>        number of timers; default 4, at most 127; the comma is part",
    "                 of the key: \"Strt=10,No=8\" works, a lone \"No=8\" does not",
    "  ,Int ,Bcd ,Sec ,mSec ,Min ,mMin",
    "                 one value format for every timer; the word must be followed",
    "                 by a blank, a \",\" or the end of the line",
    "  Profiler.Prf   write the trace file Profiler.Trc in the home directory",
    "  ,Trace         with Profiler.Prf: trace the raw timer words as well",
    "  Example:       morvane Plant1.Prf Strt=10,No=8,Sec",
    "",
    "Profile: setting lines are a 13-character key and the value after it:",
    "  IP-Addr....: 192.168.0.10      SPS-Type...: S7-300 (or LOGO!)",
    "  SPS-Rack...: 0                 SPS-ConTyp.: PG (or OP, S7 Basic)",
    "  SPS-Slot...: 2                 SPS-Local..: 01.00 (LOGO! only)",
    "  SPS-Profile: Line 1            SPS-Remote.: 02.00 (LOGO! only)",
    "  Description: Press 4",
    "Timer lines: \"* T<number>: <channel name>;<unit>\" with an optional format",
    "word (Int Bcd Sec mSec Min mMin) after a \";\", e.g. \"* T12: Conveyor;s;Sec\".",
    "Item lines: \"* <address>:<type>: <description>\" for a value in a data block",
    "(S7-1200, S7-1500): DB1.DBW2:S5TIME, DB1.DBD4:TIME, DB1.DBX8.0:LTIME or",
    "DB1.DBX16.0:IEC_TIMER; with them the S5 timers are read only with Strt=.",
    "Every other line is a comment.",
    "",
    "Flavour: an empty marker file in the directory the monitor starts it in:",
    kFlavourLines,
    "Without a marker it reads PRTG's installation path from C:\\Prtg_Path.Txt",
    "and uses the \"Custom Sensors\\EXEXML\" folder there that holds",
    "Morvane.PrtgXml.",
    "",
    "As check_morvane (a link to the program, or a copy named so) it is a plugin",
    "whatever markers it finds: the home is the profile's folder, and after the",
    "profile it takes the plugin's own options:",
    "  -w, --warning=RANGE   warning limits: 10 (outside 0..10), 10:, ~:10,",
    "                        10:20, @10:20 (inside); T<n>=RANGE for one timer of",
    "                        the run, DB1.DBD4=RANGE for one item; one RANGE for",
    "                        all and such items joined with \",\"",
    "  -c, --critical=RANGE  critical limits, the same way",
    "  -t, --timeout=SECONDS[:STATE]",
    "                        the run's deadline, 1 to 120 (default 20); passing",
    "                        while the controller is reached or read, CRITICAL",
    "                        or STATE: ok, warning, critical, unknown",
    "  Example:  check_morvane /srv/morvane/Plant1.Prf Strt=10,No=8 -w 120 -c T10=300",
    "Any other word after the profile that begins with \"-\" ends the run UNKNOWN.",
    "In a home marked Morvane.Nagios, morvane takes these options too.",
    "",
    "--check reads a profile (a path) with the parameters a monitor would pass,",
    "exactly as a run does, without contacting the controller: it prints every",
    "setting as understood, the run's timers and the findings (\"line N: ...\",",
    "\"parameters: ...\"); exit code 0 without findings, 1 with, 2 when the",
    "profile cannot be read. As check_morvane, or with a Morvane.Nagios marker",
    "in the profile's folder, it also explains -w, -c and -t: each channel's",
    "limits, the deadline, and each option a run refuses.",
    "--check --connect then probes the controller, reading only: the address,",
    "TCP to port 102, the S7 connection, its identity, clock and the run's timers",
    "read once, with what a refusal means; exit code 0 when a run would succeed,",
    "1 when something would fail, 2 when the profile cannot be read.",
    "",
    "The README describes every key, output and message.",
};

// "  <marker>  <usage>", with each further line of the usage under the first.
void AppendFlavourLines(std::string& text) {
  // Lines follow the order of the flavour table; a flavour's Usage may hold LFs, and each one
  // starts a further line.
  for (const TFlavour& flavour : Flavours()) {
    std::string_view usage = flavour.Usage;
    text.append("  ").append(flavour.Marker);
    // Pads the marker to the column: a 14-character marker gets 19 - 14 = 5 blanks, so the usage
    // starts at character 21 of the line; a marker of 19 or more characters still gets one blank,
    // because min caps the subtraction at 18.
    text.append(kMarkerColumn - std::min(kMarkerColumn - 1, flavour.Marker.size()), ' ');
    for (std::size_t end = usage.find('\n'); end != std::string_view::npos; end = usage.find('\n')) {
      // Continuation lines get 2 + 19 = 21 blanks, the width of the indent plus the marker column,
      // so they start under the first line's usage.
      text.append(usage.substr(0, end)).append("\r\n").append(2 + kMarkerColumn, ' ');
      usage.remove_prefix(end + 1);
    }
    // The last piece has no LF of its own; a usage without any LF is written here whole.
    text.append(usage).append("\r\n");
  }
}

}  // namespace

std::string UsageText() {
  std::string text;
  for (std::string_view line : kUsage) {
    // The placeholder is found by its content and is never printed itself; moving it within kUsage
    // moves the flavour lines with it.
    if (line == kFlavourLines) {
      AppendFlavourLines(text);
      continue;
    }
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

std::string PluginUsageLine() {
  return "Usage: check_morvane <profile path> [Strt=<first>,No=<count>[,<format>]] [-w RANGE] [-c RANGE] "
         "[-t SECONDS[:STATE]]";
}

// Name and version joined by one blank; InformationRequested changes only the line end in plugin
// mode.
std::string VersionText() { return std::string(kProgramName) + " " + kProgramVersion + "\r\n"; }

std::optional<TInformation> InformationRequested(const std::vector<std::string>& arguments, TRunMode mode) {
  // With a second argument, as in "--help x", neither word is looked at.
  if (arguments.size() != 1) return std::nullopt;
  TInformation information;
  if (arguments[0] == "--help") {
    information.Text = UsageText();
  } else if (arguments[0] == "--version") {
    information.Text = VersionText();
  } else {
    return std::nullopt;
  }
  if (mode == rmPlugin) {
    std::string& text = information.Text;
    // Erases only the CR of each CR LF; at then points at the LF that stayed, and the next search
    // starts there, so "a\r\nb\r\n" becomes "a\nb\n" in one pass.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    information.ExitCode = 3;  // UNKNOWN
  }
  return information;
}

}  // namespace morvane
