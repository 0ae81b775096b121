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
#include "plc/timers.h"
#include "sensor/channels.h"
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

// PRTG's advice on the most channels of one sensor.
constexpr std::int32_t kChannelsAdvised = 50;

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

// The consequence of a missing or empty setting that a run requires, as findings say it.
std::string StopsForMissingSetting() {
  std::string_view error = kMissingSettingError;
  std::size_t colon = error.find(": ");
  return "a run stops with " + std::string(error.substr(0, colon)) + " (" + std::string(error.substr(colon + 2)) + ")";
}

// Where a finding quotes a long text: its first 30 characters, then "...".
std::string Excerpt(std::string_view text) {
  return text.size() <= 30 ? Quoted(text) : Quoted(std::string(text.substr(0, 30)) + "...");
}

// What the cut of a field to 99 characters loses: in a description the word after a ";" or a
// blank that it cuts in two, and the text after it.
std::string LostText(std::string_view kept, std::string_view lost, bool description) {
  if (!description) return " and drops " + Excerpt(lost);
  const std::size_t head = kept.find_last_of("; ");
  const std::string_view keptPart = kept.substr(head == std::string_view::npos ? 0 : head + 1);
  const std::string_view lostPart = lost.substr(0, lost.find_first_of("; "));
  std::string text;
  if (!keptPart.empty() && !lostPart.empty()) {
    text = ", which cuts " + Quoted(std::string(keptPart) + std::string(lostPart)) + " to " + Quoted(keptPart);
    lost.remove_prefix(lostPart.size());
  }
  if (!lost.empty()) text += " and drops " + Excerpt(lost);
  return text;
}

// The value format a finding names: the timer's own, or the one the parameters set for all.
std::string FormatTail(TTimerFormat chosen, std::optional<TTimerFormat> override) {
  std::string text = ": the value is in " + std::string(FormatWord(chosen));
  if (override) text += " (\"," + std::string(FormatWord(*override)) + "\" in the parameters sets every timer's format)";
  return text;
}

