#include "sensor/check.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "base/failure.h"
#include "base/lines.h"
#include "base/numbers.h"
#include "base/platform.h"
#include "base/text.h"
#include "plc/connection.h"
#include "sensor/options.h"
#include "sensor/profile.h"

namespace morvane {

namespace {

// What a run would do otherwise than its writer meant, with where it stands: a profile line
// (from 1), or the parameters.
struct TFinding {
  std::size_t Line = 0;  // 0 for the parameters
  std::string Text;
  bool Note = false;  // advice that leaves the exit code alone
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerCase(c);
  return lower;
}

// Two hexadecimal digits of a byte.
std::string HexByte(unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  return {kHex[byte >> 4], kHex[byte & 15]};
}

// A character's code as "U+00FC".
std::string CodePoint(char32_t character) {
  std::string digits;
  for (int shift = character > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4) {
    digits += "0123456789ABCDEF"[(character >> shift) & 15];
  }
  return "U+" + digits;
}

// The file name at the end of a path: what the monitor passes as the first parameter.
std::string FileName(const std::string& path) {
  std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The shape of a key as a writer may have meant it: without case, dots, blanks, hyphens and
// underscores.
std::string KeyShape(std::string_view text) {
  std::string shape;
  for (char c : text) {
    if (c != '.' && c != ' ' && c != '\t' && c != '-' && c != '_') shape.push_back(LowerCase(c));
  }
  return shape;
}

// The key a line that a run ignores seems meant to carry: its text before the first ":"
// differs from a key's name only in case, dots, blanks, hyphens or underscores.
std::optional<std::string_view> MeantKey(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string shape = KeyShape(line.substr(0, colon));
  for (const TProfileKey& key : kProfileKeys) {
    if (!shape.empty() && KeyShape(key.Key.substr(0, key.Key.find(':'))) == shape) return key.Key;
  }
  return std::nullopt;
}

// Whether a line that a run ignores looks like a timer line: a star, a "T" in either case and a
// digit, with blanks missing or added.
bool LooksLikeTimerLine(std::string_view line) {
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  blanks();
  if (i >= line.size() || line[i] != '*') return false;
  ++i;
  blanks();
  if (i >= line.size() || LowerCase(line[i]) != 't') return false;
  ++i;
  blanks();
  return i < line.size() && line[i] >= '0' && line[i] <= '9';
}

// A finding for a line whose text is not UTF-8: the PRTG document reads such bytes as
// Windows-1252.
std::optional<std::string> EncodingFinding(std::string_view line) {
  std::size_t first = std::string_view::npos;
  std::size_t count = 0;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t length = Utf8SequenceLength(line.substr(at));
    if (length == 0) {
      if (count++ == 0) first = at;
      length = 1;
    }
    at += length;
  }
  if (count == 0) return std::nullopt;
  const auto byte = static_cast<unsigned char>(line[first]);
  std::string text = "not UTF-8: byte " + HexByte(byte) + " (column " + Decimal(static_cast<std::int64_t>(first) + 1) +
                     ") is read as Windows-1252 " + CodePoint(Windows1252Character(byte)) +
                     " in the PRTG document";
  if (count > 1) text += ", and " + Decimal(static_cast<std::int64_t>(count) - 1) + (count == 2 ? " more such byte" : " more such bytes");
  return text;
}

// Findings on the format words of one description: a word after ";" that names a format but
// does not choose it, because its case differs, because ";" follows it, or because a later
// format word overrules it.
void CheckFormatWords(std::size_t line, std::string_view description, std::vector<TFinding>& findings) {
  const std::string_view chosen = FormatWord(ChooseFormat(description, std::nullopt));
  for (std::size_t at = description.find(';'); at != std::string_view::npos; at = description.find(';', at + 1)) {
    std::string_view part = description.substr(at + 1);
    const bool last = part.find(';') == std::string_view::npos;
    part = part.substr(0, part.find(';'));
    const std::string_view word = part.substr(0, part.find(' '));
    for (std::string_view format : kFormatWords) {
      if (LowerCase(word) != LowerCase(format) || format == chosen) continue;
      std::string text = Quoted(";" + std::string(word));
      if (word != format) {
        text += " is no format word (format words are case-sensitive: \";" + std::string(format) + "\")";
      } else if (part == word && !last) {
        text += " is followed by \";\", so it chooses no format; end the description with it or put a blank after it";
      } else {
        text += " is overruled by \";" + std::string(chosen) + "\", which comes later in the order Int Bcd Sec mSec Min mMin";
      }
      findings.push_back({line, text + ": the value is in " + std::string(chosen)});
    }
  }
}

// Where the setting lines of a profile stand.
struct TSettingLines {
  std::map<std::string_view, std::size_t> Last;  // the line of each key's last occurrence
  std::size_t Lines = 0;                         // the number of lines read
  std::size_t At(std::string_view key) const {
    auto found = Last.find(key);
    return found == Last.end() ? 0 : found->second;
  }
};

// Findings on the parameters: what a run ends with, and what it leaves unread.
void CheckParameters(const std::vector<std::string>& parameters, const std::string& line,
                     const std::vector<std::string>& failures, std::vector<TFinding>& findings) {
  // Parameters after the fifth are lost; after the start of a comment that is what was meant.
  const bool commented = line.find(" #") != std::string::npos || line.find(" (") != std::string::npos;
  for (std::size_t i = kMaxParameters; i < parameters.size() && !commented; ++i) {
    if (parameters[i].empty()) continue;
    findings.push_back({0, Quoted(parameters[i]) + " is parameter " + Decimal(static_cast<std::int64_t>(i) + 1) +
                               ", the profile's name included: a run reads only the first five"});
  }
  for (const std::string& failure : failures) {
    findings.push_back({0, "a run ends with exit code 1: " + failure});
  }
  std::int32_t count = 0;
  if (std::optional<std::string> text = CountText(line); text && TryReadNumber(*text, count)) {
    if (count > kMaxTimers) {
      findings.push_back({0, ",No=" + *text + " is more than " + Decimal(kMaxTimers) + ": a run reads " +
                                 Decimal(kMaxTimers) + " timers"});
    } else if (count < 1) {
      findings.push_back({0, ",No=" + *text + " reads no timers"});
    }
    if (std::min(count, kMaxTimers) > 50) {
      findings.push_back({0, "note: " + Decimal(std::min(count, kMaxTimers)) +
                                 " channels; PRTG advises 50 or fewer per sensor: split the timers over several "
                                 "sensors with Strt=",
                          true});
    }
  }

  // The words after the profile's name, up to a comment (" #" or " ("), each a run of options
  // joined by commas.
  std::string_view rest = line;
  const std::string profile = Trim(parameters.empty() ? std::string() : parameters[0]);
  if (rest.starts_with(profile)) rest.remove_prefix(profile.size());
  rest = CutBefore(CutBefore(rest, " #"), " (");
  // The option word that `word` is in another case ("sec" is "Sec"), or nothing.
  auto option = [](std::string_view word) -> std::optional<std::string_view> {
    for (std::string_view known : kFormatWords) {
      if (LowerCase(word) == LowerCase(known)) return known;
    }
    if (LowerCase(word) == "trace") return "Trace";
    return std::nullopt;
  };
  // Keys a run finds anywhere in the parameter line.
  auto foundAnywhere = [](std::string_view piece) { return piece.starts_with("Strt=") || piece == "Profiler.Prf"; };
  bool afterComma = false;  // the previous word ended with ","
  for (std::size_t from = 0; from < rest.size();) {
    std::size_t end = std::min(rest.find(' ', from), rest.size());
    std::string_view word = rest.substr(from, end - from);
    from = end + 1;
    if (word.empty()) continue;
    bool first = true;
    for (std::size_t start = 0; start <= word.size();) {
      std::size_t stop = std::min(word.find(',', start), word.size());
      std::string_view piece = word.substr(start, stop - start);
      const bool lastPiece = stop == word.size();
      start = stop + 1;
      if (first) {
        first = false;
        if (afterComma && !piece.empty()) {
          findings.push_back({0, "a blank after a comma (\", " + std::string(piece) +
                                     "\"): a run does not read it as an option; remove the blank"});
          continue;
        }
        if (piece.empty() || foundAnywhere(piece)) continue;
        std::string lower = LowerCase(piece);
        std::string text = Quoted(piece) + " is not read: ";
        if (lower.starts_with("strt=")) {
          text += "the key is \"Strt=\" (case-sensitive)";
        } else if (lower.starts_with("no=")) {
          text += "the key is \",No=\" with its comma, e.g. \"Strt=0,No=8\"";
        } else if (lower == "profiler.prf") {
          text += "the key is \"Profiler.Prf\" (case-sensitive)";
        } else if (std::optional<std::string_view> known = option(piece)) {
          text += "an option needs its comma: \"," + std::string(*known) + "\"";
        } else {
          text = Quoted(piece) + " is no option: a run ignores it";
        }
        findings.push_back({0, text});
        continue;
      }
      if (piece.empty() || piece.starts_with("No=") || foundAnywhere(piece) || option(piece) == piece) {
        if (piece == "Trace" && !lastPiece) {
          findings.push_back({0, "\",Trace\" is followed by \",\": a run traces no raw timer words; put it last"});
        }
        continue;
      }
      std::string lower = LowerCase(piece);
      std::string text = Quoted("," + std::string(piece)) + " is not read: ";
      if (std::optional<std::string_view> known = option(piece)) {
        text += "options are case-sensitive (\"," + std::string(*known) + "\")";
      } else if (lower.starts_with("no=")) {
        text += "the key is \",No=\" (case-sensitive)";
      } else {
        text = Quoted("," + std::string(piece)) + " is no option: a run ignores it";
      }
      findings.push_back({0, text});
    }
    afterComma = word.ends_with(',');
  }
}

// Findings on the settings a run needs and reads, after the whole profile was read.
void CheckSettings(const TProfileSettings& profile, const std::optional<TControllerAddress>& target,
                   const TSettingLines& lines, std::vector<TFinding>& findings) {
  const std::size_t end = lines.Lines + 1;  // where a missing line is reported: after the last line
  auto required = [&](std::string_view key, const std::string& value) {
    std::size_t at = lines.At(key);
    if (at == 0) {
      findings.push_back({end, "the profile ends without an " + Quoted(key) +
                                   " line: a run stops with Error 1007 (Profile Parameters invalid...)"});
    } else if (value.empty()) {
      findings.push_back({at, Quoted(key) + " has no value: a run stops with Error 1007 (Profile Parameters invalid...)"});
    }
  };
  required("IP-Addr....: ", profile.IpAddress);
  required("SPS-Rack...: ", profile.RackText);
  required("SPS-Slot...: ", profile.SlotText);
  for (auto [key, value] : {std::pair{std::string_view("SPS-Rack...: "), &profile.RackText},
                            std::pair{std::string_view("SPS-Slot...: "), &profile.SlotText}}) {
    std::int32_t number = 0;
    if (!value->empty() && !TryReadNumber(*value, number)) {
      findings.push_back({lines.At(key), Quoted(*value) +
                                             " is not a whole number (a blank or a letter in it): a run ends with "
                                             "exit code 1"});
    }
  }

  const bool logo = ConnectsByTsaps(profile.PlcType);
  std::string type = LowerCase(Trim(profile.PlcType));
  if (!logo && (type == "logo!" || type == "logo")) {
    findings.push_back({lines.At("SPS-Type...: "),
                        Quoted(profile.PlcType) + " is not exactly \"LOGO!\": a run connects to an S7 CPU by rack and slot"});
  }
  if (!logo && profile.ConnectionType == 0) {
    findings.push_back({lines.At("SPS-ConTyp.: "),
                        "the connection type gives 0: only the first letter counts, P (PG), O (OP) or S (S7 Basic)"});
  }
  if (logo) {
    for (auto [key, value] : {std::pair{std::string_view("SPS-Local..: "), &profile.LocalTsap},
                              std::pair{std::string_view("SPS-Remote.: "), &profile.RemoteTsap}}) {
      if (TsapFromProfileText(*value) != 0) continue;
      std::size_t at = lines.At(key);
      findings.push_back({at == 0 ? end : at,
                          (at == 0 ? "the profile ends without an " + Quoted(key) + " line" : Quoted(*value) + " gives TSAP 0") +
                              ": a LOGO! is reached with TSAP 0; write two hexadecimal bytes with a separator, "
                              "e.g. \"01.00\""});
    }
  }

  if (target && !target->Error.empty()) {
    findings.push_back({lines.At("IP-Addr....: "), "a run reports a failed connection: " + target->Error});
  }
}

// The report's lines on the settings, as a run understands them.
void ReportSettings(const TProfileSettings& profile, const std::optional<TControllerAddress>& target,
                    std::string& report) {
  auto line = [&report](std::string_view label, const std::string& text) {
    report.append("  ").append(label).append(std::string(13 - label.size(), ' ')).append(text).append("\r\n");
  };
  auto missing = [](std::string_view key) { return "missing (no " + Quoted(key) + " value)"; };
  report.append("Settings:\r\n");

  if (!target) {
    line("Address", missing("IP-Addr....: "));
  } else if (!target->Error.empty()) {
    line("Address", Quoted(profile.IpAddress) + ": " + target->Error);
  } else if (target->Resolved) {
    line("Address", Quoted(profile.IpAddress) + ": host name, resolves to " + target->Address);
  } else {
    // A dotted address in its plain form, or another form as the library reads it.
    std::string plain = target->Address == profile.IpAddress
                            ? platform::NumericIpv4Address(target->Address).value_or(target->Address)
                            : target->Address;
    line("Address", Quoted(profile.IpAddress) + (plain == profile.IpAddress ? "" : " = " + plain));
  }
  for (auto [label, key, value] : {std::tuple{"Rack", "SPS-Rack...: ", &profile.RackText},
                                   std::tuple{"Slot", "SPS-Slot...: ", &profile.SlotText}}) {
    std::int32_t number = 0;
    if (value->empty()) {
      line(label, missing(key));
    } else if (!TryReadNumber(*value, number)) {
      line(label, Quoted(*value) + ": not a whole number");
    } else {
      line(label, Decimal(number) + (Decimal(number) == *value ? "" : " (" + Quoted(*value) + ")"));
    }
  }
  const bool logo = ConnectsByTsaps(profile.PlcType);
  line("PLC type", Quoted(profile.PlcType) + (logo ? ": a LOGO!, reached by TSAPs" : ": an S7 CPU, reached by rack and slot"));
  if (logo) {
    for (auto [label, value] : {std::pair{"Local TSAP", &profile.LocalTsap}, std::pair{"Remote TSAP", &profile.RemoteTsap}}) {
      std::uint16_t tsap = TsapFromProfileText(*value);
      line(label, Quoted(*value) + " = " + HexByte(static_cast<unsigned char>(tsap >> 8)) +
                      HexByte(static_cast<unsigned char>(tsap & 0xFF)) + " hex (" + Decimal(tsap) + ")");
    }
  } else {
    const std::uint16_t type = profile.ConnectionType;
    line("Connection", "type " + Decimal(type) + (type >= 1 && type <= 3 ? ", " + ConnectionTypeLabel(type) : ""));
  }
  line("Description", Quoted(profile.Description));
  line("SpsProfile", Quoted(profile.SpsProfile));
}

// The report's lines on the run's timers: which it reads and what each shows.
void ReportTimers(const std::string& parameterLine, const TRunOptions& options, const TTimerDescriptions& descriptions,
                  const std::vector<bool>& described, std::string& report) {
  const std::optional<TTimerFormat> override = options.Timers.FormatOverride;
  report.append("Run: ").append(Quoted(parameterLine)).append("\r\n");
  std::string timers = "  Timers       ";
  if (options.Count < 1) {
    timers += "none (No=" + Decimal(options.Count) + ")";
  } else {
    timers += "T" + Decimal(options.Start) + " to T" + Decimal(std::int64_t{options.Start} + options.Count - 1) +
              " (Strt=" + Decimal(options.Start) + ", No=" + Decimal(options.Count) + ")";
  }
  report.append(timers).append("\r\n");
  report.append("  Format       ")
      .append(!override ? "each timer's own" : "\"" + std::string(FormatWord(*override)) + "\" for every timer, also as the unit")
      .append("\r\n");
  report.append("  Trace        ")
      .append(TraceRequested(parameterLine) ? "Profiler.Trc in the home directory" : "none")
      .append(TraceRequested(parameterLine) && options.Timers.RawWords ? ", with the raw timer words" : "")
      .append("\r\n");
  for (std::int32_t i = 0; i < options.Count && i < static_cast<std::int32_t>(descriptions.size()); ++i) {
    const auto index = static_cast<std::size_t>(i);
    TTimerChannel channel = TimerChannel(std::int64_t{options.Start} + i, descriptions[index], override);
    std::string text = "  " + Quoted(channel.Name) + ", ";
    text += channel.Unit.empty() ? std::string("no unit") : "unit " + Quoted(channel.Unit);
    text += ", format " + std::string(FormatWord(channel.Format));
    if (!described[index]) text += ", no description line";
    report.append(text).append("\r\n");
  }
}

}  // namespace

std::string CheckedParameterLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> parameters = arguments;
  if (!parameters.empty()) parameters[0] = FileName(parameters[0]);
  return JoinParameters(parameters);
}

