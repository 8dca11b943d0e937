#include "tests/support/Command.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#ifndef _WIN32
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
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

#ifndef _WIN32
pid_t SpawnServer(const std::vector<std::string>& args, const std::string& outputFile) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + args[0]);
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec: the test runs threads.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127); // the test ended before the guard was set
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid); // also here, so that the group exists before we signal it
  return pid;
}

void StopServer(pid_t pid) {
  if (pid <= 0) return;
  // A server can miss a signal that comes just before it waits for events
  // again (nginx without a master process does), and then waits for good:
  // it is told again until it has ended.
  for (;;) {
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 20; ++i) {
      const pid_t ended = ::waitpid(pid, nullptr, WNOHANG);
      if (ended == pid || ended < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

#endif

} // namespace ostrel::test
