/*
 * POSIX side of the platform layer. It checks files through stat, maps Windows-style paths under
 * drive roots taken from the environment, locks its write file with flock, logs pauses before
 * sleeping, and parses, resolves and connects to IPv4 addresses with a non-blocking connect
 * bounded by poll. No function keeps state between calls.
 */
#include "base/platform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace morvane::platform {

const char kPathSeparator = '/';

const bool kExplainsMissingHome = true;

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 4096 bytes
  // until the path fits; any other error gives an empty directory.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  // The string is cut at the terminating zero that getcwd wrote.
  buffer.resize(buffer.find('\0'));
  return buffer;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file counts as a file.
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string_view SpecialFileKind(const std::string& path) {
  struct stat info {};
  // A path that does not exist or cannot be examined gives the empty kind, as do regular files and
  // directories.
  if (path.empty() || stat(path.c_str(), &info) != 0) return {};
  if (S_ISFIFO(info.st_mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return {};
}

namespace {

// The directory standing for a drive: MORVANE_DRIVE_C for drive C: and so on; without it, drive
// C: is the root directory and any other drive X: is /mnt/x.
std::string DriveRoot(char letter) {
  // The variable name uses the upper-case letter, so "c:" and "C:" both read MORVANE_DRIVE_C.
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::string variable = std::string("MORVANE_DRIVE_") + upper;
  if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0') {
    // Trailing slashes are dropped, but a lone "/" is kept and then returned as empty, so the path
    // that follows lands at the root rather than under "//". With MORVANE_DRIVE_C set to "/data/",
    // "C:\X" becomes "/data/X".
    std::string root = value;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root == "/" ? std::string() : root;
  }
  if (upper == 'C') return {};
  // Without a variable, "D:\Logs" becomes "/mnt/d/Logs".
  return std::string("/mnt/") + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

}  // namespace

std::string NativePath(std::string_view windowsPath) {
  std::string path;
  if (windowsPath.size() >= 2 && windowsPath[1] == ':' && std::isalpha(static_cast<unsigned char>(windowsPath[0]))) {
    path = DriveRoot(windowsPath[0]);
    windowsPath.remove_prefix(2);
    // A drive-relative path such as "D:file" gets a separator, so it becomes "/mnt/d/file" rather
    // than "/mnt/dfile".
    if (!windowsPath.starts_with('\\') && !windowsPath.starts_with('/')) path.push_back('/');
  }
  // Only backslashes change. A path without a drive letter keeps its form, so "\x" becomes "/x"
  // and "a\b" stays relative as "a/b".
  for (char c : windowsPath) path.push_back(c == '\\' ? '/' : c);
  return path;
}

std::FILE* CreateSharedReadFile(const std::string& path) {
  // The exclusive lock comes before the file is emptied, so a second run that finds it held
  // leaves the first run's trace whole.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting, and the descriptor is
  // closed on either failure.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  // On success the FILE owns the descriptor and with it the lock, which goes when the file is
  // closed. The descriptor is closed here only when fdopen fails.
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}

void Pause(int milliseconds) {
  NotePause(milliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TTimeOfDay LocalTimeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  // localtime_r fills local without the shared static buffer that localtime uses.
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

namespace {

std::string DottedAddress(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  // An address that inet_ntop cannot write gives an empty text.
  return inet_ntop(AF_INET, &address, text, sizeof text) != nullptr ? text : "";
}

}  // namespace

std::optional<std::string> NumericIpv4Address(const std::string& text) {
  in_addr address {};
  address.s_addr = inet_addr(text.c_str());
  if (address.s_addr == INADDR_NONE) return std::nullopt;
  return DottedAddress(address);
}

std::optional<std::string> ResolveIpv4Address(const std::string& name, std::string& reason) {
  addrinfo hints {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int result = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (result != 0) {
    // EAI_SYSTEM means the cause is in errno, so strerror gives its text; other codes take their
    // text from gai_strerror.
    reason = result == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(result);
    return std::nullopt;
  }
  // Only the first result is used. With AF_INET hints each result is a sockaddr_in, and the list
  // is freed after its address is copied into a string.
  std::string address = DottedAddress(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
  freeaddrinfo(found);
  return address;
}

TTcpOutcome TryTcpConnection(const std::string& address, unsigned short port, int milliseconds, std::string& reason) {
  sockaddr_in peer {};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  // inet_pton accepts only the full four-part dotted form.
  if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
    reason = "not a dotted IPv4 address";
    return tcpFailed;
  }
  // The socket is non-blocking, so connect returns EINPROGRESS at once and poll bounds the wait.
  int handle = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (handle < 0) {
    reason = std::strerror(errno);
    return tcpFailed;
  }
  int error = 0;
  // A connect that succeeds at once leaves error at 0.
  if (connect(handle, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd wait {handle, POLLOUT, 0};
      int ready = poll(&wait, 1, milliseconds);
      socklen_t length = sizeof error;
      // A poll result of 0 means the time ran out before the socket became writable, and that is
      // reported as ETIMEDOUT. Once the socket is ready, SO_ERROR holds the connect's result: 0
      // for success, or an error such as ECONNREFUSED.
      if (ready == 0) {
        error = ETIMEDOUT;
      } else if (ready < 0) {
        error = errno;
      } else if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
      }
    }
  }
  // The socket is closed whatever the result; only the outcome and its reason are kept.
  close(handle);
  if (error == 0) return tcpConnected;
  reason = std::strerror(error);
  if (error == ECONNREFUSED) return tcpRefused;
  // Any other error, an unreachable network for one, is tcpFailed with its system text.
  return error == ETIMEDOUT ? tcpNoAnswer : tcpFailed;
}

// Standard output on POSIX already writes bytes unchanged, so nothing is done here.
void PrepareStandardOutput() {}

}  // namespace morvane::platform
