#include "base/Process.h"

#include <algorithm>
#include <sched.h>
#include <spawn.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ostrel {

void StartProgram(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The HTTP connection and other descriptors are this instance's own.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid;
  posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

void UseBinaryStandardStreams() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

unsigned UsableProcessors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  // More processors than the set holds: then surely more than a few.
  return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace ostrel
