/*
 * Runs a program under an address space cap and a time limit, and records its memory use, duration
 * and the way it ended. RunMeasured polls the child about every 10 ms, takes a sample from /proc
 * when one is due, and gets the peak from the kernel when it reaps the child.
 */
#include "tests/support/Measure.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ostrel::test {

namespace {

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // "VmRSS:    5120 kB" gives 5120: stol skips the blanks and stops at the unit. An ended process
  // has no such line, which gives 0.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

} // namespace

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO); }

TMeasuredRun RunMeasured(const std::vector<std::string>& argv, std::uint64_t addressSpaceCap,
                         std::chrono::milliseconds sampleEvery, std::chrono::milliseconds limit) {
  // Unlinked as soon as it is open, so the file goes with its last descriptor, however the test
  // ends.
  char errName[] = "/tmp/ostrel_measured.XXXXXX";
  const int err = ::mkstemp(errName);
  ::unlink(errName);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Set in the child, so this process stays uncapped; the limit outlasts exec.
    const rlimit cap{static_cast<rlim_t>(addressSpaceCap), static_cast<rlim_t>(addressSpaceCap)};
    ::setrlimit(RLIMIT_AS, &cap);
    ::dup2(err, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  TMeasuredRun outcome;
  int status = 0;
  rusage usage{};
  auto nextSample = start + sampleEvery;
  for (;;) {
    if (::wait4(pid, &status, WNOHANG, &usage) == pid) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextSample) {
      outcome.SamplesKiB.push_back(ResidentKiB(pid));
      // Counted from the last due time, not from now, so delays don't add up.
      nextSample += sampleEvery;
    }
    if (now - start >= limit) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      outcome.Ending = "stopped after " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.PeakKiB = usage.ru_maxrss;
  if (outcome.Ending.empty()) {
    std::string message(512, '\0');
    // Read from offset 0, because the child's writes moved the position both share. A failed read
    // counts as no message. The ending then reads like "exit 1: out of memory", with the first
    // line only.
    message.resize(static_cast<size_t>(std::max<ssize_t>(0, ::pread(err, message.data(), message.size(), 0))));
    if (const size_t nl = message.find('\n'); nl != std::string::npos) message.resize(nl);
    outcome.Ending = (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status))) +
                     (message.empty() ? "" : ": " + message);
  }
  ::close(err);
  return outcome;
}

} // namespace ostrel::test
