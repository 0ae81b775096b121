/*
 * Reads the address and type of a profile's item line into a TItemSpec, and explains the library's
 * refusals of item reads in plain words. ParseItem checks the type first, then the address
 * grammar, then the block number, then that the access width fits the type, and last that the
 * item's bytes stay below the highest byte a request can address. Digits and Word advance a shared
 * cursor `at` through the text; on a mismatch the caller returns at once. IsItemLine uses the same
 * Word helper to pick item lines out of a profile.
 */
#include "sensor/items.h"

#include "base/numbers.h"
#include "base/text.h"
#include "plc/s7client.h"

namespace morvane {

namespace {

// The library's codes of the refusals an item read meets.
constexpr int kErrAddressOutOfRange = 0x00900000;
// Compared with TS7Client::ClientError of a read's code in ItemRefusal.
constexpr int kErrFunctionNotAvailable = 0x01400000;
constexpr int kErrNeedPassword = 0x01D00000;

// The highest byte a request can address in a data block (its 24-bit address counts bits).
constexpr std::int64_t kHighestByte = 0x1FFFFF;

// Reads decimal digits at `at` (at most 8 of them); nothing without a digit.
std::optional<std::int64_t> Digits(std::string_view text, std::size_t& at) {
  // At most 8 digits are taken, which keeps the value far below overflow. A ninth digit fails the
  // read instead of truncating: "123456789" reads eight digits, then sees a digit and gives
  // nothing.
  const std::size_t from = at;
  std::int64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 8) value = value * 10 + (text[at++] - '0');
  if (at == from || (at < text.size() && text[at] >= '0' && text[at] <= '9')) return std::nullopt;
  return value;
}

// Reads `word` in any case at `at`.
bool Word(std::string_view text, std::size_t& at, std::string_view word) {
  // The cursor moves only on a match, so a failed Word leaves `at` where it was.
  if (LowerCase(std::string(Sub(text, at, word.size()))) != LowerCase(std::string(word))) return false;
  at += word.size();
  return true;
}

// The address a type is written at: "DB10.DBD4", "DB5.DBX0.0".
std::string AddressFor(TItemType type, std::int64_t db, std::int64_t offset) {
  // S5TIME takes a word (DBW), TIME a double word (DBD), and LTIME and IEC_TIMER a bit address
  // with ".0"; for example, itLTime, 10 and 4 give "DB10.DBX4.0".
  const char* width = type == itS5Time ? ".DBW" : type == itTime ? ".DBD" : ".DBX";
  return "DB" + Decimal(db) + width + Decimal(offset) + (type == itLTime || type == itIecTimer ? ".0" : "");
}

}  // namespace

// Indexed by the enum's value, so this table must follow TItemType's order: S5TIME 2, TIME 4,
// LTIME 8, IEC_TIMER 16.
std::int32_t ItemTypeBytes(TItemType type) {
  static constexpr std::int32_t kBytes[] = {2, 4, 8, 16};
  return kBytes[type];
}

// Only the client part of the code is matched; any other code gives an empty text, and the caller
// then appends no advice.
std::string ItemRefusal(int code, std::int64_t db, std::int64_t lastByte) {
  switch (TS7Client::ClientError(code)) {
    case kErrFunctionNotAvailable:
      return "the CPU does not permit PUT/GET access: tick \"Permit access with PUT/GET communication from remote "
             "partner\" (TIA Portal, the CPU's properties, Protection & Security), then download the hardware "
             "configuration";
    case TS7Client::kErrFunctionRefused:
      return "DB" + Decimal(db) + " has optimized block access, or is no global DB: untick \"Optimized block "
             "access\" in the DB's properties and download it, or copy the values into a standard DB";
    case TS7Client::kErrItemNotAvailable:
      return "the CPU has no DB" + Decimal(db);
    case kErrAddressOutOfRange:
      return "DB" + Decimal(db) + " ends before byte " + Decimal(lastByte) + ", the last byte asked for";
    case kErrNeedPassword:
      return "the CPU's protection level forbids reading: choose an access level that allows reading (TIA Portal, "
             "the CPU's properties, Protection & Security), or give the password";
    default:
      return {};
  }
}

