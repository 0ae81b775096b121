#include "sensor/plan.h"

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
#include "output/flavours.h"
#include "plc/timers.h"
#include "sensor/channels.h"
#include "sensor/items.h"

namespace morvane {

namespace {

// PRTG's advice on the most channels of one sensor.
constexpr std::int32_t kChannelsAdvised = 50;




// A character's code as "U+00FC".
std::string CodePoint(char32_t character) {
  std::string digits;
  for (int shift = character > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4) {
    digits += kHexDigits[(character >> shift) & 15];
  }
  return "U+" + digits;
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

// Whether a line that a run ignores looks like an item line: a star, blanks, an optional "%",
// "DB" in any case and a digit.
bool LooksLikeItemLine(std::string_view line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line[i] != '*') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i != std::string_view::npos && line[i] == '%') ++i;
  return i != std::string_view::npos && i + 2 < line.size() && LowerCase(line[i]) == 'd' && LowerCase(line[i + 1]) == 'b' &&
         line[i + 2] >= '0' && line[i + 2] <= '9';
}

// A note for a line whose text is not UTF-8: the PRTG document reads such bytes as
// Windows-1252, as a profile saved as "ANSI" means them.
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
  return "note: " + text;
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

// The time a unit names ("s", "Sec" and "seconds" name seconds), without case and a closing dot;
// empty for a unit that names no time.
std::string_view TimeOfUnit(std::string_view unit) {
  static constexpr std::pair<std::string_view, std::string_view> kUnits[] = {
      {"ms", "milliseconds"},  {"msec", "milliseconds"}, {"msecs", "milliseconds"}, {"millisecond", "milliseconds"},
      {"milliseconds", "milliseconds"}, {"s", "seconds"}, {"sec", "seconds"}, {"secs", "seconds"},
      {"second", "seconds"},   {"seconds", "seconds"},   {"sek", "seconds"},        {"min", "minutes"},
      {"mins", "minutes"},     {"minute", "minutes"},    {"minutes", "minutes"},    {"mmin", "thousandths of a minute"},
      {"h", "hours"},          {"hr", "hours"},          {"hrs", "hours"},          {"hour", "hours"},
      {"hours", "hours"},
  };
  std::string word = LowerCase(Trim(unit));
  if (word.ends_with('.')) word.pop_back();
  for (auto [name, time] : kUnits) {
    if (word == name) return time;
  }
  return {};
}

// The time a format's values count; empty for a format whose value is a plain number.
std::string_view TimeOfFormat(TTimerFormat format) {
  switch (format) {
    case tfSec: return "seconds";
    case tfMSec: return "milliseconds";
    case tfMin: return "minutes";
    case tfMMin: return "thousandths of a minute";
    case tfInt:
    case tfBcd: break;
  }
  return {};
}

// A finding for a description whose unit names another time than its value counts: the
// monitor would show milliseconds as seconds.
std::optional<std::string> UnitFinding(std::string_view description, std::optional<TTimerFormat> override) {
  if (override) return std::nullopt;  // the format's word is then the unit
  const TTimerChannel channel = TimerChannel(0, description, std::nullopt);
  const std::string_view unitTime = TimeOfUnit(channel.Unit);
  const std::string_view formatTime = TimeOfFormat(channel.Format);
  if (unitTime.empty() || unitTime == formatTime) return std::nullopt;
  return "the unit " + Quoted(channel.Unit) + " names " + std::string(unitTime) + ", but the value is in " +
         std::string(FormatWord(channel.Format)) +
         (formatTime.empty() ? ", a number without a time unit" : " (" + std::string(formatTime) + ")") +
         ": a run shows it with a unit it is not in; choose the format of the unit (e.g. \";s;Sec\") or write the "
         "unit of the format";
}

// The option word a piece is in another case ("sec" is "Sec"), or nothing.
std::optional<std::string_view> OptionInOtherCase(std::string_view piece) {
  for (std::string_view known : kFormatWords) {
    if (LowerCase(piece) == LowerCase(known)) return known;
  }
  if (LowerCase(piece) == LowerCase(kRawWordsOption)) return kRawWordsOption;
  return std::nullopt;
}

// Findings on keys in the comment of the parameter line: a run searches its keys in the whole
// line, so a key after " #" or " (" still sets what the run does; only the trace leaves the
// comment out.
void CheckComment(std::string_view line, std::string_view profile, std::vector<TFinding>& findings) {
  // The profile's name comes first and begins no comment, whatever it holds.
  const std::size_t name = !profile.empty() && line.starts_with(profile) ? profile.size() : 0;
  const std::string_view before = line.substr(0, name + WithoutComment(line.substr(name)).size());
  if (before.size() == line.size()) return;
  const std::string where = " in the comment (after " + Quoted(line.substr(before.size(), 2)) + ") is read by a run, "
                            "which searches the whole parameter line: ";
  const std::string remove = "; take it out of the comment or put the comment after it";
  // A run reads the first "Strt=" and the first ",No=" of the line.
  auto inComment = [&](std::string_view key) {
    const std::size_t at = line.find(key);
    return at != std::string_view::npos && at >= before.size();
  };
  if (inComment(kStartKey)) {
    findings.push_back({0, Quoted(kStartKey) + where + "its timers start at " + Quoted(StartText(line).value_or("")) + remove});
  }
  if (inComment(kCountKey)) {
    findings.push_back({0, Quoted(kCountKey) + where + "it reads " + Quoted(CountText(line).value_or("")) + " timers" + remove});
  }
  if (std::optional<TTimerFormat> format = FormatOverride(line); format && format != FormatOverride(before)) {
    findings.push_back({0, "\"," + std::string(FormatWord(*format)) + "\"" + where + "it sets the format of every timer" + remove});
  }
  if (RawWordsRequested(line) != RawWordsRequested(before)) {
    findings.push_back({0, "\"," + std::string(kRawWordsOption) + "\"" + where + "it traces the raw timer words" + remove});
  }
  if (TraceRequested(line) != TraceRequested(before)) {
    findings.push_back({0, Quoted(kTraceRequest) + where + "it writes the trace file" + remove});
  }
}

// How a finding names the end of a run that cannot go on: a plugin run ends UNKNOWN.
std::string RunEnds(const TPluginOptions* plugin) {
  return plugin != nullptr ? "a run ends UNKNOWN (exit code 3)" : "a run ends with exit code 1";
}

// The same for a fault of the profile, which ends every run with it.
std::string EveryRunEnds(const TPluginOptions* plugin) {
  return plugin != nullptr ? "every run with this profile ends UNKNOWN (exit code 3)"
                           : "every run with this profile ends with exit code 1";
}

// Whether a piece is a word that the plugin run refuses as an unknown option, which its own
// finding names: a parameter after the profile that begins with "-".
bool RefusedOption(const TParameterPiece& piece, const std::vector<std::string>& parameters, const TPluginOptions* plugin) {
  if (plugin == nullptr || !piece.FirstOfWord || !piece.Text.starts_with('-')) return false;
  return std::any_of(parameters.begin() + (parameters.empty() ? 0 : 1), parameters.end(),
                     [&piece](const std::string& parameter) { return parameter.starts_with(piece.Text); });
}

// A finding for the plugin's options in the parameters of a run that does not take them: they are
// ordinary parameters there.
void CheckPluginWords(const std::vector<std::string>& parameters, std::vector<TFinding>& findings) {
  std::vector<std::string> copy = parameters;
  const TPluginOptions taken = TakePluginOptions(copy);
  if (taken.Taken.empty()) return;
  std::string options;
  for (std::size_t i = 0; i < taken.Taken.size(); ++i) {
    options += (i == 0 ? "" : i + 1 == taken.Taken.size() ? " and " : ", ") + taken.Taken[i];
  }
  findings.push_back({0, options + (taken.Taken.size() == 1 ? " is an option" : " are options") +
                             " of the plugin, which only check_morvane and a home marked " +
                             std::string(PluginFlavour().Marker) + " take: here a run reads " +
                             (taken.Taken.size() == 1 ? "its words" : "their words") +
                             " as ordinary parameters, which count among the five"});
}

// Findings on the parameters: what a run ends with, and what it leaves unread. `plugin` holds the
// plugin's options when a run takes them out of the parameters.
void CheckParameters(const std::vector<std::string>& parameters, const std::string& line, const TRunOptions& options,
                     const std::vector<std::string>& failures, const TPluginOptions* plugin,
                     std::vector<TFinding>& findings) {
  // Parameters after the fifth are lost; after the start of a comment that is what was meant.
  const bool commented = WithoutComment(line).size() != line.size();
  for (std::size_t i = kMaxParameters; i < parameters.size() && !commented; ++i) {
    if (parameters[i].empty()) continue;
    findings.push_back({0, Quoted(parameters[i]) + " is parameter " + Decimal(static_cast<std::int64_t>(i) + 1) +
                               ", the profile's name included: a run reads only the first five"});
  }
  for (const std::string& failure : failures) {
    findings.push_back({0, RunEnds(plugin) + ": " + failure});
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
    } else if (std::optional<TPlcFailure> beyond = BeyondReach({arTimers, 0, options.Start, options.Count, wlTimer})) {
      findings.push_back({0, "the run reads T" + Decimal(options.Start) + " to T" + Decimal(last) +
                                 ": a request names timers up to T" + Decimal(HighestAddress(arTimers)) +
                                 ", so a run asks the controller nothing and ends with the error \"" + beyond->Operation +
                                 ": " + beyond->Error + "\""});
    } else if (last > kHighestTimerOfAnyCpu) {
      findings.push_back({0, "the run reads T" + Decimal(options.Start) + " to T" + Decimal(last) +
                                 ": no S7 CPU has timers beyond T" + Decimal(kHighestTimerOfAnyCpu) +
                                 ", so the controller refuses the read"});
    }
  }

