#include "tests/support/SpecialFiles.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ostrel::test {

#ifdef _WIN32
// A named pipe on Windows lives in its own namespace (\\.\pipe\), never in a folder.
bool MakeNamedPipe(const std::string&) { return false; }

// Windows has no creation mask: a new file takes its folder's access list.
TCreationMask::TCreationMask(unsigned) : FSaved(0) {}

TCreationMask::~TCreationMask() {}

#define dup _dup
#define dup2 _dup2
#define close _close
#define open _open
#else
bool MakeNamedPipe(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

TCreationMask::TCreationMask(unsigned mask) : FSaved(::umask(static_cast<mode_t>(mask))) {}

TCreationMask::~TCreationMask() { ::umask(static_cast<mode_t>(FSaved)); }
#endif

TStderrToFile::TStderrToFile(std::string file) : FSaved(::dup(2)) {
  std::fflush(stderr);
#ifdef _WIN32
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
#else
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
#endif
  ::dup2(fd, 2);
  ::close(fd);
}

TStderrToFile::~TStderrToFile() {
  std::fflush(stderr);
  ::dup2(FSaved, 2);
  ::close(FSaved);
}

} // namespace ostrel::test
