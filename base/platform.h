// What differs between Windows and POSIX: directories, paths, file sharing, pauses, the clock.
// One implementation file per platform; nothing else in the program asks which one it runs on.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace morvane::platform {

// The separator between a directory and a file name.
extern const char kPathSeparator;

// The process's current directory.
std::string CurrentDirectory();

// True for an existing file; false for a directory or nothing.
bool FileExists(const std::string& path);

// A path written the Windows way ("C:\PRTG\Custom Sensors") in this platform's form. On Windows
// it is unchanged; on POSIX a leading drive letter "X:" becomes the directory that stands for
// that drive and "\" becomes "/".
std::string NativePath(std::string_view windowsPath);

// Creates or empties a file for writing that others may read but not write while it is open.
// Returns nullptr when the file cannot be created or another process holds it.
std::FILE* CreateSharedReadFile(const std::string& path);

// Sleeps for the given number of milliseconds.
void Pause(int milliseconds);

// The local time of day.
struct TTimeOfDay {
  int Hour;
  int Minute;
  int Second;
};
TTimeOfDay LocalTimeOfDay();

// Makes standard output write bytes unchanged, so every line ends in exactly one CR LF.
void PrepareStandardOutput();

}  // namespace morvane::platform