  const std::string profile = Trim(parameters.empty() ? std::string() : parameters[0]);
  CheckComment(line, profile, findings);

  std::vector<std::string_view> formats;  // the format options a run finds, in their order
  for (const TParameterPiece& piece : ParameterPieces(line, profile)) {
    const TPieceMeaning meaning = PieceMeaning(piece);
    if (meaning == pmFormat) formats.push_back(piece.Text);
    if (piece.FirstOfWord && piece.AfterCommaWord) {
      findings.push_back({0, "a blank after a comma (\", " + std::string(piece.Text) +
                                 "\"): a run does not read it as an option; remove the blank"});
      continue;
    }
    if (meaning != pmNothing || RefusedOption(piece, parameters, plugin)) continue;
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
  if (plugin == nullptr) CheckPluginWords(parameters, findings);
}

// Findings on the settings a run needs and reads, after the whole profile was read.
void CheckSettings(const TProfileSettings& profile, const std::optional<TControllerAddress>& target,
                   const TSettingLines& lines, const TPluginOptions* plugin, std::vector<TFinding>& findings) {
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
      findings.push_back({lines.At(key.Key), Quoted(value) + " is not a whole number (a blank or a letter in it): " +
                                                 RunEnds(plugin)});
    }
  }

  const bool logo = ConnectsByTsaps(profile.PlcType);
  std::int32_t rack = 0;
  std::int32_t slot = 0;
  if (!logo && TryReadNumber(profile.RackText, rack) && TryReadNumber(profile.SlotText, slot)) {
    if (std::string error = RackSlotError(rack, slot); !error.empty()) {
      findings.push_back({lines.At(error.starts_with("rack") ? kRackKey : kSlotKey),
                          error + ": a connection request holds the rack in 3 bits and the slot in 5, so a run "
                                  "ends with a failed connection (\"Unit Connection: SPS " + error + "\")"});
    }
  }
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

