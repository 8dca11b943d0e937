#pragma once

#include <string>

namespace ostrel::test {

// A named pipe at `path`, with no writer: what opens it for reading would
// wait for one. False when it can't be made.
bool MakeNamedPipe(const std::string& path);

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
