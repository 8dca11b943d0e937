#include "tests/support/Command.h"

#include <cstdio>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace ostrel::test {

TCommandRun RunCommand(const std::string& command, const TTempDir& dir) {
  const std::string line = command + " 2>" + dir / "stderr";
#ifdef _WIN32
  // cmd.exe's command line: the whole line quoted once more.
  FILE* pipe = ::_popen(("\"" + line + "\"").c_str(), "rb");
  TCommandRun run{};
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.Out.append(buf, n);
  run.Status = ::_pclose(pipe);
#else
  FILE* pipe = ::popen(line.c_str(), "r");
  TCommandRun run{};
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.Out.append(buf, n);
  run.Status = WEXITSTATUS(::pclose(pipe));
#endif
  run.Err = ReadTextFile(dir / "stderr");
  return run;
}

} // namespace ostrel::test