int CheckProfile(const std::vector<std::string>& arguments, std::string& report, std::string& error) {
  if (arguments.empty() || arguments[0].empty()) {
    error = "--check needs a profile: morvane --check <profile> [<parameters>...]";
    return kCheckUnreadable;
  }
  const std::string& path = arguments[0];
  if (!platform::FileExists(path)) {
    error = "cannot read the profile \"" + path + "\": there is no file of that name";
    return kCheckUnreadable;
  }

  // The parameter line a monitor's run would have: the profile's name, then the parameters.
  std::vector<std::string> parameters = arguments;
  parameters[0] = FileName(path);
  const std::string parameterLine = CheckedParameterLine(arguments);
  std::vector<std::string> failures;
  const TRunOptions options = ReadRunOptions(parameterLine, &failures);

  std::vector<TFinding> findings;
  TProfileSettings profile;
  TTimerDescriptions descriptions;
  std::vector<bool> described(descriptions.size(), false);
  TSettingLines lines;
  std::string descriptionLine;  // the last "Description: " line, whose text a run shows
  try {
    TLineReader reader(path);
    std::string text;
    while (reader.Next(text)) {
      const std::size_t number = ++lines.Lines;
      if (number == 1 && reader.SkippedByteOrderMark()) {
        findings.push_back({1, "the file begins with a UTF-8 byte-order mark, which a run skips"});
      }
      const TProfileLine read = ReadProfileLine(text);
      switch (read.Kind) {
        case plSetting:
          lines.Last[read.Key->Key] = number;
          ApplyProfileLine(read, text, options.Start, options.Count, profile, descriptions);
          if (read.Key->Key == "Description: ") descriptionLine = text;
          break;
        case plTimer:
          if (!read.Number) {
            findings.push_back({number, (text.find(": ") == std::string::npos
                                             ? std::string("a timer line without \": \" after its number")
                                             : "the timer number " + Quoted(read.NumberText) + " is not a whole number") +
                                            ": every run with this profile ends with exit code 1; a timer line is "
                                            "\"* T<number>: <description>\""});
            break;
          }
          ApplyProfileLine(read, text, options.Start, options.Count, profile, descriptions);
          if (std::int64_t index = std::int64_t{*read.Number} - options.Start;
              index >= 0 && index < options.Count && index < static_cast<std::int64_t>(described.size())) {
            described[static_cast<std::size_t>(index)] = true;
          }
          CheckFormatWords(number, read.Value, findings);
          if (std::optional<std::string> encoding = EncodingFinding(text)) findings.push_back({number, *encoding});
          break;
        case plComment:
          if (std::optional<std::string_view> key = MeantKey(text)) {
            findings.push_back({number, "a run ignores this line: it begins " +
                                            Quoted(Sub(text, 0, text.find(':') + 2)) + ", but the key is " +
                                            Quoted(*key) + ", 13 characters exactly as written here"});
          } else if (LooksLikeTimerLine(text)) {
            findings.push_back({number, "a run ignores this line: a timer line begins with \"* T\" and the "
                                        "number, e.g. \"* T5: Pump;s;Sec\""});
          }
          break;
      }
    }
  } catch (const TRunFailure& failure) {
    error = failure.what();
    return kCheckUnreadable;
  }
  if (std::optional<std::string> encoding = EncodingFinding(descriptionLine)) {
    findings.push_back({lines.At("Description: "), *encoding});
  }
  profile.PlcType = PlcTypeShown(profile.PlcType);
  std::optional<TControllerAddress> target;
  if (!profile.IpAddress.empty()) target = ControllerAddress(profile.IpAddress);
  CheckSettings(profile, target, lines, findings);
  CheckParameters(parameters, parameterLine, failures, findings);

  report.clear();
  report.append("Profile: ").append(Quoted(path)).append("\r\n");
  ReportSettings(profile, target, report);
  ReportTimers(parameterLine, options, descriptions, described, report);

  // Findings by line, those on the parameters last.
  std::stable_sort(findings.begin(), findings.end(), [](const TFinding& a, const TFinding& b) {
    return (a.Line == 0 ? SIZE_MAX : a.Line) < (b.Line == 0 ? SIZE_MAX : b.Line);
  });
  bool anyFinding = false;
  report.append(findings.empty() ? "No findings.\r\n" : "Findings:\r\n");
  for (const TFinding& finding : findings) {
    anyFinding = anyFinding || !finding.Note;
    report.append(finding.Line == 0 ? "parameters: " : "line " + Decimal(static_cast<std::int64_t>(finding.Line)) + ": ")
        .append(finding.Text)
        .append("\r\n");
  }
  return anyFinding ? kCheckFindings : kCheckClean;
}

}  // namespace morvane
