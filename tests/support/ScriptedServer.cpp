#include "tests/support/ScriptedServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrel::test {

namespace {

int ListenOnLoopback(std::uint16_t& port, int backlog = 16) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Waits for the socket to be ready, looking at the stop flag now and then.
bool WaitFor(int fd, short events, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, 50) > 0) return true;
  }
  return false;
}

bool WaitReadable(int fd, const std::atomic<bool>& stop) { return WaitFor(fd, POLLIN, stop); }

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
    std::lock_guard lock(FMutex);
    ++FClosed;
    FClosedChanged.notify_all();
  }
}

bool TScriptedServer::WaitForClosedConnections(int count, int timeoutMs) const {
  std::unique_lock lock(FMutex);
  return FClosedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FClosed >= count; });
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
    if (!Send(fd, step.Reply)) return;
    if (!step.Endless.empty()) {
      while (Send(fd, step.Endless)) {
      }
      return;
    }
    if (step.Stall) return WaitForClose(fd);
    if (step.Close) {
      std::lock_guard lock(FMutex);
      for (size_t at = 0; (end = pending.find("\r\n\r\n", at)) != std::string::npos; at = end + 4)
        FUnanswered.push_back({FConnections, pending.substr(at, end + 4 - at)});
      return;
    }
  }
}

// False once the client has gone or the server stops.
bool TScriptedServer::Send(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    if (!WaitFor(fd, POLLOUT, FStop)) return false;
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads and drops whatever the client sends, answering nothing.
void TScriptedServer::WaitForClose(int fd) {
  char buf[4096];
  while (WaitReadable(fd, FStop))
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
}

std::uint16_t ClosedPort() {
  std::uint16_t port;
  ::close(ListenOnLoopback(port));
  return port;
}

TUnacceptingServer::TUnacceptingServer(bool full) {
  // A backlog of 0 queues one connection; the kernel drops the SYN of the
  // next while that one waits, so the next connect neither fails nor ends.
  FListen = ListenOnLoopback(FPort, 0);
  if (full) {
    FFiller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(FPort);
    if (::connect(FFiller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot fill the listen queue");
  }
}

TUnacceptingServer::~TUnacceptingServer() {
  if (FFiller >= 0) ::close(FFiller);
  ::close(FListen);
}

std::string TUnacceptingServer::Address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

} // namespace ostrel::test
