// The controller connection: a thin class over one Snap7 client handle. Each method makes one
// library call and hands back its result code unchanged (0 success, anything else an error).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "base/datetime.h"

namespace morvane {

// The controller's clock as a date-time; 0 for a date or time that does not exist.
TDateTime PlcClockToDateTime(const std::tm& clock);

// The library's text for a result code, or "LIB : Error getting text".
std::string ErrorText(int code);

// The controller's order code and firmware version V1.V2.V3, as Cli_GetOrderCode gives them
// (the code as the controller sends it, trailing blanks included).
struct OrderCode {
  std::string code;
  int v1 = 0;
  int v2 = 0;
  int v3 = 0;
};

// The controller's identity texts, as Cli_GetCpuInfo gives them.
struct CpuInfo {
  std::string moduleTypeName;
  std::string serialNumber;
  std::string asName;
  std::string copyright;
  std::string moduleName;
};

// One item of a multi-variable read, laid out as the library's own item record: `Amount` elements
// of `WordLen` from element `Start` of `Area` (of data block `DBNumber`); the library writes the
// item's bytes to `Data` and its result code to `Result`.
struct TMultiItem {
  int Area = 0;
  int WordLen = 0;
  int Result = 0;
  int DBNumber = 0;
  int Start = 0;
  int Amount = 0;
  void* Data = nullptr;
};

class TS7Client {
 public:
  // The most items the library puts into one multi-variable read.
  static constexpr int kMaxMultiItems = 20;
  // Snap7's code for a request that does not fit the negotiated PDU.
  static constexpr int kErrSizeOverPdu = 0x00700000;
  // Snap7's codes for an item the controller does not have (a timer of a CPU without S5 timers)
  // and for a request it refused without a reason the library knows (a protected CPU).
  static constexpr int kErrItemNotAvailable = 0x00C00000;
  static constexpr int kErrFunctionRefused = 0x02300000;
  // The part of a result code that the client sets, without the transport's part.
  static constexpr int ClientError(int code) { return code & static_cast<int>(0xFFF00000u); }

  TS7Client();
  ~TS7Client();
  TS7Client(const TS7Client&) = delete;
  TS7Client& operator=(const TS7Client&) = delete;

  int ConnectTo(const std::string& address, std::int32_t rack, std::int32_t slot);
  int SetConnectionParams(const std::string& address, std::uint16_t localTsap, std::uint16_t remoteTsap);
  int SetConnectionType(std::uint16_t connectionType);
  int Connect();
  int Disconnect();
  // Reads `amount` elements of `wordLength` (the protocol's code) from element `start` of
  // `area` (of data block `dbNumber`); the library splits nothing that fits one PDU.
  int ReadArea(int area, std::int32_t dbNumber, std::int32_t start, std::int32_t amount, int wordLength, void* buffer);
  // Reads `count` items in one request; each item's own result is in its record.
  int ReadMultiVars(TMultiItem* items, int count);
  // Sets `dateTime` only when the library answers 0.
  int GetPlcDateTime(TDateTime& dateTime);
  bool Connected();
  int PduRequested();
  int PduNegotiated();
  // Each sets its record only when the library answers 0.
  int GetOrderCode(OrderCode& orderCode);
  int GetCpuInfo(CpuInfo& info);

 private:
  std::uintptr_t handle_;
};

}  // namespace morvane
