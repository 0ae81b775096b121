#include "output/json.h"

#include "base/numbers.h"
#include "base/text.h"
#include "output/state.h"

namespace morvane {

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (const auto byte = static_cast<unsigned char>(c); byte < 0x20) {
      out += "\\u00";
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

namespace {

// The names of the error kinds, by TErrorKind: the run deadline is "deadline" wherever it passed.
// A trace file that could not be created ended the run before the controller, as a start-up error.
constexpr std::string_view kErrorKindNames[] = {"startup",  "startup",  "failure", "invalid-value",
                                                "deadline", "deadline", "internal"};

// "YYYY-MM-DDThh:mm:ss".
std::string IsoDateTime(TDateTime dateTime) {
  const TCivilDateTime clock = CivilDateTime(dateTime);
  std::string year = Decimal(clock.Year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year + "-" + TwoDigits(clock.Month) + "-" + TwoDigits(clock.Day) + "T" + TwoDigits(clock.Hour) + ":" +
         TwoDigits(clock.Minute) + ":" + TwoDigits(clock.Second);
}

// One channel: an S5 timer's number, or an item's address and type; an IEC timer's preset time
// and bits; the word only where the value is a timer word.
void AppendChannel(std::string& out, const TChannel& channel) {
  const bool item = !channel.Address.empty();
  if (item) {
    out.append("{\"address\":");
    AppendJsonString(out, channel.Address);
    out.append(",\"type\":");
    AppendJsonString(out, channel.Type);
  } else {
    out.append("{\"timer\":").append(Decimal(channel.Timer));
  }
  out.append(",\"name\":");
  AppendJsonString(out, channel.Name);
  out.append(",\"value\":").append(Decimal(channel.Value));
  out.append(",\"unit\":");
  AppendJsonString(out, channel.Unit);
  out.append(",\"format\":\"").append(FormatWord(channel.Format)).append("\"");
  if (channel.Iec) {
    out.append(",\"pt\":").append(Decimal(channel.Iec->Pt));
    out.append(",\"in\":").append(channel.Iec->In ? "true" : "false");
    out.append(",\"q\":").append(channel.Iec->Q ? "true" : "false");
  }
  if (!item || channel.Type == "S5TIME") out.append(",\"word\":\"").append(HexWord(channel.Word)).append("\"");
  out.push_back('}');
}

}  // namespace

// The whole object, written once at the end: the judged state and its status text, then the
// clock when it was read, the channels and the errors in their order.
std::string FormatJson(const TRunResult& result) {
  std::string out;
  out.append("{\"state\":\"").append(kPluginStateNames[result.State]).append("\",\"text\":");
  AppendJsonString(out, StatusText(result));
  if (result.Clock) out.append(",\"clock\":\"").append(IsoDateTime(*result.Clock)).append("\"");
  out.append(",\"channels\":[");
  std::string errors;
  for (const TResultEntry& entry : result.Entries) {
    if (const TChannel* channel = std::get_if<TChannel>(&entry)) {
      if (out.back() != '[') out.push_back(',');
      AppendChannel(out, *channel);
    } else if (const TResultError* error = std::get_if<TResultError>(&entry)) {
      errors.append(errors.empty() ? "{\"kind\":\"" : ",{\"kind\":\"").append(kErrorKindNames[error->Kind]);
      errors.append("\",\"text\":");
      AppendJsonString(errors, Trim(error->Text));
      errors.push_back('}');
    }
  }
  out.append("],\"errors\":[").append(errors).append("]}\n");
  return out;
}

}  // namespace morvane
