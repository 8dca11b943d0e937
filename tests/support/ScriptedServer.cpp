/*
 * Loopback servers that tests use to see how a client copes with exact, broken or missing answers.
 * The scripted and the raw server each run one thread that takes connections one after another, so
 * a second client waits until the first is done. The third kind has no thread and leaves its
 * connections in the kernel's queue. The scripted server's records and closed count are shared
 * with the test's thread under FMutex. Destructors of the threaded servers signal the thread and
 * join it before closing the sockets it uses.
 */
#include "tests/support/ScriptedServer.h"

#include "tests/support/Sockets.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <stdexcept>

namespace ostrel::test {

namespace {

// Binds to port 0, so the kernel picks a free port; `port` is only written, with the number read
// back from the socket.
int ListenOnLoopback(std::uint16_t& port, int backlog = 16) {
  const int fd = OpenSocket();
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

} // namespace

TScriptedServer::TScriptedServer(std::vector<TScriptStep> script, size_t pieceSize)
    : FScript(std::move(script)), FPieceSize(pieceSize) {
  FListen = ListenOnLoopback(FPort);
#ifdef _WIN32
  if (!SocketPair(FStopPipe)) throw std::runtime_error("cannot make the stop pipe");
#else
  if (::pipe2(FStopPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the stop pipe");
#endif
  // Started last, because Run uses the listener and the stop pipe at once.
  FThread = std::thread([this] { Run(); });
}

TScriptedServer::~TScriptedServer() {
  // Nobody reads this byte, so the pipe stays readable and each later wait ends too, however
  // deeply nested. A step's DelayMs is slept out first, and the join waits for that.
  const char stop = 's';
#ifdef _WIN32
  SendSome(FStopPipe[1], &stop, 1, 0);
#else
  [[maybe_unused]] const ssize_t written = ::write(FStopPipe[1], &stop, 1);
#endif
  FThread.join();
  CloseSocket(FListen);
  CloseSocket(FStopPipe[0]);
  CloseSocket(FStopPipe[1]);
}

// Waits for the socket to be ready; false once the server stops.
bool TScriptedServer::WaitFor(int fd, short events) const {
  pollfd p[2] = {{fd, events, 0}, {FStopPipe[0], POLLIN, 0}};
  while (Poll(p, 2, -1) < 0 && LastSocketError() == Interrupted) {
  }
  // Stopping wins even when the socket is ready as well. An error or hang-up on the socket counts
  // as ready, and the read or send that follows then finds it out.
  return p[1].revents == 0 && p[0].revents != 0;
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
  while (WaitFor(FListen, POLLIN)) {
    const int fd = AcceptSocket(FListen);
    if (fd < 0) continue;
    // With a blocking socket, a large send could hang on a client that doesn't read, and the stop
    // pipe would go unnoticed.
    SetNonBlocking(fd);
    ++FConnections;
    // Each send its own segment at once, so that pieces arrive apart.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    Serve(fd);
    CloseSocket(fd);
    // Counted only after the socket is closed, so whoever waits for the count knows that the close
    // has been done.
    std::lock_guard lock(FMutex);
    ++FClosed;
    FClosedChanged.notify_all();
  }
}

bool TScriptedServer::WaitForClosedConnections(int count, int timeoutMs) const {
  std::unique_lock lock(FMutex);
  // The count is checked before waiting, so connections closed earlier are included; false means
  // that the time ran out.
  return FClosedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FClosed >= count; });
}

// Answers requests on one connection until a step, the client or a stop ends it. FNext belongs to
// the server, not the connection: if step one closes, the next connection's first request gets
// step two. Bytes beyond the current request stay in `pending`, so pipelined requests are answered
// in order without another read.
void TScriptedServer::Serve(int fd) {
  std::string pending;
  for (;;) {
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!WaitFor(fd, POLLIN)) return;
      char buf[4096];
      const ssize_t n = ReceiveSome(fd, buf, sizeof buf);
      if (n <= 0) return; // the client closed
      pending.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard lock(FMutex);
      // With 50 bytes pending and the empty line found at 26, the request is the first 30 bytes
      // and Behind is 20.
      FRequests.push_back({FConnections, pending.substr(0, end + 4), pending.size() - end - 4});
    }
    pending.erase(0, end + 4);
    // The request is already recorded here, so one beyond the script shows up in Requests() though
    // it gets no reply.
    if (FNext == FScript.size()) return;
    const TScriptStep& step = FScript[FNext++];
    if (step.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.DelayMs));
    if (!SendInPieces(fd, step.Reply)) return;
    // Endless is looked at before Stall, and Stall before Close; with none of them set, the
    // connection stays open for the next request.
    if (!step.Endless.empty()) {
      while (Send(fd, step.Endless)) {
      }
      return;
    }
    if (step.Stall) return WaitForClose(fd);
    if (step.Close) {
      std::lock_guard lock(FMutex);
      // Lists only whole requests already read into `pending`; an incomplete last one is left out.
      for (size_t at = 0; (end = pending.find("\r\n\r\n", at)) != std::string::npos; at = end + 4)
        FUnanswered.push_back({FConnections, pending.substr(at, end + 4 - at)});
      return;
    }
  }
}

