#include "tests/support/SpecialFiles.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::test {

bool MakeNamedPipe(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

TCreationMask::TCreationMask(unsigned mask) : FSaved(::umask(static_cast<mode_t>(mask))) {}

TCreationMask::~TCreationMask() { ::umask(static_cast<mode_t>(FSaved)); }

TStderrToFile::TStderrToFile(std::string file) : FSaved(::dup(2)) {
  std::fflush(stderr);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 2);
  ::close(fd);
}

TStderrToFile::~TStderrToFile() {
  std::fflush(stderr);
  ::dup2(FSaved, 2);
  ::close(FSaved);
}

} // namespace ostrel::test
