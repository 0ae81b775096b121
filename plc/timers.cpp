#include "plc/timers.h"

#include <algorithm>
#include <vector>

#include "output/output.h"
#include "output/trace.h"
#include "plc/connection.h"
#include "sensor/run.h"
#include "sensor/text.h"

namespace morvane {

namespace {

constexpr std::string_view kFormats[] = {"Int", "Bcd", "Sec", "mSec", "Min", "mMin"};

// The timer buffer is far larger than 127 timers need, so no reply can write past its end.
constexpr std::size_t kBufferSize = 65536 + 256;

// Bytes of a read request and reply that are not timer data.
constexpr int kReadOverhead = 18;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Whether `text` holds `word` between `lead` and `trail`.
bool ContainsWord(std::string_view text, char lead, std::string_view word, char trail) {
  std::string part(1, lead);
  part.append(word);
  part.push_back(trail);
  return Contains(text, part);
}

// Reads decimal digits; false when one is not a decimal digit.
bool DecimalDigits(std::string_view digits, std::int32_t& value) {
  value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::string NibbleToBits(std::string_view digit) {
  static const char* const kBits[] = {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
                                      "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};
  static const std::string_view kDigits = "0123456789ABCDEF";
  if (digit.size() != 1) return {};
  std::size_t at = kDigits.find(digit[0]);
  return at == std::string_view::npos ? std::string() : kBits[at];
}

std::string_view FormatOverride(std::string_view parameterLine) {
  std::string line = std::string(parameterLine) + " ";
  std::string_view chosen;
  for (std::string_view word : kFormats) {
    if (ContainsWord(line, ',', word, ' ')) chosen = word;
  }
  for (std::string_view word : kFormats) {
    if (ContainsWord(line, ',', word, ',')) chosen = word;
  }
  return chosen;
}

std::string_view ChooseFormat(std::string_view description, std::string_view override) {
  if (!override.empty()) return override;
  std::string text = std::string(description) + " ";
  std::string_view chosen = "mSec";
  for (std::string_view word : kFormats) {
    if (ContainsWord(text, ';', word, ' ')) chosen = word;
  }
  return chosen;
}

std::optional<std::int32_t> DecodeTimer(std::string_view digits, std::string_view format) {
  if (digits.size() != 4) return std::nullopt;
  std::int32_t value = 0;
  if (format == "Int") {
    static const std::string_view kHex = "123456789ABCDEF";
    for (char c : digits) {
      std::size_t at = kHex.find(c);
      value = value * 16 + (at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 1));
    }
    return value;
  }
  if (format == "Bcd") {
    if (!DecimalDigits(digits, value)) return std::nullopt;
    return value;
  }
  if (!DecimalDigits(digits.substr(1), value)) return std::nullopt;
  std::string bits = NibbleToBits(digits.substr(0, 1));
  static const std::int32_t kFactors[] = {10, 100, 1000, 10000};
  int base = bits.empty() ? 0 : (bits[2] - '0') * 2 + (bits[3] - '0');
  value *= kFactors[base];
  if (format == "Sec") return value / 1000;
  if (format == "Min") return value / 60000;
  if (format == "mMin") return value / 60;
  return value;
}

std::string DumpBuffer(const std::uint8_t* buffer, std::int32_t size, TTrace& trace) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hexText;
  std::string line;
  hexText.reserve(static_cast<std::size_t>(std::max(size, 0)) * 2);
  int inLine = 0;
  for (std::int32_t i = 0; i < size; ++i) {
    char pair[2] = {kHex[buffer[i] >> 4], kHex[buffer[i] & 15]};
    hexText.append(pair, 2);
    if (trace.On()) {
      line.append(pair, 2);
      line.push_back(' ');
    }
    if (++inLine == 16) {
      trace.Line("DMP " + line);
      line.clear();
      inLine = 0;
    }
  }
  if (inLine > 0) {
    while (line.size() < 40) line += " ..";
    trace.Line("DMP " + line);
  }
  return hexText;
}

void WriteTimerChannels(std::string_view hexText, std::int32_t count, std::int32_t base,
                        const TTimerDescriptions& descriptions, std::string_view parameterLine,
                        TSensorOutput& output, TTrace& trace) {
  std::string_view override = FormatOverride(parameterLine);
  bool rawWords = ContainsWord(std::string(parameterLine) + " ", ',', "Trace", ' ');
  count = std::min<std::int32_t>(count, static_cast<std::int32_t>(std::min(hexText.size() / 4, descriptions.size())));
  for (std::int32_t i = 0; i < count; ++i) {
    std::string_view description = descriptions[static_cast<std::size_t>(i)];
    std::string_view format = ChooseFormat(description, override);
    std::string_view digits = hexText.substr(static_cast<std::size_t>(i) * 4, 4);
    if (rawWords && format != "Int") {
      std::string raw = "->";
      trace.Line(raw.append(digits));
    }

    std::string timer = "T";
    timer += Decimal(std::int64_t{base} + i);
    std::optional<std::int32_t> value = DecodeTimer(digits, format);
    if (!value) {
      output.ReportError(timer.append(": invalid timer word ").append(digits));
      continue;
    }
    std::string name = timer.append(": ").append(CutBefore(description, ";"));
    std::string unit;
    if (!override.empty()) {
      unit = override;
    } else if (std::size_t semicolon = description.find(';'); semicolon != std::string_view::npos) {
      unit = CutBefore(description.substr(semicolon + 1), ";");
    }
    output.WriteChannel(name, Decimal(*value), unit);
  }
}

void ReadTimers(TRunState& run, std::int32_t start, std::int32_t count, std::int32_t size,
                TSensorOutput& output, TTrace& trace) {
  trace.Line("SET " + run.Area + " Start=" + Decimal(start) + ", Items=" + Decimal(count) + ", Size=" + Decimal(size));
  std::vector<std::uint8_t> buffer(kBufferSize);
  int result = 0;
  if (run.Area == "T") {
    if (count <= 0) {
      result = run.Client->TMRead(start, count, buffer.data());
    } else {
      // Snap7 splits a read that does not fit the PDU at the wrong timer numbers, so each slice
      // here fits the PDU by itself.
      std::int32_t perSlice = (run.Client->PduNegotiated() - kReadOverhead) / 2;
      if (perSlice < 1) result = TS7Client::kErrSizeOverPdu;
      for (std::int32_t done = 0; result == 0 && done < count; done += perSlice) {
        std::int32_t amount = std::min(perSlice, count - done);
        result = run.Client->TMRead(start + done, amount, buffer.data() + static_cast<std::size_t>(done) * 2);
      }
    }
  }
  if (!CheckResult(result, run.Area + "-Read", output, trace)) return;
  run.HexText = DumpBuffer(buffer.data(), std::min<std::int32_t>(size, 254), trace);
  WriteTimerChannels(run.HexText, count, run.Base, run.TimerDescriptions, run.ParameterLine, output, trace);
}

}  // namespace morvane