// Findings on the format words of one description: a word after ";" that names a format but
// does not choose it, because its case differs, because ";" follows it, or because a later
// format word overrules it.
void CheckFormatWords(std::size_t line, std::string_view description, std::optional<TTimerFormat> override,
                      std::vector<TFinding>& findings) {
  const TTimerFormat own = ChooseFormat(description, std::nullopt);
  const std::string tail = FormatTail(ChooseFormat(description, override), override);
  for (const TFormatMention& mention : FormatMentions(description)) {
    if (mention.Format) {
      if (*mention.Format != own) {
        findings.push_back({line, Quoted(";" + std::string(mention.Text)) + " is overruled by \";" +
                                      std::string(FormatWord(own)) + "\", which comes later in the order " +
                                      FormatOrderText() + tail});
      }
      continue;
    }
    const std::string_view word = mention.Text.substr(0, mention.Text.find(';'));
    for (std::string_view format : kFormatWords) {
      if (LowerCase(word) != LowerCase(format) || format == FormatWord(own)) continue;
      if (word != format) {
        findings.push_back({line, Quoted(";" + std::string(word)) + " is no format word (format words are "
                                      "case-sensitive: \";" + std::string(format) + "\")" + tail});
      } else if (FormatOfWord(word) != own) {
        findings.push_back({line, Quoted(";" + std::string(word)) + " is followed by \";\", so it chooses no format; "
                                      "end the description with it or put a blank after it" + tail});
      }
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

// The option word a piece is in another case ("sec" is "Sec"), or nothing.
std::optional<std::string_view> OptionInOtherCase(std::string_view piece) {
  for (std::string_view known : kFormatWords) {
    if (LowerCase(piece) == LowerCase(known)) return known;
  }
  if (LowerCase(piece) == LowerCase(kRawWordsOption)) return kRawWordsOption;
  return std::nullopt;
}

// Findings on the parameters: what a run ends with, and what it leaves unread.
void CheckParameters(const std::vector<std::string>& parameters, const std::string& line, const TRunOptions& options,
                     const std::vector<std::string>& failures, std::vector<TFinding>& findings) {
  // Parameters after the fifth are lost; after the start of a comment that is what was meant.
  const bool commented = WithoutComment(line).size() != line.size();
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
    if (count > options.Count) {
      findings.push_back({0, std::string(kCountKey) + *text + " is more than " + Decimal(options.Count) +
                                 ": a run reads " + Decimal(options.Count) + " timers"});
    } else if (count < 1) {
      findings.push_back({0, std::string(kCountKey) + *text + " reads no timers"});
    }
    if (options.Count > kChannelsAdvised) {
      findings.push_back({0, "note: " + Decimal(options.Count) + " channels; PRTG advises " +
                                 Decimal(kChannelsAdvised) + " or fewer per sensor: split the timers over several "
                                 "sensors with " + std::string(kStartKey),
                          true});
    }
  }
  if (failures.empty() && options.Count >= 1) {
    const std::int64_t last = std::int64_t{options.Start} + options.Count - 1;
    if (options.Start < 0) {
      findings.push_back({0, std::string(kStartKey) + Decimal(options.Start) + " is below 0: timers are numbered from T0, so a run "
                                 "asks for timers that no controller has"});
    } else if (last > kHighestTimerOfAnyCpu) {
      findings.push_back({0, "the run reads T" + Decimal(options.Start) + " to T" + Decimal(last) +
                                 ": no S7 CPU has timers beyond T" + Decimal(kHighestTimerOfAnyCpu) +
                                 ", so the controller refuses the read"});
    }
  }

  std::vector<std::string_view> formats;  // the format options a run finds, in their order
  const std::string profile = Trim(parameters.empty() ? std::string() : parameters[0]);
  for (const TParameterPiece& piece : ParameterPieces(line, profile)) {
    const TPieceMeaning meaning = PieceMeaning(piece);
    if (meaning == pmFormat) formats.push_back(piece.Text);
    if (piece.FirstOfWord && piece.AfterCommaWord) {
      findings.push_back({0, "a blank after a comma (\", " + std::string(piece.Text) +
                                 "\"): a run does not read it as an option; remove the blank"});
      continue;
    }
    if (meaning != pmNothing) continue;
    const std::string lower = LowerCase(piece.Text);
    if (piece.FirstOfWord) {
      std::string text = Quoted(piece.Text) + " is not read: ";
      if (lower.starts_with(LowerCase(kStartKey))) {
        text += "the key is \"" + std::string(kStartKey) + "\" (case-sensitive)";
      } else if (lower.starts_with(LowerCase(kCountKey.substr(1)))) {
        text += "the key is \"" + std::string(kCountKey) + "\" with its comma, e.g. \"Strt=0,No=8\"";
      } else if (lower == LowerCase(kTraceRequest)) {
        text += "the key is \"" + std::string(kTraceRequest) + "\" (case-sensitive)";
      } else if (std::optional<std::string_view> known = OptionInOtherCase(piece.Text)) {
        text += "an option needs its comma: \"," + std::string(*known) + "\"";
      } else {
        text = Quoted(piece.Text) + " is no option: a run ignores it";
      }
      findings.push_back({0, text});
      continue;
    }
    if (piece.Text == kRawWordsOption) {
      findings.push_back({0, "\"," + std::string(kRawWordsOption) +
                                 "\" is followed by \",\": a run traces no raw timer words; put it last"});
      continue;
    }
    std::string text = Quoted("," + std::string(piece.Text)) + " is not read: ";
    if (std::optional<std::string_view> known = OptionInOtherCase(piece.Text)) {
      text += "options are case-sensitive (\"," + std::string(*known) + "\")";
    } else if (lower.starts_with(LowerCase(kCountKey.substr(1)))) {
      text += "the key is \"" + std::string(kCountKey) + "\" (case-sensitive)";
    } else {
      text = Quoted("," + std::string(piece.Text)) + " is no option: a run ignores it";
    }
    findings.push_back({0, text});
  }
  if (options.Timers.FormatOverride &&
      std::any_of(formats.begin(), formats.end(), [&](std::string_view word) { return word != formats.front(); })) {
    std::string words;
    for (std::string_view word : formats) words += (words.empty() ? "\"," : " and \",") + std::string(word) + "\"";
    findings.push_back({0, words + " each set the format of every timer: a run uses only \"," +
                               std::string(FormatWord(*options.Timers.FormatOverride)) + "\""});
  }
}

// Findings on the settings a run needs and reads, after the whole profile was read.
void CheckSettings(const TProfileSettings& profile, const std::optional<TControllerAddress>& target,
                   const TSettingLines& lines, std::vector<TFinding>& findings) {
  const std::size_t end = lines.Lines + 1;  // where a missing line is reported: after the last line
  for (const TProfileKey& key : kProfileKeys) {
    if (key.Rule != krRequired && key.Rule != krNumber) continue;
    if (std::size_t at = lines.At(key.Key); at == 0) {
      findings.push_back({end, "the profile ends without an " + Quoted(key.Key) + " line: " + StopsForMissingSetting()});
    } else if ((profile.*key.Text).empty()) {
      findings.push_back({at, Quoted(key.Key) + " has no value: " + StopsForMissingSetting()});
    }
  }
  for (const TProfileKey& key : kProfileKeys) {
    if (key.Rule != krNumber) continue;  // only keys with a text
    std::int32_t number = 0;
    const std::string& value = profile.*key.Text;
    if (!value.empty() && !TryReadNumber(value, number)) {
      findings.push_back({lines.At(key.Key), Quoted(value) + " is not a whole number (a blank or a letter in it): a "
                                                             "run ends with exit code 1"});
    }
  }

  const bool logo = ConnectsByTsaps(profile.PlcType);
  std::string type = LowerCase(Trim(profile.PlcType));
  if (!logo && (type == LowerCase(kTsapPlcType) || type + "!" == LowerCase(kTsapPlcType))) {
    findings.push_back({lines.At(kTypeKey),
                        Quoted(profile.PlcType) + " is not exactly " + Quoted(kTsapPlcType) + ": a run connects to an S7 CPU by rack and slot"});
  }
  if (!logo && profile.ConnectionType == 0) {
    std::string letters;
    for (const TConnectionType& known : kConnectionTypes) {
      letters += (letters.empty() ? "" : &known == std::end(kConnectionTypes) - 1 ? " or " : ", ") +
                 std::string(1, known.Letter) + " (" + std::string(known.Label) + ")";
    }
    findings.push_back({lines.At(kConnectionTypeKey), "the connection type gives 0: only the first letter counts, " + letters});
  }
  if (logo) {
    for (const TProfileKey& key : kProfileKeys) {
      if (key.Rule != krTsap || TsapFromProfileText(profile.*key.Text) != 0) continue;
      std::size_t at = lines.At(key.Key);
      findings.push_back({at == 0 ? end : at,
                          (at == 0 ? "the profile ends without an " + Quoted(key.Key) + " line"
                                   : Quoted(profile.*key.Text) + " gives TSAP 0") +
                              ": a LOGO! is reached with TSAP 0; write two hexadecimal bytes with a separator, "
                              "e.g. \"01.00\""});
    }
  }

  if (target && !target->Error.empty() && Trim(profile.IpAddress) != profile.IpAddress) {
    findings.push_back({lines.At(kAddressKey), "the address " + Quoted(profile.IpAddress) +
                                                   " begins or ends with a blank, which a run keeps in the host name"});
  }
  if (target && !target->Error.empty()) {
    findings.push_back({lines.At(kAddressKey), "a run reports a failed connection: " + target->Error});
  }
}

// The report's lines on the settings, as a run understands them; texts that are not UTF-8 shown
// as the monitors show them.
void ReportSettings(const TProfileSettings& profile, const std::optional<TControllerAddress>& target,
                    std::string& report) {
  auto line = [&report](std::string_view label, const std::string& text) {
    report.append("  ").append(label).append(std::string(13 - label.size(), ' ')).append(text).append("\r\n");
  };
  auto shown = [](const std::string& text) { return Quoted(ShownAsUtf8(text)); };
  auto missing = [](std::string_view key) { return "missing (no " + Quoted(key) + " value)"; };
  report.append("Settings:\r\n");

  if (!target) {
    line("Address", missing(kAddressKey));
  } else if (!target->Error.empty()) {
    line("Address", shown(profile.IpAddress) + ": " + ShownAsUtf8(target->Error));
  } else if (target->Resolved) {
    line("Address", shown(profile.IpAddress) + ": host name, resolves to " + target->Address);
  } else {
    // A dotted address in its plain form, or another form as the library reads it.
    std::string plain = target->Address == profile.IpAddress
                            ? platform::NumericIpv4Address(target->Address).value_or(target->Address)
                            : target->Address;
    line("Address", shown(profile.IpAddress) + (plain == profile.IpAddress ? "" : " = " + plain));
  }
  for (auto [label, key, value] : {std::tuple{"Rack", kRackKey, &profile.RackText},
                                   std::tuple{"Slot", kSlotKey, &profile.SlotText}}) {
    std::int32_t number = 0;
    if (value->empty()) {
      line(label, missing(key));
    } else if (!TryReadNumber(*value, number)) {
      line(label, shown(*value) + ": not a whole number");
    } else {
      line(label, Decimal(number) + (Decimal(number) == *value ? "" : " (" + shown(*value) + ")"));
    }
  }
  const bool logo = ConnectsByTsaps(profile.PlcType);
  line("PLC type", shown(profile.PlcType) + (logo ? ": a LOGO!, reached by TSAPs" : ": an S7 CPU, reached by rack and slot"));
  if (logo) {
    for (auto [label, value] : {std::pair{"Local TSAP", &profile.LocalTsap}, std::pair{"Remote TSAP", &profile.RemoteTsap}}) {
      std::uint16_t tsap = TsapFromProfileText(*value);
      line(label, shown(*value) + " = " + HexByte(static_cast<unsigned char>(tsap >> 8)) +
                      HexByte(static_cast<unsigned char>(tsap & 0xFF)) + " hex (" + Decimal(tsap) + ")");
    }
  } else {
    const std::uint16_t type = profile.ConnectionType;
    const std::string label = ConnectionTypeLabel(type);
    line("Connection", "type " + Decimal(type) + (label != Decimal(type) ? ", " + label : ""));
  }
  line("Description", shown(profile.Description));
  line("SpsProfile", shown(profile.SpsProfile));
}

// The report's lines on the run's timers: which it reads and what each shows.
void ReportTimers(const std::string& parameterLine, const TRunOptions& options, const TTimerDescriptions& descriptions,
                  const std::vector<bool>& described, std::string& report) {
  const std::optional<TTimerFormat> override = options.Timers.FormatOverride;
  report.append("Run: ").append(Quoted(ShownAsUtf8(parameterLine))).append("\r\n");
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
    std::string text = "  " + Quoted(ShownAsUtf8(channel.Name)) + ", ";
    text += channel.Unit.empty() ? std::string("no unit") : "unit " + Quoted(ShownAsUtf8(channel.Unit));
    text += ", format " + std::string(FormatWord(channel.Format));
    if (!described[index]) text += ", no description line";
    report.append(text).append("\r\n");
  }
}

// A finding for a line that shows the file is UTF-16, which a run reads as bytes and finds no
// setting in.
std::optional<std::string> Utf16Finding(std::size_t number, std::string_view text, bool& reported) {
  if (reported) return std::nullopt;
  const bool byteOrderMark = number == 1 && (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"));
  if (!byteOrderMark && text.find('\0') == std::string_view::npos) return std::nullopt;
  reported = true;
  return std::string("the file is UTF-16 (what Notepad calls \"Unicode\"): a run finds no setting and no timer ") +
         "line in it; save the profile as \"ANSI\" or UTF-8";
}

}  // namespace

std::string CheckedParameterLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> parameters = arguments;
  if (!parameters.empty()) parameters[0] = FileName(parameters[0]);
  return JoinParameters(parameters);
}

