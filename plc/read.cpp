#include "plc/read.h"

#include <algorithm>
#include <memory>
#include <optional>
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


// The trace's line of one item's request: "SET T Start=0, Items=8, Size=16".
std::string RequestLine(const TReadItem& item) {
  const TAreaNames names = NamesOf(item.Area);
  std::string request = "SET ";
  request.append(names.Letter);
  if (item.Area == arDataBlock) AppendDecimal(request, item.DbNumber);
  request.append(" Start=").append(Decimal(item.Start)).append(", Items=").append(Decimal(item.Count));
  request.append(", Size=").append(Decimal(std::int64_t{item.Count} * ElementBytes(item.Length)));
  return request;
}

// The failure of an item whose elements lie beyond what a request can address; nothing for any
// other item.
std::optional<TPlcFailure> BeyondAddresses(const TReadItem& item, TTraceSink& trace) {
  std::optional<TPlcFailure> beyond = BeyondReach(item);
  if (!beyond) return std::nullopt;
  return Failure(beyond->Operation, beyond->Error, 0, trace);
}

// Bytes of a multi-variable read that are not items: the request's header and parameters' head,
// each item's parameters, and the reply's header and parameters.
constexpr std::int64_t kMultiRequestHeader = 12;
constexpr std::int64_t kMultiRequestItem = 12;
constexpr std::int64_t kMultiReplyHeader = 14;

// The room the library may write one item's reply into: it copies what the reply says the item
// holds, up to 65535 bytes, without a look at what was asked.
constexpr std::size_t kMultiItemRoom = 65536;

// The fills of an item's room before a read: the library copies what the reply holds for the
// item and says nothing of its length, so the fill shows where the copy ended.
constexpr std::uint8_t kFillFirst = 0xA5;
constexpr std::uint8_t kFillSecond = 0x5A;

// How an item's reply differs from the `size` bytes asked for, by the fill its room held: "more"
// when the byte after them was written, empty when their last byte still holds the fill (a short
// reply, or a last byte that equals the fill); nothing when neither.
std::optional<std::string> ReplyMismatch(const TMultiItem& item, std::int32_t size, std::uint8_t fill) {
  const auto* data = static_cast<const std::uint8_t*>(item.Data);
  const std::size_t bytes = static_cast<std::size_t>(size);
  if (data[bytes] != fill) return std::string("more");
  if (bytes > 0 && data[bytes - 1] == fill) return std::string();
  return std::nullopt;
}

