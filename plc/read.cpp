#include "plc/read.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "base/numbers.h"

namespace morvane {

namespace {

// The buffer is far larger than any item a run reads, so no reply can write past its end.
constexpr std::size_t kBufferSize = 65536 + 256;

// The most bytes of one item that a run looks at.
constexpr std::int32_t kMaxBytes = 65536;

// Bytes of a read request and reply that are not data.
constexpr int kReadOverhead = 18;

// How an area's read is named in the trace and in a failure, and its request's trace line.
struct TAreaNames {
  std::string_view Operation;  // "T-Read"
  std::string_view Letter;     // "T" of "SET T Start=..."
};
TAreaNames NamesOf(TArea area) {
  if (area == arDataBlock) return {"DB-Read", "DB"};
  return {"T-Read", "T"};
}

// Reads one item into `buffer` in slices that each fit the PDU by themselves; the library's
// result code. An item of no elements is handed to the library as it is.
int ReadSlices(TS7Client& client, const TReadItem& item, std::uint8_t* buffer) {
  if (item.Count <= 0) return client.ReadArea(item.Area, item.DbNumber, item.Start, item.Count, item.Length, buffer);
  // Snap7 splits a timer read that does not fit the PDU at the wrong timer numbers, so each
  // slice here fits the PDU by itself.
  const std::int32_t size = ElementBytes(item.Length);
  const std::int32_t perSlice = (client.PduNegotiated() - kReadOverhead) / size;
  if (perSlice < 1) return TS7Client::kErrSizeOverPdu;
  int result = 0;
  for (std::int32_t done = 0; result == 0 && done < item.Count; done += perSlice) {
    const std::int32_t amount = std::min(perSlice, item.Count - done);
    result = client.ReadArea(item.Area, item.DbNumber, item.Start + done, amount, item.Length,
                             buffer + static_cast<std::size_t>(done) * static_cast<std::size_t>(size));
  }
  return result;
}

}  // namespace

std::int32_t ElementBytes(TWordLength length) { return length == wlTimer ? 2 : 1; }

std::int64_t HighestAddress(TArea area) { return area == arTimers ? 0xFFFF : 0x1FFFFF; }

std::optional<TPlcFailure> BeyondReach(const TReadItem& item) {
  const std::int64_t last = std::int64_t{item.Start} + item.Count - 1;
  if (item.Count <= 0 || last <= HighestAddress(item.Area)) return std::nullopt;
  const TAreaNames names = NamesOf(item.Area);
  return TPlcFailure{std::string(names.Operation), "SPS " + std::string(names.Letter) + Decimal(last) + " is beyond " +
                                                       std::string(names.Letter) + Decimal(HighestAddress(item.Area)) +
                                                       ", the highest a request can name",
                     0};
}

void DumpBuffer(const std::uint8_t* buffer, std::int32_t size, TTraceSink& trace) {
  if (!trace.On()) return;
  const std::size_t bytes = static_cast<std::size_t>(std::max(size, 0));
  std::string line;
  for (std::size_t from = 0; from < bytes; from += 16) {
    std::size_t inLine = std::min<std::size_t>(16, bytes - from);
    line.assign("DMP ");
    for (std::size_t k = 0; k < inLine; ++k) AppendHexByte(line, buffer[from + k]).push_back(' ');
    if (inLine < 16) {
      while (line.size() < 4 + 40) line += " ..";
    }
    trace.Line(line);
  }
}

std::vector<TItemRead> ReadItems(TS7Client& client, std::span<const TReadItem> items, TTraceSink& trace) {
  std::vector<TItemRead> reads(items.size());
  // Only the bytes that are read afterwards start zeroed: clearing the whole guard area would
  // cost more than the rest of the decoding, and its untouched pages never become resident.
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBufferSize]);  // uninitialised, as make_unique_for_overwrite (not in GCC 10)
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TReadItem& item = items[i];
    const TAreaNames names = NamesOf(item.Area);
    const std::int32_t size = std::clamp(item.Count, 0, kMaxBytes / ElementBytes(item.Length)) * ElementBytes(item.Length);
    std::string request = "SET ";
    request.append(names.Letter);
    if (item.Area == arDataBlock) AppendDecimal(request, item.DbNumber);
    request.append(" Start=").append(Decimal(item.Start)).append(", Items=").append(Decimal(item.Count));
    request.append(", Size=").append(Decimal(std::int64_t{item.Count} * ElementBytes(item.Length)));
    trace.Line(request);
    if (std::optional<TPlcFailure> beyond = BeyondReach(item)) {
      reads[i].Failure = Failure(beyond->Operation, beyond->Error, 0, trace);
      continue;
    }
    std::fill_n(buffer.get(), std::min<std::size_t>(kBufferSize, static_cast<std::size_t>(size) + 256), std::uint8_t{0});
    reads[i].Failure = CheckResult(ReadSlices(client, item, buffer.get()), names.Operation, trace);
    if (reads[i].Failure) continue;
    DumpBuffer(buffer.get(), size, trace);
    reads[i].Bytes.assign(buffer.get(), buffer.get() + size);
  }
  return reads;
}

}  // namespace morvane
