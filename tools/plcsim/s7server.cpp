// Snap7's header must come before any standard header: its s7_partner.h says
// `using namespace std`, and std::byte would then clash with Snap7's own `byte`.
#ifdef MORVANE_SNAP7_LIBMAIN
#include <snap7_libmain.h>  // built from source: the API takes references
#else
#include <snap7.h>  // installed library: the API takes pointers
#endif

#include <utility>

#include "s7server.h"

namespace morvane {

// The header repeats these values so that its users need not include Snap7.
static_assert(TS7Server::kAreaTM == S7AreaTM && TS7Server::kAreaCT == S7AreaCT);
static_assert(TS7Server::kWordLenTimer == S7WLTimer && TS7Server::kWordLenCounter == S7WLCounter);
static_assert(TS7Server::kAreaDB == S7AreaDB && TS7Server::kRegisterDB == srvAreaDB);
static_assert(TS7Server::kOperationRead == OperationRead &&
              TS7Server::kOperationWrite == OperationWrite);
static_assert(TS7Server::kParamLocalPort == p_u16_LocalPort &&
              TS7Server::kParamPduRequest == p_i32_PDURequest);
static_assert(sizeof(std::uintptr_t) == sizeof(S7Object));

struct TS7ServerAccess {
  // Snap7 calls this from a worker thread for every read or write item.
  static int S7API OnRWArea(void* usrPtr, int sender, int operation, PS7Tag pTag, void* pUsrData) {
    auto* server = static_cast<TS7Server*>(usrPtr);
    if (server == nullptr || pTag == nullptr || !server->handler_) return 1;
    const TS7Server::Tag tag{pTag->Area, pTag->DBNumber, pTag->Start, pTag->Size, pTag->WordLen};
    try {
      return server->handler_(sender, operation, tag, pUsrData);
    } catch (...) {
      return 1;  // an exception must not cross the library; the item gets an error
    }
  }
};

TS7Server::TS7Server() : handle_(Srv_Create()) {}

TS7Server::~TS7Server() {
  if (handle_ == 0) return;
  // Stop first: Snap7's destructor frees the callback lock before it stops the workers.
  Srv_Stop(handle_);
  S7Object object = handle_;
#ifdef MORVANE_SNAP7_LIBMAIN
  Srv_Destroy(object);
#else
  Srv_Destroy(&object);
#endif
  handle_ = 0;
}

int TS7Server::SetParam(int param, void* value) { return Srv_SetParam(handle_, param, value); }

int TS7Server::GetParam(int param, void* value) const {
  return Srv_GetParam(handle_, param, value);
}

int TS7Server::Start() { return Srv_Start(handle_); }

int TS7Server::StartTo(const char* address) { return Srv_StartTo(handle_, address); }

int TS7Server::Stop() { return Srv_Stop(handle_); }

int TS7Server::SetRWAreaCallback(AreaHandler handler) {
  handler_ = std::move(handler);
  if (handler_) return Srv_SetRWAreaCallback(handle_, &TS7ServerAccess::OnRWArea, this);
  return Srv_SetRWAreaCallback(handle_, nullptr, nullptr);
}

int TS7Server::RegisterArea(int areaCode, std::uint16_t index, void* data, int size) {
  return Srv_RegisterArea(handle_, areaCode, index, data, size);
}

int TS7Server::GetStatus(int& serverStatus, int& cpuStatus, int& clientsCount) const {
#ifdef MORVANE_SNAP7_LIBMAIN
  return Srv_GetStatus(handle_, serverStatus, cpuStatus, clientsCount);
#else
  return Srv_GetStatus(handle_, &serverStatus, &cpuStatus, &clientsCount);
#endif
}

int TS7Server::SetCpuStatus(int cpuStatus) { return Srv_SetCpuStatus(handle_, cpuStatus); }

std::string TS7Server::ErrorText(int code) {
  char text[256] = {};
  Srv_ErrorText(code, text, static_cast<int>(sizeof text));
  std::string result = text;  // Snap7 starts some texts with a blank
  result.erase(0, result.find_first_not_of(' '));
  result.erase(result.find_last_not_of(' ') + 1);
  return result;
}

}  // namespace morvane
