#include "plc/timers.h"

#include <algorithm>
#include <memory>

#include "base/numbers.h"
#include "base/text.h"
#include "output/output.h"
#include "output/trace.h"
#include "plc/connection.h"

namespace morvane {

namespace {

// The timer buffer is far larger than 127 timers need, so no reply can write past its end.
constexpr std::size_t kBufferSize = 65536 + 256;

// Bytes of a read request and reply that are not timer data.
constexpr int kReadOverhead = 18;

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
  int value = digit.size() == 1 ? UpperHexDigit(digit[0]) : -1;
  return value < 0 ? std::string() : kBits[value];
}

// A format word counts where it follows a ";" and a blank or the end of the description follows
// it; of several, the last in the order of kFormatWords wins. Each ";" is looked at once.
std::string_view ChooseFormat(std::string_view description, std::string_view override) {
  if (!override.empty()) return override;
  std::size_t chosen = std::size(kFormatWords);
  for (std::size_t at = description.find(';'); at != std::string_view::npos; at = description.find(';', at + 1)) {
    std::string_view word = description.substr(at + 1);
    word = word.substr(0, word.find(' '));
    for (std::size_t i = 0; i < std::size(kFormatWords); ++i) {
      if (word == kFormatWords[i] && (chosen == std::size(kFormatWords) || i > chosen)) chosen = i;
    }
  }
  return chosen == std::size(kFormatWords) ? std::string_view("mSec") : kFormatWords[chosen];
}

std::optional<std::int32_t> DecodeTimer(std::string_view digits, std::string_view format) {
  if (digits.size() != 4) return std::nullopt;
  std::int32_t value = 0;
  if (format == "Int") {
    for (char c : digits) value = value * 16 + static_cast<std::int32_t>(HexDigitOrZero(c));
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
  std::size_t bytes = static_cast<std::size_t>(std::max(size, 0));
  std::string hexText(bytes * 2, '0');
  for (std::size_t i = 0; i < bytes; ++i) {
    hexText[2 * i] = kHex[buffer[i] >> 4];
    hexText[2 * i + 1] = kHex[buffer[i] & 15];
  }
  if (!trace.On()) return hexText;
  // "DMP " lines of 16 bytes, each byte's digits followed by a blank; a last, shorter line is
  // padded with " .." to at least 40 characters.
  std::string line;
  for (std::size_t from = 0; from < bytes; from += 16) {
    std::size_t inLine = std::min<std::size_t>(16, bytes - from);
    line.assign("DMP ");
    line.resize(4 + 3 * inLine);
    for (std::size_t k = 0; k < inLine; ++k) {
      line[4 + 3 * k] = hexText[2 * (from + k)];
      line[5 + 3 * k] = hexText[2 * (from + k) + 1];
      line[6 + 3 * k] = ' ';
    }
    if (inLine < 16) {
      while (line.size() < 4 + 40) line += " ..";
    }
    trace.Line(line);
  }
  return hexText;
}

TTimerChannel TimerChannel(std::int64_t timer, std::string_view description, std::string_view override) {
  TTimerChannel channel;
  std::size_t semicolon = description.find(';');
  channel.Name = "T";
  channel.Name.append(Decimal(timer)).append(": ").append(description.substr(0, semicolon));
  if (!override.empty()) {
    channel.Unit = override;
  } else if (semicolon != std::string_view::npos) {
    channel.Unit = description.substr(semicolon + 1);
    channel.Unit = channel.Unit.substr(0, channel.Unit.find(';'));
  }
  channel.Format = ChooseFormat(description, override);
  return channel;
}

void WriteTimerChannels(std::string_view hexText, std::int32_t count, std::int32_t start,
                        const TTimerDescriptions& descriptions, const TTimerOptions& options,
                        TSensorOutput& output, TTrace& trace) {
  count = std::min<std::int32_t>(count, static_cast<std::int32_t>(std::min(hexText.size() / 4, descriptions.size())));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int64_t timer = std::int64_t{start} + i;
    TTimerChannel channel = TimerChannel(timer, descriptions[static_cast<std::size_t>(i)], options.FormatOverride);
    std::string_view digits = hexText.substr(static_cast<std::size_t>(i) * 4, 4);
    if (options.RawWords && channel.Format != "Int") {
      std::string raw = "->";
      trace.Line(raw.append(digits));
    }
    std::optional<std::int32_t> value = DecodeTimer(digits, channel.Format);
    if (!value) {
      output.ReportError("T" + Decimal(timer) + ": invalid timer word " + std::string(digits), ekInvalidValue);
      continue;
    }
    output.WriteChannel(channel.Name, Decimal(*value), channel.Unit, channel.Format);
  }
}

void ReadTimers(TS7Client& client, std::int32_t start, std::int32_t count, const TTimerDescriptions& descriptions,
                const TTimerOptions& options, TSensorOutput& output, TTrace& trace) {
  const std::int32_t size = 2 * count;
  trace.Line("SET T Start=" + Decimal(start) + ", Items=" + Decimal(count) + ", Size=" + Decimal(size));
  // Only the bytes that are read afterwards start zeroed: clearing the whole guard area would
  // cost more than the rest of the decoding, and its untouched pages never become resident.
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBufferSize]);  // uninitialised, as make_unique_for_overwrite (not in GCC 10)
  std::fill_n(buffer.get(), 256, std::uint8_t{0});
  int result = 0;
  if (count <= 0) {
    result = client.TMRead(start, count, buffer.get());
  } else {
    // Snap7 splits a read that does not fit the PDU at the wrong timer numbers, so each slice
    // here fits the PDU by itself.
    std::int32_t perSlice = (client.PduNegotiated() - kReadOverhead) / 2;
    if (perSlice < 1) result = TS7Client::kErrSizeOverPdu;
    for (std::int32_t done = 0; result == 0 && done < count; done += perSlice) {
      std::int32_t amount = std::min(perSlice, count - done);
      result = client.TMRead(start + done, amount, buffer.get() + static_cast<std::size_t>(done) * 2);
    }
  }
  if (!CheckResult(result, "T-Read", output, trace)) return;
  const std::string hexText = DumpBuffer(buffer.get(), std::min<std::int32_t>(size, 254), trace);
  WriteTimerChannels(hexText, count, start, descriptions, options, output, trace);
}

}  // namespace morvane
