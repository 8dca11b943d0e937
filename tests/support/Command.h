#pragma once

#include "tests/support/TempDir.h"

#include <string>

namespace ostrel::test {

// What a command run through the shell left behind.
struct TCommandRun {
  int Status;
  std::string Out, Err;
};

// Runs `command` under sh; its standard error goes through a file in `dir`,
// so that both outputs come back whole and apart.
TCommandRun RunCommand(const std::string& command, const TTempDir& dir);

} // namespace ostrel::test