// Whether a run reads S5 timers: always without item lines, and with them only when the
// parameter line names the timers ("Strt=" or ",No=").
bool ReadsTimers(const std::vector<TItemLine>& items, std::string_view parameterLine) {
  return items.empty() || StartText(parameterLine) || CountText(parameterLine);
}

// The channels of the run's timers, Start to Start + Count - 1 (at most kMaxTimers), as one read
// of the timer area.
void PlanTimers(const TTimerDescriptions& descriptions, const std::vector<bool>& described, TRunPlan& plan) {
  const TRunOptions& options = plan.Options;
  plan.Reads.push_back({arTimers, 0, options.Start, options.Count, wlTimer});
  const std::size_t count = static_cast<std::size_t>(std::clamp(options.Count, 0, kMaxTimers));
  plan.Channels.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t timer = std::int64_t{options.Start} + static_cast<std::int64_t>(i);
    // Built in place in the list, its name taken over from the timer's channel.
    TTimerChannel named = TimerChannel(timer, descriptions[i], options.Timers.FormatOverride);
    TPlanChannel& channel = plan.Channels.emplace_back();
    channel.Read = plan.Reads.size() - 1;
    channel.Offset = 2 * i;
    channel.Timer = timer;
    channel.Name = std::move(named.Name);
    channel.Unit = named.Unit;
    channel.Format = named.Format;
    channel.Described = described[i];
  }
}


