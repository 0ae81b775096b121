#include "base/platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace morvane::platform {

const char kPathSeparator = '\\';

std::string CurrentDirectory() {
  DWORD size = GetCurrentDirectoryA(0, nullptr);
  std::string buffer(size, '\0');
  DWORD length = GetCurrentDirectoryA(size, buffer.data());
  buffer.resize(length);
  return buffer;
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string NativePath(std::string_view windowsPath) { return std::string(windowsPath); }

std::FILE* CreateSharedReadFile(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}

void Pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

TTimeOfDay LocalTimeOfDay() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond};
}

namespace {

std::string DottedAddress(const in_addr& address) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&address.s_addr);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// Starts Windows Sockets for the resolver once; Snap7 starts it for its own calls as well, and the
// process end cleans up.
bool SocketsStarted() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// The system's text for a Windows Sockets error, without its line end.
std::string SocketErrorText(int code) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && static_cast<unsigned char>(reason.back()) <= 32) reason.pop_back();
  return reason.empty() ? "error " + std::to_string(code) : reason;
}

}  // namespace

std::optional<std::string> NumericIpv4Address(const std::string& text) {
  SocketsStarted();
  in_addr address {};
  address.s_addr = inet_addr(text.c_str());
  if (address.s_addr == INADDR_NONE) return std::nullopt;
  return DottedAddress(address);
}

std::optional<std::string> ResolveIpv4Address(const std::string& name, std::string& reason) {
  if (!SocketsStarted()) {
    reason = "Windows Sockets did not start";
    return std::nullopt;
  }
  addrinfo hints {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int result = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (result != 0) {
    reason = SocketErrorText(result);
    return std::nullopt;
  }
  std::string address = DottedAddress(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
  freeaddrinfo(found);
  return address;
}

void PrepareStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace morvane::platform