int CheckProfile(const std::vector<std::string>& arguments, std::string& report, std::string& error,
                 TControllerAddress (*address)(const std::string&)) {
  if (arguments.empty() || arguments[0].empty()) {
    error = "--check needs a profile: morvane --check <profile> [<parameters>...]";
    return kCheckUnreadable;
  }
  const std::string& path = arguments[0];
  if (platform::DirectoryExists(path)) {
    error = "cannot read the profile \"" + path + "\": it is a folder, not a file";
    return kCheckUnreadable;
  }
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
  std::map<std::int64_t, std::size_t> timerLines;  // the line of each timer's last description
  std::string descriptionLine;  // the last "Description: " line, whose text a run shows
  bool utf16 = false;
  try {
    TLineReader reader(path);
    std::string text;
    while (reader.Next(text)) {
      const std::size_t number = ++lines.Lines;
      if (number == 1 && reader.SkippedByteOrderMark()) {
        findings.push_back({1, "the file begins with a UTF-8 byte-order mark, which a run skips"});
      }
      if (std::optional<std::string> encoding = Utf16Finding(number, text, utf16)) findings.push_back({number, *encoding});
      if (std::size_t returns = reader.DroppedCarriageReturns(); returns > 0 && !utf16) {
        findings.push_back({number, Decimal(static_cast<std::int64_t>(returns)) +
                                        (returns == 1 ? " carriage return (CR)" : " carriage returns (CR)") +
                                        " without a line feed: a run ends no line there and reads the lines "
                                        "around it as one; save the profile with Windows line ends (CR LF)"});
      }
      const TProfileLine read = ReadProfileLine(text);
      if (!read.Lost.empty() && read.Kind != plComment) {
        std::string lost = "longer than " + Decimal(static_cast<std::int64_t>(kFieldLength)) +
                           " characters: a run reads only the first " + Decimal(static_cast<std::int64_t>(kFieldLength)) +
                           LostText(read.Value, read.Lost, read.Kind == plTimer);
        if (read.Kind == plTimer) {
          findings.push_back({number, "the description is " + lost +
                                          FormatTail(ChooseFormat(read.Value, options.Timers.FormatOverride),
                                                     options.Timers.FormatOverride)});
        } else {
          findings.push_back({number, "the value is " + lost});
        }
      }
      switch (read.Kind) {
        case plSetting:
          if (std::size_t earlier = lines.At(read.Key->Key); earlier != 0) {
            findings.push_back({number, "a second " + Quoted(read.Key->Key) + " line (the first is line " +
                                            Decimal(static_cast<std::int64_t>(earlier)) + "): a run uses the last one"});
          }
          lines.Last[read.Key->Key] = number;
          ApplyProfileLine(read, text, options.Start, options.Count, profile, descriptions);
          if (read.Key->Key == kDescriptionKey) descriptionLine = text;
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
          if (auto [earlier, first] = timerLines.try_emplace(*read.Number, number); !first) {
            findings.push_back({number, "a second line for T" + Decimal(*read.Number) + " (the first is line " +
                                            Decimal(static_cast<std::int64_t>(earlier->second)) +
                                            "): a run uses the last one"});
            earlier->second = number;
          }
          ApplyProfileLine(read, text, options.Start, options.Count, profile, descriptions);
          if (std::optional<std::size_t> index = TimerIndex(*read.Number, options.Start, options.Count)) {
            described[*index] = true;
          }
          CheckFormatWords(number, read.Value, options.Timers.FormatOverride, findings);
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
    if (reader.StoppedAtCtrlZ()) {
      findings.push_back({lines.Lines + 1, "a Ctrl-Z (byte 1A) begins this line: a run stops reading the profile "
                                           "here and ignores the rest of the file"});
    }
  } catch (const TRunFailure& failure) {
    error = failure.what();
    return kCheckUnreadable;
  }
  if (std::optional<std::string> encoding = EncodingFinding(descriptionLine)) {
    findings.push_back({lines.At(kDescriptionKey), *encoding});
  }
  profile.PlcType = PlcTypeShown(profile.PlcType);
  std::optional<TControllerAddress> target;
  if (!profile.IpAddress.empty()) target = address(profile.IpAddress);
  CheckSettings(profile, target, lines, findings);
  CheckParameters(parameters, parameterLine, options, failures, findings);

  report.clear();
  report.append("Profile: ").append(Quoted(ShownAsUtf8(path))).append("\r\n");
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