// Bytes read high byte first as an unsigned number.
std::uint64_t BigEndian(const std::uint8_t* at, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value << 8 | at[i];
  return value;
}

// Milliseconds in a time format, truncated toward zero: mSec as they are, Sec, Min and mMin
// (sixtieths of a second's thousandths, as for timer words) divided.
std::int64_t FromMilliseconds(std::int64_t milliseconds, TTimerFormat format) {
  if (format == tfSec) return milliseconds / 1000;
  if (format == tfMin) return milliseconds / 60000;
  if (format == tfMMin) return milliseconds / 60;
  return milliseconds;
}

// A TIME's value in a format: Int (and Bcd, which no TIME has) the milliseconds themselves.
std::int64_t TimeValue(const std::uint8_t* at, TTimerFormat format) {
  const std::int64_t milliseconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(BigEndian(at, 4)));
  return format == tfInt || format == tfBcd ? milliseconds : FromMilliseconds(milliseconds, format);
}

// The decoder of an item type.
TDecoder ItemDecoder(TItemType type) {
  static constexpr TDecoder kDecoders[] = {dcTimerWord, dcTime, dcLTime, dcIecTimer};
  return kDecoders[type];
}

// One read and one channel per item line, in profile order; a later line for the same value and
// type takes the place of an earlier one. A line a run cannot read is a run failure that quotes
// it (a run plan), or a finding (an explained one).
void PlanItems(const std::vector<TItemLine>& lines, TPlanMode mode, TRunPlan& plan) {
  std::map<std::tuple<std::int32_t, std::int32_t, TItemType>, std::size_t> channels;  // the channel of each value
  std::map<std::tuple<std::int32_t, std::int32_t, TItemType>, std::size_t> lineOf;    // its last line
  for (const TItemLine& line : lines) {
    const TItemParse parse = ParseItem(line.Address, line.Type);
    if (!parse.Item) {
      if (mode == planRun) throw TRunFailure("item line \"" + line.Address + ":" + line.Type + "\": " + parse.Error);
      plan.Findings.push_back({line.Line, parse.Error + ": " + EveryRunEnds(plan.Plugin ? &*plan.Plugin : nullptr) +
                                              "; an item line is \"* <address>:<type>: <description>\""});
      continue;
    }
    const TItemSpec& item = *parse.Item;
    if (mode == planExplained) {
      CheckFormatWords(line.Line, line.Description, plan.Options.Timers.FormatOverride, plan.Findings);
      if (item.Type != itS5Time && ChooseFormat(line.Description, plan.Options.Timers.FormatOverride) == tfBcd) {
        plan.Findings.push_back({line.Line, "Bcd applies to S5TIME words only: a run shows this " +
                                                std::string(kItemTypeNames[item.Type]) + " as Int, the raw number"});
      }
      const auto key = std::make_tuple(item.Db, item.Offset, item.Type);
      if (auto [earlier, first] = lineOf.try_emplace(key, line.Line); !first) {
        plan.Findings.push_back({line.Line, "a second line for " + item.Address + ":" + std::string(kItemTypeNames[item.Type]) +
                                                " (the first is line " + Decimal(static_cast<std::int64_t>(earlier->second)) +
                                                "): a run uses the last one"});
        earlier->second = line.Line;
      }
    }
    TTimerChannel named = NamedChannel(item.Address, line.Description, plan.Options.Timers.FormatOverride);
    TPlanChannel channel{plan.Reads.size(), 0, ItemDecoder(item.Type), 0, std::move(named.Name),
                         std::string(named.Unit), named.Format, true, item.Address, kItemTypeNames[item.Type]};
    const auto key = std::make_tuple(item.Db, item.Offset, item.Type);
    if (auto [earlier, first] = channels.try_emplace(key, plan.Channels.size()); !first) {
      channel.Read = plan.Channels[earlier->second].Read;
      plan.Channels[earlier->second] = std::move(channel);
      continue;
    }
    plan.Reads.push_back({arDataBlock, item.Db, item.Offset, ItemTypeBytes(item.Type), wlByte});
    plan.Channels.push_back(std::move(channel));
  }
}

}  // namespace