// Reads a run of data block items in multi-variable reads that fit the PDU; each item gets its
// bytes or its failure. A request that fails as a whole fails each of its items.
void ReadDataBlockItems(TS7Client& client, std::span<const TReadItem> items, std::span<TItemRead> reads, TTraceSink& trace) {
  std::vector<std::int32_t> bytes;
  for (const TReadItem& item : items) bytes.push_back(std::max(item.Count, 0) * ElementBytes(item.Length));
  const std::vector<std::size_t> requests = MultiReadRequests(bytes, client.PduNegotiated());
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kMultiItemRoom * TS7Client::kMaxMultiItems]);
  std::size_t from = 0;
  for (std::size_t count : requests) {
    trace.Line("SET DB-Read Items=" + Decimal(static_cast<std::int64_t>(count)));
    std::vector<TMultiItem> multi;
    std::vector<std::size_t> asked;  // the index in `items` of each entry of `multi`
    for (std::size_t k = from; k < from + count; ++k) {
      trace.Line(RequestLine(items[k]));
      if (std::optional<TPlcFailure> beyond = BeyondAddresses(items[k], trace)) {
        reads[k].Failure = std::move(beyond);
        continue;
      }
      std::uint8_t* room = buffer.get() + multi.size() * kMultiItemRoom;
      std::fill_n(room, static_cast<std::size_t>(bytes[k]) + 1, kFillFirst);
      multi.push_back({items[k].Area, items[k].Length, 0, items[k].DbNumber, items[k].Start, items[k].Count, room});
      asked.push_back(k);
    }
    from += count;
    if (multi.empty()) continue;
    const int result = client.ReadMultiVars(multi.data(), static_cast<int>(multi.size()));
    if (std::optional<TPlcFailure> failure = CheckResult(result, "DB-Read", trace)) {
      for (std::size_t k : asked) reads[k].Failure = failure;
      continue;
    }
    for (std::size_t m = 0; m < multi.size(); ++m) {
      const std::size_t k = asked[m];
      if (multi[m].Result != 0) {
        reads[k].Failure = CheckResult(multi[m].Result, "DB-Read", trace);
        continue;
      }
      TMultiItem item = multi[m];
      std::optional<std::string> mismatch = ReplyMismatch(item, bytes[k], kFillFirst);
      if (mismatch && mismatch->empty()) {
        // The last byte still holds the fill: the reply was short, or the byte is the fill. A
        // second read alone, with another fill, tells which.
        trace.Line("SET DB-Read Items=1");
        trace.Line(RequestLine(items[k]));
        std::fill_n(static_cast<std::uint8_t*>(item.Data), static_cast<std::size_t>(bytes[k]) + 1, kFillSecond);
        const int again = client.ReadMultiVars(&item, 1);
        if (std::optional<TPlcFailure> failure = CheckResult(again != 0 ? again : item.Result, "DB-Read", trace)) {
          reads[k].Failure = failure;
          continue;
        }
        mismatch = ReplyMismatch(item, bytes[k], kFillSecond);
      }
      if (mismatch) {
        reads[k].Failure = Failure("DB-Read", "SPS the reply holds " + (mismatch->empty() ? std::string("fewer") : *mismatch) +
                                                  " bytes than were asked for",
                                   0, trace);
        continue;
      }
      const auto* data = static_cast<const std::uint8_t*>(item.Data);
      DumpBuffer(data, bytes[k], trace);
      reads[k].Bytes.assign(data, data + bytes[k]);
    }
  }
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

std::vector<std::size_t> MultiReadRequests(std::span<const std::int32_t> itemBytes, std::int32_t pdu) {
  std::vector<std::size_t> requests;
  for (std::size_t from = 0; from < itemBytes.size();) {
    std::size_t count = 0;
    std::int64_t reply = kMultiReplyHeader;
    while (from + count < itemBytes.size() && count < static_cast<std::size_t>(TS7Client::kMaxMultiItems)) {
      const std::int64_t bytes = std::max<std::int64_t>(itemBytes[from + count], 0);
      const std::int64_t request = kMultiRequestHeader + kMultiRequestItem * static_cast<std::int64_t>(count + 1);
      const std::int64_t replyWith = reply + 4 + bytes + bytes % 2;
      if (count > 0 && (request > pdu || replyWith > pdu)) break;
      reply = replyWith;
      ++count;
    }
    requests.push_back(count);
    from += count;
  }
  return requests;
}

std::vector<TItemRead> ReadItems(TS7Client& client, std::span<const TReadItem> items, TTraceSink& trace) {
  std::vector<TItemRead> reads(items.size());
  // Only the bytes that are read afterwards start zeroed: clearing the whole guard area would
  // cost more than the rest of the decoding, and its untouched pages never become resident.
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBufferSize]);  // uninitialised, as make_unique_for_overwrite (not in GCC 10)
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].Area == arDataBlock) {
      std::size_t end = i;
      while (end < items.size() && items[end].Area == arDataBlock) ++end;
      ReadDataBlockItems(client, items.subspan(i, end - i), std::span(reads).subspan(i, end - i), trace);
      i = end - 1;
      continue;
    }
    const TReadItem& item = items[i];
    const TAreaNames names = NamesOf(item.Area);
    const std::int32_t size = std::clamp(item.Count, 0, kMaxBytes / ElementBytes(item.Length)) * ElementBytes(item.Length);
    if (trace.On()) trace.Line(RequestLine(item));
    if (std::optional<TPlcFailure> beyond = BeyondAddresses(item, trace)) {
      reads[i].Failure = std::move(beyond);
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
