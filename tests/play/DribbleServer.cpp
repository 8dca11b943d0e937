/*
 * Answers HTTP requests on loopback with one fixed body, cut into pieces, from a single thread
 * that the constructor starts and the destructor joins. Run accepts a connection and Serve handles
 * it to its end before the next is taken. The test's thread learns of progress through the fields
 * under FMutex, announced on FChanged, and through atomic flags. Every wait for a client is cut
 * into short steps, so that a stop or a client's leaving is noticed soon.
 */
#include "tests/play/DribbleServer.h"

#include "tests/support/Sockets.h"

#include <algorithm>
#include <stdexcept>

namespace ostrel::test {

TDribbleServer::TDribbleServer(std::string body, size_t piece, std::chrono::milliseconds pause, bool holdLast)
    : FBody(std::move(body)), FPiece(piece), FPause(pause), FHoldLast(holdLast) {
  // The port stays 0 from the zeroed address, so the system picks a free one, read back below with
  // getsockname.
  FListen = OpenSocket();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 8) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t len = sizeof addr;
  ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  // Started last, since Run polls FListen at once.
  FThread = std::thread([this] { Run(); });
}

TDribbleServer::~TDribbleServer() {
  // The flag comes first or the join would never end; the socket is closed after it, as Run still
  // polls it until then.
  FStop = true;
  FThread.join();
  CloseSocket(FListen);
}

std::string TDribbleServer::WaitForRequest(int timeoutMs) {
  std::unique_lock lock(FMutex);
  FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !FRequest.empty(); });
  return FRequest;
}

bool TDribbleServer::WaitForRequests(int count, int timeoutMs) {
  // With a time-out of 0 this only looks at the present state.
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return FRequests >= count; });
}

bool TDribbleServer::WaitForClientGone(int timeoutMs) {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FClientGone; });
}

void TDribbleServer::Release() { FReleased = true; }

void TDribbleServer::Run() {
  while (!FStop) {
    pollfd p{FListen, POLLIN, 0};
    if (Poll(&p, 1, 20) <= 0) continue;
    const int fd = AcceptSocket(FListen);
    if (fd < 0) continue;
    Serve(fd);
    CloseSocket(fd);
  }
}

namespace {

// A client that closed shows as a readable end of the connection.
bool ClientClosed(int fd) {
  // Bytes the client has sent but nobody read count as a client still there, and the peek leaves
  // them in place.
  pollfd p{fd, POLLIN, 0};
  char byte;
  // Readable, so the peek does not wait.
  return Poll(&p, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_PEEK) <= 0;
}

} // namespace

// Sleeps in small steps, watching the client and the stop flag; false when
// either ended it. With `untilReleased` it sleeps until Release() instead.
bool TDribbleServer::Pause(int fd, std::chrono::milliseconds time, bool untilReleased) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (untilReleased ? !FReleased : std::chrono::steady_clock::now() < until) {
    if (FStop || ClientClosed(fd)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Looks once more, for a stop or a close during the last sleep.
  return !FStop && !ClientClosed(fd);
}

void TDribbleServer::Serve(int fd) {
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (FStop) return;
    if (Poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ReceiveSome(fd, buf, sizeof buf);
    // A client that leaves before its blank line is neither counted nor reported as gone.
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  {
    const std::lock_guard lock(FMutex);
    if (FRequest.empty()) FRequest = request.substr(0, request.find("\r\n"));
    ++FRequests;
  }
  FChanged.notify_all();
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(FBody.size()) + "\r\n\r\n";
  bool gone = SendSome(fd, header.data(), header.size(), NoSignal) != static_cast<ssize_t>(header.size());
  for (size_t at = 0; !gone && at < FBody.size(); at += FPiece) {
    // The last piece may be shorter: 10 bytes in pieces of 4 go out as 4, 4 and 2. FPiece must be
    // above 0, or `at` would never advance.
    const size_t size = std::min(FPiece, FBody.size() - at);
    if (FHoldLast && at + size == FBody.size() && !Pause(fd, {}, true)) gone = true;
    else gone = SendSome(fd, FBody.data() + at, size, NoSignal) != static_cast<ssize_t>(size);
    if (!gone && at + size < FBody.size() && !Pause(fd, FPause, false)) gone = true;
  }
  if (!gone) {
    FFinished = true;
    return;
  }
  {
    const std::lock_guard lock(FMutex);
    // A stop also cuts the answer short, but then it was not the client that left.
    FClientGone = !FStop;
  }
  FChanged.notify_all();
}

} // namespace ostrel::test
