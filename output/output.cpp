#include "output/output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/text.h"

namespace morvane {

std::string SanitizeChannelKey(std::string_view name) {
  std::string key(name);
  for (char c : std::string_view(" /\\[]*():")) {
    // Each replacement keeps at most a field's length of characters after the replaced one.
    for (std::size_t at = key.find(c); at != std::string::npos; at = key.find(c)) {
      key = key.substr(0, at) + "_" + std::string(Field(key, at + 1));
    }
  }
  return key;
}

namespace {

// Escapes what an XML parser would read as markup; a control character, U+FFFE or U+FFFF, which
// XML does not allow in a text at all, becomes "?". The document is UTF-8, as PRTG reads it: valid UTF-8 passes
// unchanged, and each byte that is not part of a valid UTF-8 sequence is read as Windows-1252,
// the code page in which Notepad and older editors save profiles as "ANSI".
void AppendXmlText(std::string& out, std::string_view text) {
  // Printable ASCII other than the markup characters passes as it is, a run at a time.
  auto plain = [](char c) { return c >= ' ' && c <= '~' && c != '&' && c != '<' && c != '>'; };
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && plain(text[end])) ++end;
    if (end > at) {
      out.append(text, at, end - at);
      at = end;
      continue;
    }
    const char c = text[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t length = Utf8SequenceLength(text.substr(at));
      if (length == 0) {
        AppendUtf8(out, Windows1252Character(static_cast<unsigned char>(c)));
        length = 1;
      } else if (text.substr(at, length) == "\xEF\xBF\xBE" || text.substr(at, length) == "\xEF\xBF\xBF") {
        out.push_back('?');  // U+FFFE and U+FFFF are valid UTF-8 but no XML characters
      } else {
        out.append(text.substr(at, length));
      }
      at += length;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\t':
      case '\n':
      case '\r': out.push_back(c); break;
      default: out.push_back(static_cast<unsigned char>(c) < 32 ? '?' : c);
    }
    ++at;
  }
}

// The names of the plugin states in the status line, by state.
constexpr const char* kPluginStateNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// The plugin unit of measure of a value format: ms and s for the times that have one, nothing
// for minutes, thousandths of a minute and raw words, which are no plugin units.
std::string_view UnitOfMeasure(std::string_view format) {
  if (format == "mSec") return "ms";
  if (format == "Sec") return "s";
  return {};
}

// A channel name as a performance data label in quotes, which allow its blanks. The plugin
// guidelines allow neither "'" nor "=" in a label: a "'" is doubled, the quoted form of it, and a
// "=" becomes "_".
void AppendPerfLabel(std::string& out, std::string_view name) {
  out.push_back('\'');
  for (char c : name) {
    if (c == '\'') {
      out += "''";
    } else {
      out.push_back(c == '=' ? '_' : c);
    }
  }
  out.push_back('\'');
}

}  // namespace

void TSensorOutput::Line(std::string_view line) {
  text_.append(line);
  text_.append("\r\n");
}

// An element's text in the XML flavour, escaped; the line flavours write the text unchanged.
void TSensorOutput::Line(std::string_view open, std::string_view text, std::string_view close) {
  text_.append(open);
  if (flavour_ == ofPrtgXml) {
    AppendXmlText(text_, text);
  } else {
    text_.append(text);
  }
  text_.append(close);
  text_.append("\r\n");
}

