#include "tests/support/WindowManager.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ostrel::test {

namespace {

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

} // namespace

bool TWindowManager::Running() {
  // A running manager names a live window of its own on the root window.
  const std::string root = Output("xprop -root _NET_SUPPORTING_WM_CHECK");
  const size_t hash = root.find("# ");
  if (hash == std::string::npos) return false;
  const std::string id = root.substr(hash + 2, root.find_first_not_of("0123456789abcdefx", hash + 2) - hash - 2);
  return Output("xprop -id " + id + " _NET_SUPPORTING_WM_CHECK").find("# ") != std::string::npos;
}

TWindowManager::TWindowManager() {
  // The last test may have removed the folder it worked in; the shell and
  // openbox want one that exists. Each test chooses its own afterwards.
  if (::chdir("/") != 0) throw std::runtime_error("cannot change to /");
  if (Running()) return;
  const char* argv[] = {"openbox", "--sm-disable", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&FPid, "openbox", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start openbox");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Running()) {
    if (std::chrono::steady_clock::now() > deadline || ::waitpid(FPid, nullptr, WNOHANG) == FPid)
      throw std::runtime_error("openbox did not take the display");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TWindowManager::~TWindowManager() {
  if (FPid < 0) return;
  ::kill(FPid, SIGTERM);
  ::waitpid(FPid, nullptr, 0);
}

} // namespace ostrel::test