std::size_t DecoderBytes(TDecoder decoder) {
  static constexpr std::size_t kBytes[] = {2, 4, 8, 16};
  return kBytes[decoder];
}

TDecoded DecodeChannel(const TPlanChannel& channel, const std::vector<std::uint8_t>& bytes) {
  TDecoded decoded;
  if (channel.Offset + DecoderBytes(channel.Decoder) > bytes.size()) return decoded;
  const std::uint8_t* at = bytes.data() + channel.Offset;
  if (channel.Decoder == dcTimerWord) {
    decoded.Word = static_cast<std::uint16_t>(at[0] << 8 | at[1]);
    if (std::optional<std::int32_t> value = DecodeTimer(decoded.Word, channel.Format)) decoded.Value = *value;
    return decoded;
  }
  if (channel.Decoder == dcLTime) {
    const std::int64_t nanoseconds = static_cast<std::int64_t>(BigEndian(at, 8));
    decoded.Value = channel.Format == tfInt || channel.Format == tfBcd
                        ? nanoseconds
                        : FromMilliseconds(nanoseconds / 1000000, channel.Format);
    return decoded;
  }
  const std::size_t elapsed = channel.Decoder == dcIecTimer ? 8 : 0;
  decoded.Value = TimeValue(at + elapsed, channel.Format);
  if (channel.Decoder == dcIecTimer) {
    decoded.Pt = TimeValue(at + 4, channel.Format);
    decoded.In = (at[12] & 0x02) != 0;
    decoded.Q = (at[12] & 0x04) != 0;
  }
  return decoded;
}