// False once the client has gone or the server stops.
bool TScriptedServer::Send(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    if (!WaitFor(fd, POLLOUT)) return false;
#ifdef _WIN32
    const ssize_t n = SendSome(fd, bytes.data() + done, bytes.size() - done, 0);
#else
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
#endif
    // Readiness may have passed by the time of the send, so this goes back to waiting rather than
    // reporting the client gone.
    if (n < 0 && (LastSocketError() == WouldBlock || LastSocketError() == Interrupted)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool TScriptedServer::SendInPieces(int fd, const std::string& bytes) {
  if (FPieceSize == 0) return Send(fd, bytes);
  // A reply of 10 bytes with a piece size of 4 goes out as 4, 4 and 2 bytes.
  for (size_t at = 0; at < bytes.size(); at += FPieceSize) {
    if (!Send(fd, bytes.substr(at, FPieceSize))) return false;
    std::this_thread::yield(); // the client's turn to read this piece alone
  }
  return true;
}

// Reads and drops whatever the client sends, answering nothing.
void TScriptedServer::WaitForClose(int fd) {
  char buf[4096];
  while (WaitFor(fd, POLLIN))
    if (ReceiveSome(fd, buf, sizeof buf) <= 0) return;
}

TRawServer::TRawServer(TServe serve) : FServe(std::move(serve)) {
  FListen = ListenOnLoopback(FPort, 8);
  FThread = std::thread([this] {
    for (int connection = 1; !FStop;) {
      pollfd p{FListen, POLLIN, 0};
      // The short wait lets the loop see FStop within about 20 ms when no client comes.
      if (Poll(&p, 1, 20) <= 0) continue;
      const int fd = AcceptSocket(FListen);
      if (fd < 0) continue;
      // The function must leave `fd` open, as it is closed right after. FStop can't interrupt it,
      // so the destructor waits until it returns.
      FServe(fd, connection++);
      CloseSocket(fd);
    }
  });
}

TRawServer::~TRawServer() {
  FStop = true;
  FThread.join();
  CloseSocket(FListen);
}

std::string TRawServer::Address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

// `buffer` keeps what was read past this request, so pass the same one for each call on a
// connection, and a fresh one for a new connection.
std::string TRawServer::NextTarget(int fd, std::string& buffer) {
  for (size_t end; (end = buffer.find("\r\n\r\n")) == std::string::npos;) {
    pollfd p{fd, POLLIN, 0};
    char bytes[65536];
    const ssize_t n = Poll(&p, 1, 5000) > 0 ? ReceiveSome(fd, bytes, sizeof bytes) : 0;
    if (n <= 0) return "";
    buffer.append(bytes, static_cast<size_t>(n));
  }
  const size_t end = buffer.find("\r\n\r\n");
  const std::string line = buffer.substr(0, buffer.find("\r\n"));
  buffer.erase(0, end + 4);
  const size_t space = line.find(' ');
  // For "GET /x HTTP/1.1" the spaces are at 3 and 6, which leaves the 2 characters from 4 on:
  // "/x".
  return line.substr(space + 1, line.rfind(' ') - space - 1);
}

void TRawServer::Send(int fd, const std::string& bytes) { SendSome(fd, bytes.data(), bytes.size(), NoSignal); }

void TRawServer::Reset(int fd) {
  // Lingering for zero seconds turns the next close into a reset. Nothing is closed here: that
  // happens once the test's function returns.
  const linger now{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
}

std::uint16_t ClosedPort() {
  std::uint16_t port;
  CloseSocket(ListenOnLoopback(port));
  return port;
}

TUnacceptingServer::TUnacceptingServer(bool full) {
  // A backlog of 0 queues one connection; the kernel drops the SYN of the
  // next while that one waits, so the next connect neither fails nor ends.
  FListen = ListenOnLoopback(FPort, 0);
  if (full) {
    FFiller = OpenSocket();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(FPort);
    // The kernel completes this connect by itself, without an accept, so the constructor doesn't
    // wait for one.
    if (::connect(FFiller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot fill the listen queue");
  }
}

TUnacceptingServer::~TUnacceptingServer() {
  if (FFiller >= 0) CloseSocket(FFiller);
  CloseSocket(FListen);
}

std::string TUnacceptingServer::Address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

std::string LoopbackAddressWithPort80() {
  std::random_device random;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string address = "127." + std::to_string(1 + random() % 254) + "." + std::to_string(random() % 256) +
                                "." + std::to_string(1 + random() % 254);
    const int fd = OpenSocket();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(80);
    ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Read before the socket is closed, since closing may overwrite it.
    const int error = LastSocketError();
    CloseSocket(fd);
    if (free) return address;
    // A missing right would fail for other addresses too, so only other errors, such as an address
    // in use, are worth another try.
    if (error == AccessDenied) return "";
  }
  return "";
}

} // namespace ostrel::test
