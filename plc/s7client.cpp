// Snap7's header comes first: its `using namespace std` clashes with std::byte otherwise. This is
// the only file of the sensor that includes it.
#ifdef MORVANE_SNAP7_LIBMAIN
#include "snap7_libmain.h"
// Out arguments go as the variable itself with the library-main header and as its address with the
// public header; every call below wraps them in this macro, so one call site serves both builds.
#define MORVANE_REF(x) (x)
#else
#include <snap7.h>
#define MORVANE_REF(x) (&(x))
#endif

#include "plc/s7client.h"

#include <cstddef>

namespace morvane {

namespace {

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The item record is the library's, field for field.
static_assert(sizeof(TMultiItem) == sizeof(TS7DataItem));
// ReadMultiVars hands a TMultiItem array to the library as its own item array, which holds only
// while these layouts match.
static_assert(offsetof(TMultiItem, Result) == offsetof(TS7DataItem, Result));
static_assert(offsetof(TMultiItem, Amount) == offsetof(TS7DataItem, Amount));
static_assert(offsetof(TMultiItem, Data) == offsetof(TS7DataItem, pdata));

// Days from 30 December 1899 to the given date.
std::int64_t DaysSince1899(int year, int month, int day) {
  static const int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  std::int64_t y = year - 1;
  // Example: 30 December 1899 gives 1898·365 + 474 − 18 + 4 + 334 + 30 = 693594, so 0; 1 January
  // 1900 gives 2.
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBefore[month - 1] + day;
  if (month > 2 && IsLeapYear(year)) ++days;
  return days - 693594;  // days from 1 January 0001 to 30 December 1899
}

}  // namespace

TDateTime PlcClockToDateTime(const std::tm& clock) {
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = clock.tm_year + 1900;
  int month = clock.tm_mon + 1;
  int day = clock.tm_mday;
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted first; a date outside years 1
  // to 9999 comes back as 0.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return 0;
  // 29 February passes only in a leap year.
  if (day > kMonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0)) return 0;
  // A leap second (tm_sec 60) also gives 0.
  if (clock.tm_hour < 0 || clock.tm_hour > 23 || clock.tm_min < 0 || clock.tm_min > 59 || clock.tm_sec < 0 ||
      clock.tm_sec > 59) {
    return 0;
  }
  // The time of day as a fraction of a day: 12:00:00 is 0.5.
  double time = (clock.tm_hour * 3600.0 + clock.tm_min * 60.0 + clock.tm_sec) / 86400.0;
  return static_cast<double>(DaysSince1899(year, month, day)) + time;
}

std::string ErrorText(int code) {
  char text[1024] = {};
  if (Cli_ErrorText(code, text, sizeof text) != 0) return "LIB : Error getting text";
  // Terminates the text even when the library fills all 1024 bytes.
  text[sizeof text - 1] = '\0';
  return text;
}

// One handle per object, destroyed with it; copying is deleted so no two objects destroy the same
// handle.
TS7Client::TS7Client() : handle_(Cli_Create()) {}

TS7Client::~TS7Client() { Cli_Destroy(MORVANE_REF(handle_)); }

int TS7Client::ConnectTo(const std::string& address, std::int32_t rack, std::int32_t slot) {
  return Cli_ConnectTo(handle_, address.c_str(), rack, slot);
}

int TS7Client::SetConnectionParams(const std::string& address, std::uint16_t localTsap, std::uint16_t remoteTsap) {
  return Cli_SetConnectionParams(handle_, address.c_str(), localTsap, remoteTsap);
}

int TS7Client::SetConnectionType(std::uint16_t connectionType) {
  return Cli_SetConnectionType(handle_, connectionType);
}

int TS7Client::Connect() { return Cli_Connect(handle_); }

int TS7Client::Disconnect() { return Cli_Disconnect(handle_); }

int TS7Client::ReadArea(int area, std::int32_t dbNumber, std::int32_t start, std::int32_t amount, int wordLength,
                        void* buffer) {
  return Cli_ReadArea(handle_, area, dbNumber, start, amount, wordLength, buffer);
}

int TS7Client::ReadMultiVars(TMultiItem* items, int count) {
  return Cli_ReadMultiVars(handle_, reinterpret_cast<PS7DataItem>(items), count);
}

int TS7Client::GetPlcDateTime(TDateTime& dateTime) {
  std::tm clock {};
  int result = Cli_GetPlcDateTime(handle_, MORVANE_REF(clock));
  // A failed call leaves `dateTime` as it was; a reply holding an impossible date gives 0.
  if (result == 0) dateTime = PlcClockToDateTime(clock);
  return result;
}

bool TS7Client::Connected() {
  int connected = 0;
  // False also when the query itself fails.
  return Cli_GetConnected(handle_, MORVANE_REF(connected)) == 0 && connected != 0;
}

int TS7Client::PduRequested() {
  int requested = 0;
  int negotiated = 0;
  // The query's own result is not looked at; both values start at 0 before the call.
  Cli_GetPduLength(handle_, MORVANE_REF(requested), MORVANE_REF(negotiated));
  return requested;
}

int TS7Client::PduNegotiated() {
  int requested = 0;
  int negotiated = 0;
  Cli_GetPduLength(handle_, MORVANE_REF(requested), MORVANE_REF(negotiated));
  return negotiated;
}

int TS7Client::GetOrderCode(OrderCode& orderCode) {
  ::TS7OrderCode raw {};
  int result = Cli_GetOrderCode(handle_, &raw);
  // The caller's record stays unchanged unless the call succeeds.
  if (result == 0) orderCode = {raw.Code, raw.V1, raw.V2, raw.V3};
  return result;
}

int TS7Client::GetCpuInfo(CpuInfo& info) {
  ::TS7CpuInfo raw {};
  int result = Cli_GetCpuInfo(handle_, &raw);
  if (result == 0) info = {raw.ModuleTypeName, raw.SerialNumber, raw.ASName, raw.Copyright, raw.ModuleName};
  return result;
}

}  // namespace morvane
