#pragma once

#include "tests/support/TempDir.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrel::test {

// What a command run through the shell left behind.
struct TCommandRun {
  int Status;
  std::string Out, Err;
};

// Runs `command` under sh; its standard error goes through a file in `dir`,
// so that both outputs come back whole and apart.
TCommandRun RunCommand(const std::string& command, const TTempDir& dir);

// Starts a server for a test: `args` begins with the program's full path.
// It runs in a process group of its own, with its output in `outputFile`,
// and the kernel kills it when the thread that started it ends, however
// that ends (a crash, an abort, ctest's time-out): a failing test never
// leaves a server behind that holds ctest's output pipe. Start servers from
// the test's own thread.
pid_t SpawnServer(const std::vector<std::string>& args, const std::string& outputFile);

// Ends a server that SpawnServer started, and its group, and reaps it.
void StopServer(pid_t pid);

} // namespace ostrel::test
