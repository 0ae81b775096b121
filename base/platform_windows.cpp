/*
 * Windows side of the platform layer, built on Win32 and Windows Sockets. It checks files by their
 * attributes, leaves paths unchanged, opens its write file shared for reading only, and parses,
 * resolves and connects to IPv4 addresses with a non-blocking connect bounded by select. Each
 * network function calls SocketsStarted before its socket calls, so Windows Sockets start once on
 * first use, and FormatMessage turns socket error codes into text.
 */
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

const bool kExplainsMissingHome = false;

std::string CurrentDirectory() {
  // Called with no buffer, GetCurrentDirectoryA returns the size needed including the terminating
  // zero. The second call returns the length without the zero, and the resize trims to that.
  DWORD size = GetCurrentDirectoryA(0, nullptr);
  std::string buffer(size, '\0');
  DWORD length = GetCurrentDirectoryA(size, buffer.data());
  buffer.resize(length);
  return buffer;
}

bool FileExists(const std::string& path) {
  // Anything that has attributes and is not a directory counts as a file.
  DWORD attributes = GetFileAttributesA(path.c_str());
  return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string_view SpecialFileKind(const std::string& path) {
  // A device such as NUL has no attributes of a file on Windows: it is "no file of that name".
  (void)path;
  return {};
}

// Paths are already in Windows form, so drive letters and backslashes stay as they are.
std::string NativePath(std::string_view windowsPath) { return std::string(windowsPath); }

std::FILE* CreateSharedReadFile(const std::string& path) {
  // CREATE_ALWAYS creates or empties the file. Sharing only reading makes a second writer's open
  // fail while this handle is open, and that failure returns nullptr.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // Once _open_osfhandle succeeds, the descriptor owns the handle; before that the handle has to
  // be closed directly.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  // If _fdopen fails, _close releases the descriptor and the handle it owns.
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}

void Pause(int milliseconds) {
  NotePause(milliseconds);
  Sleep(static_cast<DWORD>(milliseconds));
}

TTimeOfDay LocalTimeOfDay() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The SYSTEMTIME fields are WORDs, widened to int here.
  return {now.wHour, now.wMinute, now.wSecond};
}

namespace {

std::string DottedAddress(const in_addr& address) {
  // s_addr is in network byte order, so its bytes in memory are the address's four parts in
  // written order.
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&address.s_addr);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// Starts Windows Sockets for the resolver once; Snap7 starts it for its own calls as well, and the
// process end cleans up.
bool SocketsStarted() {
  // The function-local static runs WSAStartup once, even when several threads call, and keeps
  // whether it succeeded; a failed start is not retried.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// The system's text for a Windows Sockets error, without its line end.
std::string SocketErrorText(int code) {
  char text[512] = {};
  // FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders in the text unfilled. The length returned
  // excludes the zero and is 0 when the system has no text.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && static_cast<unsigned char>(reason.back()) <= 32) reason.pop_back();
  // System texts end in CR LF, which the loop above removes along with any other trailing byte up
  // to 32. A code without text, say 12345, becomes "error 12345".
  return reason.empty() ? "error " + std::to_string(code) : reason;
}

}  // namespace

std::optional<std::string> NumericIpv4Address(const std::string& text) {
  // Windows Sockets are started before inet_addr is called; a failed start is not reported here.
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
    // A getaddrinfo failure code is a Windows Sockets error, so its text comes from the system
    // messages.
    reason = SocketErrorText(result);
    return std::nullopt;
  }
  std::string address = DottedAddress(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
  freeaddrinfo(found);
  return address;
}

TTcpOutcome TryTcpConnection(const std::string& address, unsigned short port, int milliseconds, std::string& reason) {
  if (!SocketsStarted()) {
    reason = "Windows Sockets did not start";
    return tcpFailed;
  }
  sockaddr_in peer {};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  // inet_addr also accepts short and hexadecimal forms such as "10.1".
  peer.sin_addr.s_addr = inet_addr(address.c_str());
  if (peer.sin_addr.s_addr == INADDR_NONE) {
    reason = "not a dotted IPv4 address";
    return tcpFailed;
  }
  SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) {
    reason = SocketErrorText(WSAGetLastError());
    return tcpFailed;
  }
  // FIONBIO makes the socket non-blocking, so connect returns WSAEWOULDBLOCK at once. If the
  // switch itself fails, its error is reported without connecting.
  u_long nonBlocking = 1;
  int error = 0;
  if (ioctlsocket(handle, FIONBIO, &nonBlocking) != 0) {
    error = WSAGetLastError();
  } else if (connect(handle, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(handle, &writable);
      FD_SET(handle, &failed);
      // The timeout is split into whole seconds and microseconds: 1500 ms waits 1 s and 500000 µs.
      timeval wait {milliseconds / 1000, (milliseconds % 1000) * 1000};
      // Windows Sockets ignore the first argument of select. A refused connect is signalled in the
      // failed set rather than as writable, so both sets are watched, and SO_ERROR then tells
      // which happened.
      int ready = select(0, nullptr, &writable, &failed, &wait);
      int length = sizeof error;
      if (ready == 0) {
        error = WSAETIMEDOUT;
      } else if (ready < 0) {
        error = WSAGetLastError();
      } else if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
        error = WSAGetLastError();
      }
    }
  }
  // The socket is closed whatever the result.
  closesocket(handle);
  if (error == 0) return tcpConnected;
  reason = SocketErrorText(error);
  if (error == WSAECONNREFUSED) return tcpRefused;
  return error == WSAETIMEDOUT ? tcpNoAnswer : tcpFailed;
}

// In text mode the C runtime turns each LF into CR LF, so a written CR LF would come out with two
// CRs; binary mode passes it through unchanged.
void PrepareStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace morvane::platform
