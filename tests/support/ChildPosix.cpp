/*
 * Runs a program with posix_spawn, its standard input and output on two pipes, and keeps the pid
 * and this side's pipe ends in the object. A failed start leaves FProcess at None, which Started
 * reports and Wait and Kill check first. Whichever of Wait and Kill comes first reaps the child
 * and gives up the pid; the destructor kills a program that is still held.
 */
#include "tests/support/Child.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace ostrel::test {

TChild::TChild(const std::string& program, const std::string& folder, const std::vector<std::string>& environment,
               const std::string& errorFile) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates on 0 and 1 lose close-on-exec, so the program keeps just those two and the
  // original pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!errorFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Runs after the open above, so a relative `errorFile` is found from this process's folder, not
  // from `folder`.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) FProcess = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  FInput = in[1];
  FOutput = out[0];
}

TChild::TChild(TChild&& other) noexcept
    : FProcess(std::exchange(other.FProcess, None)), FInput(std::exchange(other.FInput, None)),
      FOutput(std::exchange(other.FOutput, None)) {}

TChild::~TChild() {
  if (FProcess > 0) Kill();
  CloseInput();
  CloseOutput();
}

// Reads byte by byte, so nothing after the line break is taken from the pipe before the next call.
std::string TChild::ReadLine() {
  std::string line;
  char c;
  while (::read(static_cast<int>(FOutput), &c, 1) == 1 && c != '\n') line += c;
  return line;
}

bool TChild::Write(const std::string& text) {
  return ::write(static_cast<int>(FInput), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void TChild::CloseInput() {
  if (FInput >= 0) ::close(static_cast<int>(FInput));
  FInput = None;
}

void TChild::CloseOutput() {
  if (FOutput >= 0) ::close(static_cast<int>(FOutput));
  FOutput = None;
}

int TChild::Wait() {
  int status = 0;
  // The pid is given up with the wait: once reaped, its number can belong to another process.
  if (FProcess <= 0 || ::waitpid(static_cast<pid_t>(std::exchange(FProcess, None)), &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TChild::Kill() {
  if (FProcess <= 0) return;
  ::kill(static_cast<pid_t>(FProcess), SIGKILL);
  ::waitpid(static_cast<pid_t>(std::exchange(FProcess, None)), nullptr, 0);
}

void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

bool WaitForAnyChild(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Reaps whichever child ended, so a TChild can't get that child's exit code afterwards.
    if (::waitpid(-1, nullptr, WNOHANG) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

} // namespace ostrel::test
