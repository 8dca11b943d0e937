#include "tests/support/ScriptedServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrel::test {

namespace {

int ListenOnLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Waits for input, looking at the stop flag now and then.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) return true;
  }
  return false;
}

} // namespace

TScriptedServer::TScriptedServer(std::vector<TScriptStep> script) : FScript(std::move(script)) {
  FListen = ListenOnLoopback(FPort);
  FThread = std::thread([this] { Run(); });
}

TScriptedServer::~TScriptedServer() {
  FStop = true;
  FThread.join();
  ::close(FListen);
}

std::string TScriptedServer::Address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

std::vector<TRecordedRequest> TScriptedServer::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

std::vector<TRecordedRequest> TScriptedServer::Unanswered() const {
  std::lock_guard lock(FMutex);
  return FUnanswered;
}

void TScriptedServer::Run() {
  while (WaitReadable(FListen, FStop)) {
    const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++FConnections;
    Serve(fd);
    ::close(fd);
  }
}

void TScriptedServer::Serve(int fd) {
  std::string pending;
  for (;;) {
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!WaitReadable(fd, FStop)) return;
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return; // the client closed
      pending.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard lock(FMutex);
      FRequests.push_back({FConnections, pending.substr(0, end + 4)});
    }
    pending.erase(0, end + 4);
    if (FNext == FScript.size()) return;
    const TScriptStep& step = FScript[FNext++];
    if (step.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.DelayMs));
    for (size_t done = 0; done < step.Reply.size();) {
      const ssize_t n = ::send(fd, step.Reply.data() + done, step.Reply.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
    if (step.Close) {
      std::lock_guard lock(FMutex);
      for (size_t at = 0; (end = pending.find("\r\n\r\n", at)) != std::string::npos; at = end + 4)
        FUnanswered.push_back({FConnections, pending.substr(at, end + 4 - at)});
      return;
    }
  }
}

std::uint16_t ClosedPort() {
  std::uint16_t port;
  ::close(ListenOnLoopback(port));
  return port;
}

} // namespace ostrel::test