// The plugin result, written once at the end of the run: the status line with the state, the
// summary or the errors, and the performance data; then one line per channel for the long output.
void TSensorOutput::WritePluginResult() {
  std::string& out = text_;
  out += "S7 TIMERS ";
  out += kPluginStateNames[pluginWorst_];
  out += ": ";
  if (pluginErrors_.empty()) out += pluginSummary_;
  for (std::size_t i = 0; i < pluginErrors_.size(); ++i) {
    if (i > 0) out += "; ";
    out += pluginErrors_[i];
  }
  for (std::size_t i = 0; i < pluginChannels_.size(); ++i) {
    const TPluginChannel& channel = pluginChannels_[i];
    out.push_back(i == 0 ? '|' : ' ');
    AppendPerfLabel(out, channel.Name);
    out.push_back('=');
    out += channel.Value;
    out += channel.UnitOfMeasure;
  }
  out.push_back('\n');
  for (const TPluginChannel& channel : pluginChannels_) {
    out += channel.Name;
    out += " = ";
    out += channel.Value;
    if (!channel.Unit.empty()) out += " " + channel.Unit;
    out.push_back('\n');
  }
  pluginState_ = pluginWorst_;
}

// Keeps one more error for the plugin result, which makes its state at least `state`.
void TSensorOutput::AddPluginError(std::string_view message, TPluginState state) {
  pluginErrors_.push_back(Trim(message));
  pluginWorst_ = std::max(pluginWorst_, state);
}

// Ends the plugin result with one more error.
void TSensorOutput::EndPluginResult(std::string_view message, TPluginState state) {
  complete_ = true;
  AddPluginError(message, state);
  WritePluginResult();
}

void TSensorOutput::SetFlavour(TOutputFlavour flavour) {
  std::lock_guard hold(lock_);
  flavour_ = flavour;
}

bool TSensorOutput::ErrorReported() const {
  std::lock_guard hold(lock_);
  return errorFlag_;
}

void TSensorOutput::ReportStartupError(std::string_view message) {
  std::lock_guard hold(lock_);
  complete_ = true;
  switch (flavour_) {
    case ofPrtgXml:
      Line("<Prtg>");
      Line();
      Line("<Error>1</Error>");
      Line("<Text>", Trim(message), "</Text>");
      Line();
      Line("</Prtg>");
      break;
    case ofStatistic:
    case ofConText:
      Line(message);
      break;
    case ofNagios:
      EndPluginResult(message, psUnknown);
      break;
  }
}

void TSensorOutput::WriteHeader() {
  std::lock_guard hold(lock_);
  begun_ = true;
  switch (flavour_) {
    case ofPrtgXml:
      Line();
      Line("<Prtg>");
      break;
    case ofStatistic:
    case ofConText:
    case ofNagios:
      break;
  }
}

void TSensorOutput::WriteChannel(std::string_view name, std::string_view value, std::string_view unit,
                                 std::string_view format) {
  std::lock_guard hold(lock_);
  ++channelCount_;
  switch (flavour_) {
    case ofPrtgXml:
      Line();
      Line("<Result><Channel>", name, "</Channel>");
      if (!unit.empty()) {
        Line("<Unit>Custom</Unit>");
        Line("<CustomUnit>", unit, "</CustomUnit>");
      }
      Line("<Value>", value, "</Value></Result>");
      break;
    case ofStatistic: {
      if (channelCount_ > 10) break;
      std::string key = SanitizeChannelKey(name);
      Line("Message." + key + ": " + std::string(name) + " (" + std::string(unit.empty() ? "#" : unit) + ")");
      Line("Statistic." + key + ": " + std::string(value));
      Line();
      break;
    }
    case ofConText:
      Line("ConText." + SanitizeChannelKey(name) + " " + std::string(value) + ", <" + std::string(name) + " (" +
           std::string(unit.empty() ? "#" : unit) + ")>");
      break;
    case ofNagios:
      pluginChannels_.push_back({std::string(name), std::string(value), std::string(unit), UnitOfMeasure(format)});
      break;
  }
}

void TSensorOutput::ReportError(std::string_view message, TErrorKind kind) {
  std::lock_guard hold(lock_);
  errorFlag_ = true;
  switch (flavour_) {
    case ofPrtgXml:
      Line("<Error>1</Error>");
      Line("<Text>", Trim(message), "</Text>");
      Line();
      break;
    case ofStatistic:
    case ofConText:
      Line("# Error: " + Trim(message));
      break;
    case ofNagios:
      AddPluginError(message, kind == ekInvalidValue ? psWarning : psCritical);
      break;
  }
}

