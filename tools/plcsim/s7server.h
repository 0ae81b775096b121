// Thin owner of a Snap7 server object (Srv_* calls), used by the PLC simulator.
//
// Snap7's own header is included only by s7server.cpp; nothing here depends on it.
// Every method forwards to the Srv_* call of the same name and returns the library's
// code unchanged (0 = success).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace morvane {

class TS7Server {
 public:
  // The item a client reads or writes, as Snap7's TS7Tag passes it to the area callback.
  // For timers and counters Start is the first element number and Size the element count.
  struct Tag {
    int Area;
    int DBNumber;
    int Start;
    int Size;
    int WordLen;
  };

  // Called from Snap7's worker threads (one at a time: the library serialises them).
  // For a read, fill `data`; for a write, `data` holds what the client sent.
  // Return 0 to accept; anything else makes the server answer the item with an error.
  using AreaHandler = std::function<int(int sender, int operation, const Tag& tag, void* data)>;

  // Values of the library's constants, so callers need not include its header.
  static constexpr int kAreaTM = 0x1D;          // S7AreaTM
  static constexpr int kAreaCT = 0x1C;          // S7AreaCT
  static constexpr int kWordLenTimer = 0x1D;    // S7WLTimer
  static constexpr int kWordLenCounter = 0x1C;  // S7WLCounter
  static constexpr int kAreaDB = 0x84;         // S7AreaDB
  static constexpr int kRegisterDB = 5;        // srvAreaDB: a data block for RegisterArea
  static constexpr int kOperationRead = 0;
  static constexpr int kOperationWrite = 1;
  static constexpr int kParamLocalPort = 1;    // p_u16_LocalPort (std::uint16_t)
  static constexpr int kParamPduRequest = 10;  // p_i32_PDURequest (std::int32_t)

  TS7Server();   // Srv_Create
  ~TS7Server();  // Srv_Stop, then Srv_Destroy
  TS7Server(const TS7Server&) = delete;
  TS7Server& operator=(const TS7Server&) = delete;

  int SetParam(int param, void* value);
  int GetParam(int param, void* value) const;
  int Start();
  int StartTo(const char* address);
  int Stop();
  // Installs `handler` (an empty one removes it); do it before starting. With a handler the
  // server runs without registered areas: every read and write of any area goes through it.
  int SetRWAreaCallback(AreaHandler handler);
  // Serves `size` bytes at `data` as area `areaCode` (kRegisterDB: data block `index`) in the
  // server's own area mode, which holds only without a handler. The bytes must outlive the server.
  int RegisterArea(int areaCode, std::uint16_t index, void* data, int size);
  int GetStatus(int& serverStatus, int& cpuStatus, int& clientsCount) const;
  int SetCpuStatus(int cpuStatus);

  // Srv_ErrorText for a code returned by any of the methods above.
  static std::string ErrorText(int code);

 private:
  friend struct TS7ServerAccess;  // the library's callback, in s7server.cpp

  std::uintptr_t handle_ = 0;
  AreaHandler handler_;
};

}  // namespace morvane
