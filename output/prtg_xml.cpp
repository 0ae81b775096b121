#include "output/prtg_xml.h"

#include "base/numbers.h"
#include "base/text.h"

namespace morvane {

// Escapes what an XML parser would read as markup in a UTF-8 text; a control character, U+FFFE or
// U+FFFF, which XML does not allow in a text at all, becomes "?".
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
      const std::string_view sequence = text.substr(at, 3);
      if (sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF") {
        out.push_back('?');  // U+FFFE and U+FFFF are valid UTF-8 but no XML characters
        at += sequence.size();
      } else {
        out.push_back(c);
        ++at;
      }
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

namespace {

// One line: `open`, the escaped text, `close`, CR LF.
void Element(std::string& out, std::string_view open, std::string_view text, std::string_view close) {
  out += open;
  AppendXmlText(out, text);
  out += close;
  out += "\r\n";
}

void AppendError(std::string& out, std::string_view text) {
  out += "<Error>1</Error>\r\n";
  Element(out, "<Text>", Trim(text), "</Text>");
  out += "\r\n";
}

// The error a run ended with before it reached the controller.
TResultError LastError(const TRunResult& result) {
  for (auto entry = result.Entries.rbegin(); entry != result.Entries.rend(); ++entry) {
    if (const TResultError* error = std::get_if<TResultError>(&*entry)) return *error;
  }
  return {};
}

}  // namespace

// A run that ended before it reached the controller is one document holding its error, or that
// error as a bare line when it is the trace file's; a run that reached the controller is the
// header, the channels and errors in their order, the summary, and the footer when it ended by its
// own course (after a fatal error the closing tag alone). An uncaught failure is not written: the
// document stays as far as the run got, and the exit code says the rest.
std::string FormatPrtgXml(const TRunResult& result) {
  std::string out;
  if (!result.ReachedController && result.End != reOpen) {
    const TResultError error = LastError(result);
    if (error.Kind == ekTraceFile) return out.append(error.Text).append("\r\n");
    out += "<Prtg>\r\n\r\n";
    AppendError(out, error.Text);
    out += "</Prtg>\r\n";
    return out;
  }
  if (result.ReachedController) out += "\r\n<Prtg>\r\n";
  for (const TResultEntry& entry : result.Entries) {
    if (const TChannel* channel = std::get_if<TChannel>(&entry)) {
      out += "\r\n";
      Element(out, "<Result><Channel>", channel->Name, "</Channel>");
      if (!channel->Unit.empty()) {
        out += "<Unit>Custom</Unit>\r\n";
        Element(out, "<CustomUnit>", channel->Unit, "</CustomUnit>");
      }
      out.append("<Value>").append(Decimal(channel->Value)).append("</Value></Result>\r\n");
    } else if (const TResultError* error = std::get_if<TResultError>(&entry)) {
      if (error->Kind != ekInternal) AppendError(out, error->Text);
    } else if (const TSummary* summary = std::get_if<TSummary>(&entry)) {
      out += "\r\n";
      Element(out, "<Text>", Trim(summary->Text), "</Text>");
    }
  }
  if (result.End == reFatal) out += "</Prtg>\r\n";
  if (result.End == reEnded) out += "\r\n</Prtg>\r\n\r\n";
  return out;
}

}  // namespace morvane
