#include "tests/support/Command.h"

#include <cstdio>
#include <sys/wait.h>

namespace ostrel::test {

TCommandRun RunCommand(const std::string& command, const TTempDir& dir) {
  const std::string line = command + " 2>" + dir / "stderr";
  FILE* pipe = ::popen(line.c_str(), "r");
  TCommandRun run{};
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.Out.append(buf, n);
  run.Status = WEXITSTATUS(::pclose(pipe));
  run.Err = ReadTextFile(dir / "stderr");
  return run;
}

} // namespace ostrel::test
