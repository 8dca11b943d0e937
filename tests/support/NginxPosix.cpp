#include "tests/support/Nginx.h"

#include "tests/support/Command.h"
#include "tests/support/ScriptedServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ostrel::test {

namespace {

bool Accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Whether the server on `port` serves `body` at `path`: the port we chose may
// have gone to another test's server in the meantime, which also accepts.
bool Serves(std::uint16_t port, const std::string& path, const std::string& body) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  std::string response;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buf[4096];
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) response.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return response.starts_with("HTTP/1.1 200") && response.ends_with("\r\n\r\n" + body);
}

// Not in the access log, which tests count.
constexpr const char* IdentityPath = "/.ostrel-test-nginx";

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
  WriteTextFile(Root() + (IdentityPath + 1), dir);
  // A port that was free a moment ago; nginx fails at once if it was taken.
  for (int attempt = 0; attempt < 5 && FPid < 0; ++attempt) {
    FPort = ClosedPort();
    // Over TLS the identity is asked on a plain port beside it: an nginx
    // that answers there has bound both.
    const std::uint16_t identityPort = FTls ? ClosedPort() : FPort;
    if (FTls && identityPort == FPort) continue;
    const std::string plainListen = FTls ? "listen 127.0.0.1:" + std::to_string(identityPort) + ";\n" : "";
    WriteConfig(dir, FPort, Root(),
                plainListen + std::string("location = ") + IdentityPath + " { access_log off; }\n" + extraServerConfig, tls);

    const std::string conffile = dir + "nginx.conf", prefix = dir;
    // Its early complaints go to the same log as its later ones.
    const pid_t pid = SpawnServer({OSTREL_NGINX, "-p", prefix, "-e", "stderr", "-c", conffile}, dir + "error.log");
    for (int i = 0; i < 200; ++i) {
      if (Accepts(FPort)) {
        if (Serves(identityPort, IdentityPath, dir)) FPid = pid;
        break; // ours, or another server's: then try another port
      }
      int status;
      if (::waitpid(pid, &status, WNOHANG) == pid) break; // it gave up, try another port
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (FPid < 0) StopServer(pid);
  }
  if (FPid < 0) throw std::runtime_error("nginx did not start; see " + dir + "error.log");
}

TNginx::~TNginx() { StopServer(FPid); }

} // namespace ostrel::test
