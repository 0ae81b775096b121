#include "output/output.h"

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

// Escapes what an XML parser would read as markup; a control character, which XML does not
// allow in a text at all, becomes "?".
void AppendXmlText(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\t':
      case '\n':
      case '\r': out.push_back(c); break;
      default: out.push_back(static_cast<unsigned char>(c) < 32 ? '?' : c);
    }
  }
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
      break;
  }
}

void TSensorOutput::WriteChannel(std::string_view name, std::string_view value, std::string_view unit) {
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
  }
}

void TSensorOutput::ReportError(std::string_view message) {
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
  }
}

void TSensorOutput::WriteLine(std::string_view line) {
  std::lock_guard hold(lock_);
  complete_ = true;
  Line(line);
}

void TSensorOutput::FinishAtDeadline(std::string_view message) {
  std::lock_guard hold(lock_);
  if (complete_) return;
  if (!begun_) {
    ReportStartupError(message);
    return;
  }
  ReportError(message);
  WriteFooter();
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
