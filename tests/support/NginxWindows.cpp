#include "tests/support/Nginx.h"

#include "base/Path.h"

#include "tests/support/HostProgram.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/Sockets.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

// Under wine the tests use the build machine's nginx: wine's programs share
// its loopback, and nginx has no Windows build here. Wine starts such a
// program but gives no handle to it, so its files tell when it is done.
namespace ostrel::test {

namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(FileSystemPath(path), ec);
}

// Waits up to `limit` for `done`; false when it never held.
template <class TDone> bool WaitUntil(TDone done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool Accepts(std::uint16_t port) {
  const int fd = OpenSocket();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = ::connect(static_cast<SOCKET>(fd), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  CloseSocket(fd);
  return ok;
}

// Whether the server on `port` serves `body` at `path`: the port we chose may
// have gone to another test's server in the meantime, which also accepts.
bool Serves(std::uint16_t port, const std::string& path, const std::string& body) {
  const int fd = OpenSocket();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  std::string response;
  if (::connect(static_cast<SOCKET>(fd), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    if (SendSome(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char buf[4096];
      for (ssize_t n; (n = ReceiveSome(fd, buf, sizeof buf)) > 0;) response.append(buf, static_cast<size_t>(n));
    }
  }
  CloseSocket(fd);
  return response.starts_with("HTTP/1.1 200") && response.ends_with("\r\n\r\n" + body);
}

constexpr const char* IdentityPath = "/.ostrel-test-nginx";

// The configuration comes from the same script the benchmarks use, run by
// the build machine's shell; a mark file says it has finished.
void WriteConfig(const std::string& dir, const std::string& hostDir, std::uint16_t port, const std::string& hostRoot,
                 const std::string& extraServerConfig, const TNginxTls& tls) {
  std::filesystem::remove(FileSystemPath(dir + "config-written"));
  std::vector<std::string> arguments = {"-c", "\"$0\" \"$@\" && : >\"$1/config-written\"", OSTREL_NGINX_CONF, hostDir,
                                        std::to_string(port), hostRoot, "$connection|$request|$status|$http_user_agent",
                                        "", extraServerConfig};
  if (!tls.Certificate.empty()) {
    arguments.push_back(HostPath(tls.Certificate));
    arguments.push_back(HostPath(tls.Key));
  }
  const bool started = StartHostProgram("/bin/sh", arguments);
  if (!started || !WaitUntil([&] { return Exists(dir + "config-written"); }, std::chrono::seconds(30)))
    throw std::runtime_error("cannot write the nginx configuration with " OSTREL_NGINX_CONF);
}

void Stop(const std::string& hostDir) {
  StartHostProgram(OSTREL_NGINX, {"-p", hostDir, "-e", hostDir + "error.log", "-c", hostDir + "nginx.conf", "-s", "stop"});
}

} // namespace

TNginx::TNginx(const std::string& extraServerConfig, const TNginxTls& tls) : FTls(!tls.Certificate.empty()) {
  std::filesystem::create_directories(FileSystemPath(Root() + "_flashers_"));
  WriteTextFile(Root() + "_flashers_/version.txt", DefaultVersionFile);
  const std::string dir = FDir.Path();
  const std::string hostDir = HostPath(dir), hostRoot = HostPath(Root());
  if (hostDir.empty()) throw std::runtime_error("the build machine's nginx needs wine");
  WriteTextFile(Root() + (IdentityPath + 1), dir);
  for (int attempt = 0; attempt < 5 && FPid < 0; ++attempt) {
    FPort = ClosedPort();
    // Over TLS the identity is asked on a plain port beside it: an nginx
    // that answers there has bound both.
    const std::uint16_t identityPort = FTls ? ClosedPort() : FPort;
    if (FTls && identityPort == FPort) continue;
    const std::string plainListen = FTls ? "listen 127.0.0.1:" + std::to_string(identityPort) + ";\n" : "";
    WriteConfig(dir, hostDir, FPort, hostRoot,
                plainListen + std::string("location = ") + IdentityPath + " { access_log off; }\n" + extraServerConfig, tls);
    if (!StartHostProgram(OSTREL_NGINX, {"-p", hostDir, "-e", "stderr", "-c", hostDir + "nginx.conf"}))
      throw std::runtime_error("cannot start " OSTREL_NGINX);
    if (WaitUntil([&] { return Accepts(FPort); }, std::chrono::seconds(5))) {
      if (Serves(identityPort, IdentityPath, dir)) FPid = 1;
    }
    if (FPid < 0) Stop(hostDir);
  }
  if (FPid < 0) throw std::runtime_error("nginx did not start; see " + dir + "error.log");
}

TNginx::~TNginx() {
  // Told again until it has gone: its pid file goes with it.
  const std::string hostDir = HostPath(FDir.Path());
  const std::string pidFile = FDir / "nginx.pid";
  for (int attempt = 0; attempt < 100 && Exists(pidFile); ++attempt) {
    Stop(hostDir);
    WaitUntil([&] { return !Exists(pidFile); }, std::chrono::milliseconds(200));
  }
}

} // namespace ostrel::test