void TSensorOutput::ReportFatalError(std::string_view message) {
  std::lock_guard hold(lock_);
  errorFlag_ = true;
  complete_ = true;
  switch (flavour_) {
    case ofPrtgXml:
      Line("<Error>1</Error>");
      Line("<Text>", Trim(message), "</Text>");
      Line();
      Line("</Prtg>");
      break;
    case ofStatistic:
    case ofConText:
      Line("# Error: " + Trim(message));
      break;
    case ofNagios:
      EndPluginResult(message, psCritical);
      break;
  }
}

void TSensorOutput::WriteSummaryText(std::string_view text) {
  std::lock_guard hold(lock_);
  switch (flavour_) {
    case ofPrtgXml:
      Line();
      Line("<Text>", Trim(text), "</Text>");
      break;
    case ofStatistic:
    case ofConText:
      Line("# " + Trim(text));
      break;
    case ofNagios:
      pluginSummary_ = Trim(text);
      break;
  }
}

void TSensorOutput::WriteFooter() {
  std::lock_guard hold(lock_);
  complete_ = true;
  switch (flavour_) {
    case ofPrtgXml:
      Line();
      Line("</Prtg>");
      Line();
      break;
    case ofStatistic:
    case ofConText:
      Line();
      break;
    case ofNagios:
      WritePluginResult();
      break;
  }
}

void TSensorOutput::WriteLine(std::string_view line) {
  std::lock_guard hold(lock_);
  complete_ = true;
  switch (flavour_) {
    case ofPrtgXml:
    case ofStatistic:
    case ofConText:
      Line(line);
      break;
    case ofNagios:
      // The line is the reason the run could not do what it was asked: UNKNOWN.
      EndPluginResult(line, psUnknown);
      break;
  }
}

void TSensorOutput::FinishAtDeadline(std::string_view message) {
  std::lock_guard hold(lock_);
  if (complete_) return;
  if (!begun_) {
    ReportStartupError(message);
    return;
  }
  switch (flavour_) {
    case ofPrtgXml:
    case ofStatistic:
    case ofConText:
      ReportError(message);
      WriteFooter();
      break;
    case ofNagios:
      // The run did not finish: UNKNOWN, whatever it reported before.
      EndPluginResult(message, psUnknown);
      break;
  }
}

void TSensorOutput::FinishAfterFailure(std::string_view message) {
  std::lock_guard hold(lock_);
  if (complete_) return;
  switch (flavour_) {
    case ofPrtgXml:
    case ofStatistic:
    case ofConText:
      break;
    case ofNagios:
      EndPluginResult(message, psUnknown);
      break;
  }
}

int TSensorOutput::ExitCode() const {
  switch (flavour_) {
    case ofPrtgXml:
    case ofStatistic:
    case ofConText:
      return 0;
    case ofNagios:
      return pluginState_;
  }
  return 0;
}

int TSensorOutput::FailureExitCode() const {
  switch (flavour_) {
    case ofPrtgXml:
    case ofStatistic:
    case ofConText:
      return 1;
    case ofNagios:
      return psUnknown;
  }
  return 1;
}

bool TSensorOutput::PausesAtEnd() const {
  switch (flavour_) {
    case ofPrtgXml:
    case ofStatistic:
    case ofConText:
      return true;
    case ofNagios:
      return false;
  }
  return true;
}

void TSensorOutput::Flush() {
  std::lock_guard hold(lock_);
  if (sink_ == nullptr) return;
  bool written = text_.empty() || std::fwrite(text_.data(), 1, text_.size(), sink_) == text_.size();
  text_.clear();
  if (!written || std::fflush(sink_) != 0) {
    throw TRunFailure(std::string("cannot write the sensor output: ") + std::strerror(errno));
  }
}

}  // namespace morvane
