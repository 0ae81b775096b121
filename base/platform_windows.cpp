#include "base/platform.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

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

void PrepareStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace morvane::platform