// For example, "* %DB1.DBD0" and "* db7..." are item lines, while "* DBX" is not, since no digit
// follows "DB".
bool IsItemLine(std::string_view line) {
  if (!line.starts_with("* ")) return false;
  std::size_t at = 2;
  if (at < line.size() && line[at] == '%') ++at;
  return Word(line, at, "db") && at < line.size() && line[at] >= '0' && line[at] <= '9';
}

// The type is read first so that the message for a bad address can show an example in the width
// that type needs.
TItemParse ParseItem(std::string_view address, std::string_view typeText) {
  TItemParse parse;
  std::optional<TItemType> type;
  for (std::size_t i = 0; i < std::size(kItemTypeNames); ++i) {
    if (LowerCase(std::string(typeText)) == LowerCase(std::string(kItemTypeNames[i]))) type = static_cast<TItemType>(i);
  }
  if (!type) {
    parse.Error = Quoted(typeText) + " is no type: write S5TIME, TIME, LTIME or IEC_TIMER";
    return parse;
  }
  const std::string bad = Quoted(address) + " is no data block address: write it as TIA Portal shows it, e.g. \"" +
                          AddressFor(*type, 10, 4) + "\"";
  std::size_t at = 0;
  if (at < address.size() && address[at] == '%') ++at;
  if (!Word(address, at, "db")) return {std::nullopt, bad};
  const std::optional<std::int64_t> db = Digits(address, at);
  // After the block number the text must hold ".DB" and at least one more character, the width
  // letter.
  if (!db || !Word(address, at, ".db") || at >= address.size()) return {std::nullopt, bad};
  const char width = static_cast<char>(LowerCase(address[at++]));
  const std::optional<std::int64_t> offset = Digits(address, at);
  // "b" passes the grammar but fits no type, so a byte address ends at the width check below.
  if (!offset || (width != 'b' && width != 'w' && width != 'd' && width != 'x')) return {std::nullopt, bad};
  std::optional<std::int64_t> bit;
  if (width == 'x') {
    // A bit address needs a bit number from 0 to 7 after a dot.
    if (!Word(address, at, ".") || !(bit = Digits(address, at)) || *bit > 7) return {std::nullopt, bad};
  }
  // Any trailing text makes the whole address invalid.
  if (at != address.size()) return {std::nullopt, bad};
  if (*db < 1 || *db > 65535) {
    parse.Error = "DB" + Decimal(*db) + ": data blocks are numbered 1 to 65535";
    return parse;
  }
  const char fits = *type == itS5Time ? 'w' : *type == itTime ? 'd' : 'x';
  // For example, "DB10.DBW4" with TIME gives "TIME is 4 bytes: write DB10.DBD4". LTIME and
  // IEC_TIMER must also start at bit 0.
  if (width != fits || (bit && *bit != 0)) {
    parse.Error = std::string(kItemTypeNames[*type]) + " is " + Decimal(ItemTypeBytes(*type)) + " bytes: write " +
                  AddressFor(*type, *db, *offset);
    return parse;
  }
  // A TIME at byte 2097148 ends at byte 2097151, which passes; one more byte of offset would fail.
  if (*offset + ItemTypeBytes(*type) - 1 > kHighestByte) {
    parse.Error = "byte " + Decimal(*offset) + " is beyond byte " + Decimal(kHighestByte) + ", the highest a request can name";
    return parse;
  }
  // Both casts fit in int32: the block is at most 65535 and the offset at most kHighestByte.
  parse.Item = TItemSpec{std::string(address), *type, static_cast<std::int32_t>(*db), static_cast<std::int32_t>(*offset)};
  return parse;
}

}  // namespace morvane
