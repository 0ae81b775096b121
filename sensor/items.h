// Item lines of a profile: one value in a data block, named by its STEP 7 absolute address and
// its type ("* DB10.DBD4:TIME: Press hold;mSec"), as the CPUs without S5 timers keep their timers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The types an item line may name, and how many bytes of the data block each takes.
enum TItemType { itS5Time, itTime, itLTime, itIecTimer };
inline constexpr std::string_view kItemTypeNames[] = {"S5TIME", "TIME", "LTIME", "IEC_TIMER"};
std::int32_t ItemTypeBytes(TItemType type);

// One value in a data block as an item line names it.
struct TItemSpec {
  std::string Address;  // as written, "%db11.dbw2"
  TItemType Type = itTime;
  std::int32_t Db = 0;      // 1 to 65535
  std::int32_t Offset = 0;  // its first byte
};

// An item line's address and type read: the item, or why a run cannot read it ("TIME is 4 bytes:
// write DB10.DBD4").
struct TItemParse {
  std::optional<TItemSpec> Item;
  std::string Error;
};
TItemParse ParseItem(std::string_view address, std::string_view type);

// What a CPU must allow for a run to read its data blocks, as --check says it once.
inline constexpr const char* kItemAccessNote =
    "an S7-1200 or S7-1500 must permit reading them (TIA Portal, the CPU's properties, Protection & "
    "Security: \"Permit access with PUT/GET communication from remote partner\"), and each must be "
    "a global DB without \"Optimized block access\" (untick it in the DB's properties); then "
    "download the hardware configuration";

// Why the controller refused an item of data block `db` whose last byte is `lastByte`, in plain
// words with the setting to change, by the library's result code; empty for a code without one.
std::string ItemRefusal(int code, std::int64_t db, std::int64_t lastByte);

// Whether a profile line is an item line: "* ", an optional "%", "DB" in any case and a digit.
bool IsItemLine(std::string_view line);

}  // namespace morvane