TRunPlan ReadRunPlan(const std::string& path, const std::string& parameterLine, TPlanMode mode,
                     const std::vector<std::string>& parameters, TControllerAddress (*address)(const std::string&),
                     const TPluginOptions* plugin) {
  TRunPlan plan;
  plan.ParameterLine = parameterLine;
  plan.Tracing = TraceRequested(parameterLine);
  TTimerDescriptions descriptions;
  std::vector<bool> described(descriptions.size(), false);
  if (mode == planRun) {
    plan.Options = ReadRunOptions(parameterLine);
    std::vector<TItemLine> items;
    ReadProfile(path, plan.Options.Start, plan.Options.Count, plan.Profile, descriptions, &items);
    plan.Profile.PlcType = PlcTypeShown(plan.Profile.PlcType);
    if (ReadsTimers(items, parameterLine)) PlanTimers(descriptions, described, plan);
    PlanItems(items, mode, plan);
    return plan;
  }

  plan.Options = ReadRunOptions(parameterLine, &plan.OptionFailures);
  std::map<std::int64_t, std::size_t> timerLines;  // the line of each timer's last description
  std::vector<TItemLine> items;
  std::string descriptionLine;  // the last "Description: " line, whose text a run shows
  bool utf16 = false;
  {
    TLineReader reader(path);
    std::string text;
    while (reader.Next(text)) {
      const std::size_t number = ++plan.Lines.Lines;
      if (number == 1 && reader.SkippedByteOrderMark()) {
        plan.Findings.push_back({1, "note: the file begins with a UTF-8 byte-order mark, which a run skips", true});
      }
      if (std::optional<std::string> encoding = Utf16Finding(number, text, utf16)) plan.Findings.push_back({number, *encoding});
      if (std::size_t returns = reader.DroppedCarriageReturns(); returns > 0 && !utf16) {
        plan.Findings.push_back({number, Decimal(static_cast<std::int64_t>(returns)) +
                                        (returns == 1 ? " carriage return (CR)" : " carriage returns (CR)") +
                                        " without a line feed: a run ends no line there and reads the lines "
                                        "around it as one; save the profile with Windows line ends (CR LF)"});
      }
      const TProfileLine read = ReadProfileLine(text);
      const std::size_t formatNamedFrom = plan.Findings.size();  // findings from here on name the value's format
      if (!read.Lost.empty() && read.Kind != plComment) {
        std::string lost = "longer than " + Decimal(static_cast<std::int64_t>(kFieldLength)) +
                           " characters: a run reads only the first " + Decimal(static_cast<std::int64_t>(kFieldLength)) +
                           LostText(read.Value, read.Lost, read.Kind == plTimer);
        if (read.Kind == plTimer) {
          plan.Findings.push_back({number, "the description is " + lost +
                                          FormatTail(ChooseFormat(read.Value, plan.Options.Timers.FormatOverride),
                                                     plan.Options.Timers.FormatOverride)});
        } else {
          plan.Findings.push_back({number, "the value is " + lost});
        }
      }
      switch (read.Kind) {
        case plSetting:
          if (std::size_t earlier = plan.Lines.At(read.Key->Key); earlier != 0) {
            plan.Findings.push_back({number, "a second " + Quoted(read.Key->Key) + " line (the first is line " +
                                            Decimal(static_cast<std::int64_t>(earlier)) + "): a run uses the last one"});
          }
          plan.Lines.Last[read.Key->Key] = number;
          ApplyProfileLine(read, text, plan.Options.Start, plan.Options.Count, plan.Profile, descriptions);
          if (read.Key->Key == kDescriptionKey) descriptionLine = text;
          break;
        case plTimer:
          if (!read.Number) {
            plan.Findings.push_back({number, (text.find(": ") == std::string::npos
                                             ? std::string("a timer line without \": \" after its number")
                                             : "the timer number " + Quoted(read.NumberText) + " is not a whole number") +
                                            ": " + EveryRunEnds(plugin) + "; a timer line is \"* T<number>: <description>\""});
            break;
          }
          if (auto [earlier, first] = timerLines.try_emplace(*read.Number, number); !first) {
            plan.Findings.push_back({number, "a second line for T" + Decimal(*read.Number) + " (the first is line " +
                                            Decimal(static_cast<std::int64_t>(earlier->second)) +
                                            "): a run uses the last one"});
            earlier->second = number;
          }
          ApplyProfileLine(read, text, plan.Options.Start, plan.Options.Count, plan.Profile, descriptions);
          if (std::optional<std::size_t> index = TimerIndex(*read.Number, plan.Options.Start, plan.Options.Count)) {
            described[*index] = true;
          }
          CheckFormatWords(number, read.Value, plan.Options.Timers.FormatOverride, plan.Findings);
          // A cut or a slip of a format word already names the format the value is in.
          if (std::optional<std::string> unit = UnitFinding(read.Value, plan.Options.Timers.FormatOverride);
              unit && plan.Findings.size() == formatNamedFrom) {
            plan.Findings.push_back({number, *unit});
          }
          if (std::optional<std::string> encoding = EncodingFinding(text)) plan.Findings.push_back({number, *encoding, true});
          break;
        case plItem:
          items.push_back({number, std::string(read.ItemAddress), std::string(read.ItemType), std::string(read.Value)});
          if (std::optional<std::string> encoding = EncodingFinding(text)) plan.Findings.push_back({number, *encoding, true});
          break;
        case plComment:
          if (std::optional<std::string_view> key = MeantKey(text)) {
            plan.Findings.push_back({number, "a run ignores this line: it begins " +
                                            Quoted(Sub(text, 0, text.find(':') + 2)) + ", but the key is " +
                                            Quoted(*key) + ", 13 characters exactly as written here"});
          } else if (LooksLikeTimerLine(text)) {
            plan.Findings.push_back({number, "a run ignores this line: a timer line begins with \"* T\" and the "
                                        "number, e.g. \"* T5: Pump;s;Sec\""});
          } else if (LooksLikeItemLine(text)) {
            plan.Findings.push_back({number, "a run ignores this line: an item line is \"* <address>:<type>: "
                                        "<description>\", e.g. \"* DB10.DBD4:TIME: Press hold;ms;mSec\""});
          }
          break;
      }
    }
    if (reader.StoppedAtCtrlZ()) {
      plan.Findings.push_back({plan.Lines.Lines + 1, "a Ctrl-Z (byte 1A) begins this line: a run stops reading the profile "
                                           "here and ignores the rest of the file"});
    }
  }
  if (std::optional<std::string> encoding = EncodingFinding(descriptionLine)) {
    plan.Findings.push_back({plan.Lines.At(kDescriptionKey), *encoding, true});
  }
  plan.Profile.PlcType = PlcTypeShown(plan.Profile.PlcType);
  if (!plan.Profile.IpAddress.empty()) plan.Target = address(plan.Profile.IpAddress);
  CheckSettings(plan.Profile, plan.Target, plan.Lines, plugin, plan.Findings);
  // The plugin's options a run refuses, in the run's order: each option that cannot be used, then a
  // limit for a timer or an item the run does not read.
  if (plugin != nullptr) {
    for (const std::string& error : plugin->Errors) plan.Findings.push_back({0, RunEnds(plugin) + ": " + error});
  }
  CheckParameters(parameters, parameterLine, plan.Options, plan.OptionFailures, plugin, plan.Findings);
  if (ReadsTimers(items, parameterLine)) PlanTimers(descriptions, described, plan);
  if (plugin != nullptr) plan.Plugin = *plugin;
  PlanItems(items, mode, plan);
  if (plugin != nullptr) {
    // A run whose Strt= or ,No= does not convert ends before it looks at the limits.
    std::string outside;
    if (plan.OptionFailures.empty()) outside = TimerItemOutsideRun(*plugin, plan.Options.Start, plan.Options.Count);
    if (outside.empty() && plan.OptionFailures.empty()) outside = LimitOutsideRun(plan, *plugin);
    if (!outside.empty()) plan.Findings.push_back({0, RunEnds(plugin) + ": " + outside});
  }
  return plan;
}

std::string LimitOutsideRun(const TRunPlan& plan, const TPluginOptions& options) {
  std::vector<std::string> addresses;
  for (const TPlanChannel& channel : plan.Channels) {
    if (!channel.Address.empty()) addresses.push_back(channel.Address);
  }
  std::string outside = ItemLimitOutsideRun(options, addresses);
  const bool timers =
      std::any_of(plan.Reads.begin(), plan.Reads.end(), [](const TReadItem& read) { return read.Area == arTimers; });
  if (outside.empty() && !timers) outside = TimerItemOutsideRun(options, 0, 0);
  return outside;
}

}  // namespace morvane
