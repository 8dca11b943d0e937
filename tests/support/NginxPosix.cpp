#include "tests/support/Nginx.h"

#include "tests/support/Command.h"
#include "tests/support/ScriptedServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ostrel::test {

namespace {

// nginx writes its pid file only after it has bound every port of its
// configuration, and ends instead when another server has one of them. So
// the file tells that the port is ours without a connection to it, which
// would reach whichever server holds it: another test's scripted server
// would take the probe for its client's request.
bool Bound(const std::string& pidFile, pid_t pid) {
  std::error_code ec;
  if (!std::filesystem::exists(pidFile, ec)) return false;
  return ReadTextFile(pidFile).starts_with(std::to_string(pid) + "\n");
}

// The configuration comes from the same script the benchmarks use.
void WriteConfig(const std::string& dir, std::uint16_t port, const std::string& root, const std::string& extraServerConfig,
                 const TNginxTls& tls) {
  const std::string portText = std::to_string(port);
  const char* argv[] = {OSTREL_NGINX_CONF, dir.c_str(), portText.c_str(), root.c_str(),
                        "$connection|$request|$status|$http_user_agent", "", extraServerConfig.c_str(),
                        tls.Certificate.empty() ? nullptr : tls.Certificate.c_str(), tls.Key.c_str(), nullptr};
  pid_t pid;
  int status = 0;
  if (posix_spawn(&pid, OSTREL_NGINX_CONF, nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
      ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("cannot write the nginx configuration with " OSTREL_NGINX_CONF);
}

} // namespace

TNginx::TNginx(const std::string& extraServerConfig, const TNginxTls& tls) : FTls(!tls.Certificate.empty()) {
  std::filesystem::create_directories(Root() + "_flashers_");
  // Every content server publishes a version file; this one names the
  // version that a test's working directory holds (DefaultVersionFile).
  WriteTextFile(Root() + "_flashers_/version.txt", DefaultVersionFile);
  const std::string dir = FDir.Path();
  // A port that was free a moment ago; nginx fails at once if it was taken.
  for (int attempt = 0; attempt < 5 && FPid < 0; ++attempt) {
    FPort = FreePort();
    WriteConfig(dir, FPort, Root(), extraServerConfig, tls);
    std::error_code ec;
    std::filesystem::remove(dir + "nginx.pid", ec); // of an earlier try
    const std::string conffile = dir + "nginx.conf", prefix = dir;
    // Its early complaints go to the same log as its later ones.
    const pid_t pid = SpawnServer({OSTREL_NGINX, "-p", prefix, "-e", "stderr", "-c", conffile}, dir + "error.log");
    // One of the two comes; the bound is for an nginx that hangs, and is
    // generous because a start on a machine whose cores are all busy is slow.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Bound(dir + "nginx.pid", pid)) {
        FPid = pid;
        break;
      }
      int status;
      if (::waitpid(pid, &status, WNOHANG) == pid) break; // a port was taken: try another
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (FPid < 0) StopServer(pid);
  }
  if (FPid < 0) throw std::runtime_error("nginx did not start; see " + dir + "error.log");
}

TNginx::~TNginx() { StopServer(FPid); }

} // namespace ostrel::test
