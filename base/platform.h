// What differs between Windows and POSIX: directories, paths, file sharing, pauses, the clock,
// reading and resolving IPv4 addresses, a TCP connection attempt.
// One implementation file per platform; nothing else in the program asks which one it runs on.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::platform {

// The separator between a directory and a file name.
extern const char kPathSeparator;

// True where a run that finds neither a marker nor C:\Prtg_Path.Txt also says on standard error
// what to do. On Windows that file is PRTG's, and the start-up message says enough; elsewhere
// there is no PRTG, and the message mostly means a monitor that started the program outside its
// home folder.
extern const bool kExplainsMissingHome;

// The process's current directory.
std::string CurrentDirectory();

// True for an existing file; false for a directory or nothing.
bool FileExists(const std::string& path);

// True for an existing directory.
bool DirectoryExists(const std::string& path);

// What an existing path that is neither a file nor a directory is ("a named pipe (FIFO)", "a
// device", "a socket"); empty for anything else.
std::string_view SpecialFileKind(const std::string& path);

// A path written the Windows way ("C:\PRTG\Custom Sensors") in this platform's form. On Windows
// it is unchanged; on POSIX a leading drive letter "X:" becomes the directory that stands for
// that drive and "\" becomes "/".
std::string NativePath(std::string_view windowsPath);

// Creates or empties a file for writing that others may read but not write while it is open.
// Returns nullptr when the file cannot be created or another process holds it.
std::FILE* CreateSharedReadFile(const std::string& path);

// Sleeps for the given number of milliseconds, after telling the pause to NotePause.
void Pause(int milliseconds);

// How the tests see a run's pauses without timing them: when the environment variable
// MORVANE_PAUSE_LOG names a file, each pause appends its milliseconds to it on a line of its own.
inline void NotePause(int milliseconds) {
  const char* log = std::getenv("MORVANE_PAUSE_LOG");
  if (log == nullptr || *log == '\0') return;
  if (std::FILE* file = std::fopen(log, "a")) {
    std::fprintf(file, "%d\n", milliseconds);
    std::fclose(file);
  }
}

// The local time of day.
struct TTimeOfDay {
  int Hour;
  int Minute;
  int Second;
};
TTimeOfDay LocalTimeOfDay();

// The address in dotted decimal form when the socket library's inet_addr, which Snap7 uses for
// every address it is given, reads `text` as an IPv4 address ("10.1", "0x7f.0.0.1" and other
// numeric forms); nothing for any other text, a host name included.
std::optional<std::string> NumericIpv4Address(const std::string& text);

// The first IPv4 address of a host name in dotted decimal form, from the system's resolver
// (getaddrinfo); nothing when it does not resolve, with the resolver's reason in `reason`.
std::optional<std::string> ResolveIpv4Address(const std::string& name, std::string& reason);

// How a TCP connection attempt ended.
enum TTcpOutcome { tcpConnected, tcpRefused, tcpNoAnswer, tcpFailed };

// One TCP connection attempt to a dotted IPv4 address and port, given up after `milliseconds`;
// the connection is closed again at once. `reason` holds the system's text for tcpFailed.
TTcpOutcome TryTcpConnection(const std::string& address, unsigned short port, int milliseconds, std::string& reason);

// Makes standard output write bytes unchanged, so every line ends in exactly one CR LF.
void PrepareStandardOutput();

}  // namespace morvane::platform
