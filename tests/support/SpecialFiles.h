#pragma once

#include <string>

namespace ostrel::test {

// A named pipe at `path`, with no writer: what opens it for reading would
// wait for one. False when it can't be made.
bool MakeNamedPipe(const std::string& path);

// Whether this system makes symbolic links: wine 8's CreateSymbolicLinkW
// reports success and makes none, so a program there never meets a link.
bool SystemMakesLinks();

// A symbolic link at `link` to `target`, to a folder when `folder`; false
// when it can't be made.
bool MakeSymbolicLink(const std::string& target, const std::string& link, bool folder = false);

// Whether only this process's user may use the file or folder at `path`: on
// POSIX its mode is exactly `mode` (0600, 0700); on Windows its access list
// is protected and grants that user alone, whatever `mode` says.
bool IsPrivate(const std::string& path, unsigned mode);

// Whether the file system keeps the access lists the program sets: wine
// keeps none (it shows the file's Unix mode as one).
bool SystemKeepsAccessLists();

// The system's cause when a file is created where a folder stands: "Is a
// directory" on Linux, "Access denied" (in the system's words) on Windows.
std::string FolderInTheWayCause();

// The system's cause when a new file's name is taken.
std::string NameTakenCause();

// The system's cause when a file is not there.
std::string MissingFileCause();

// The system's cause when a disk is full, as the file layer reports it.
std::string DiskFullCause();

// True when this Windows program runs under wine, whose sockets lose a reset
// that arrives after the last bytes (it reads as a close), and which keeps
// no access lists (it shows the file's Unix mode as one).
bool RunsUnderWine();

// The permissions every file or folder made while the object lives lacks
// (the process's umask), put back afterwards.
class TCreationMask {
public:
  explicit TCreationMask(unsigned mask);
  ~TCreationMask();
  TCreationMask(const TCreationMask&) = delete;
  TCreationMask& operator=(const TCreationMask&) = delete;

private:
  unsigned FSaved;
};

// Standard error goes to a file while the object lives.
class TStderrToFile {
public:
  explicit TStderrToFile(std::string file);
  ~TStderrToFile();
  TStderrToFile(const TStderrToFile&) = delete;
  TStderrToFile& operator=(const TStderrToFile&) = delete;

private:
  int FSaved;
};

} // namespace ostrel::test
