#include "plc/timers.h"

#include <algorithm>
#include <memory>

#include "base/numbers.h"

namespace morvane {

namespace {

// The timer buffer is far larger than 127 timers need, so no reply can write past its end.
constexpr std::size_t kBufferSize = 65536 + 256;

// The most bytes of the buffer that the run looks at: 127 timers.
constexpr std::int32_t kMaxBytes = 254;

// Bytes of a read request and reply that are not timer data.
constexpr int kReadOverhead = 18;

// Three BCD digits (the low twelve bits of a word); nothing when a digit is above 9.
std::optional<std::int32_t> BcdDigits(std::uint16_t word, int digits) {
  std::int32_t value = 0;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    int digit = (word >> shift) & 15;
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::int32_t TimeBaseMilliseconds(std::uint16_t word) {
  static const std::int32_t kFactors[] = {10, 100, 1000, 10000};
  return kFactors[(word >> 12) & 3];
}

std::optional<std::int32_t> DecodeTimer(std::uint16_t word, TTimerFormat format) {
  if (format == tfInt) return word;
  if (format == tfBcd) return BcdDigits(word, 4);
  std::optional<std::int32_t> value = BcdDigits(word, 3);
  if (!value) return std::nullopt;
  *value *= TimeBaseMilliseconds(word);
  if (format == tfSec) return *value / 1000;
  if (format == tfMin) return *value / 60000;
  if (format == tfMMin) return *value / 60;
  return value;
}

void DumpBuffer(const std::uint8_t* buffer, std::int32_t size, TTraceSink& trace) {
  if (!trace.On()) return;
  static const char kHex[] = "0123456789ABCDEF";
  const std::size_t bytes = static_cast<std::size_t>(std::max(size, 0));
  std::string line;
  for (std::size_t from = 0; from < bytes; from += 16) {
    std::size_t inLine = std::min<std::size_t>(16, bytes - from);
    line.assign("DMP ");
    line.resize(4 + 3 * inLine);
    for (std::size_t k = 0; k < inLine; ++k) {
      line[4 + 3 * k] = kHex[buffer[from + k] >> 4];
      line[5 + 3 * k] = kHex[buffer[from + k] & 15];
      line[6 + 3 * k] = ' ';
    }
    if (inLine < 16) {
      while (line.size() < 4 + 40) line += " ..";
    }
    trace.Line(line);
  }
}

TTimerRead ReadTimers(TS7Client& client, std::int32_t start, std::int32_t count, TTraceSink& trace) {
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
  TTimerRead read;
  read.Failure = CheckResult(result, "T-Read", trace);
  if (read.Failure) return read;
  const std::int32_t bytes = std::clamp(size, 0, kMaxBytes);
  DumpBuffer(buffer.get(), bytes, trace);
  read.Words.resize(static_cast<std::size_t>(bytes / 2));
  for (std::size_t i = 0; i < read.Words.size(); ++i) {
    read.Words[i] = static_cast<std::uint16_t>(buffer[2 * i] << 8 | buffer[2 * i + 1]);
  }
  return read;
}

}  // namespace morvane
