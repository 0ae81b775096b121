// One read of a list of items from the controller: each item a run of elements of one memory
// area (the S5 timers, a data block), read in requests that fit the negotiated PDU, each item
// coming back as its bytes or its failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/trace_sink.h"
#include "plc/connection.h"
#include "plc/s7client.h"

namespace morvane {

// The memory areas a run reads, by the codes the S7 protocol gives them.
enum TArea : std::uint8_t {
  arTimers = 0x1D,     // the S5 timers, T0 up
  arDataBlock = 0x84,  // a data block's bytes
};

// The element sizes of a read, by the codes the S7 protocol gives them.
enum TWordLength : std::uint8_t {
  wlByte = 0x02,   // one byte
  wlTimer = 0x1D,  // one timer word of two bytes
};

// One item to read: `Count` elements of `Length` from element `Start` of `Area` (of data block
// `DbNumber` where the area is a data block).
struct TReadItem {
  TArea Area = arTimers;
  std::int32_t DbNumber = 0;
  std::int32_t Start = 0;
  std::int32_t Count = 0;
  TWordLength Length = wlTimer;
};

// The bytes of one element of a word length: 2 for a timer, 1 for a byte.
std::int32_t ElementBytes(TWordLength length);

// The highest element number a request can address in an area: a timer number is 16 bits, a
// byte address 21 bits (the request's 24-bit address counts bits).
std::int64_t HighestAddress(TArea area);

// The failure of an item whose last element lies beyond what a request can address ("T-Read",
// "SPS T65549 is beyond T65535, ..."), which a run reports without a request; nothing for an item
// within reach.
std::optional<TPlcFailure> BeyondReach(const TReadItem& item);

// What the read of one item came to: its bytes (Count elements, none after a failure) or the
// failure of the step that read it.
struct TItemRead {
  std::optional<TPlcFailure> Failure;
  std::vector<std::uint8_t> Bytes;
};

// How many of the given data block items (by their bytes) each multi-variable read takes, in
// order: at most 20, and only as many as fit the negotiated PDU both ways (a request of 12 + 12 n
// bytes, a reply of 14 bytes and 4 + the item's bytes rounded up to even per item). An item that
// does not fit alone still gets a request of its own, which the library or the controller refuses.
std::vector<std::size_t> MultiReadRequests(std::span<const std::int32_t> itemBytes, std::int32_t pdu);

// Reads the items in order and traces each request and its bytes: the S5 timers each in slices
// that fit the negotiated PDU, the data block items of each run of them in multi-variable reads
// (MultiReadRequests), each with its own result. An item whose elements lie beyond what a request
// can address fails without a request. Returns one result per item.
std::vector<TItemRead> ReadItems(TS7Client& client, std::span<const TReadItem> items, TTraceSink& trace);

// Dumps the buffer to the trace: "DMP " lines of 16 bytes, each byte's two hexadecimal digits
// followed by a blank; a last, shorter line is padded with " .." to at least 40 characters.
void DumpBuffer(const std::uint8_t* buffer, std::int32_t size, TTraceSink& trace);

}  // namespace morvane
