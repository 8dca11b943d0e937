/*
 * Gives the tests POSIX-style sockets on top of Winsock, with handles narrowed to int so that
 * INVALID_SOCKET arrives as -1. OpenSocket starts Winsock itself, so code that opens its first
 * socket this way needs no StartSockets call. SocketPair builds on OpenSocket and AcceptSocket to
 * get two connected ends over loopback TCP.
 */
#include "tests/support/Sockets.h"

#include <algorithm>

namespace ostrel::test {

void StartSockets() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

int OpenSocket() {
  StartSockets();
  return static_cast<int>(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
}

int AcceptSocket(int listen) { return static_cast<int>(::accept(static_cast<SOCKET>(listen), nullptr, nullptr)); }

int Poll(pollfd* p, unsigned long n, int timeout) {
  for (int waited = 0;; waited += 100) {
    const int slice = timeout < 0 ? 100 : std::min(100, timeout - waited);
    const int ready = ::WSAPoll(p, n, std::max(slice, 0));
    if (ready != 0 || (timeout >= 0 && waited + slice >= timeout)) return ready;
  }
}

void SetNonBlocking(int fd) {
  u_long on = 1;
  ::ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &on);
}

bool SocketPair(int fds[2]) {
  const int listen = OpenSocket();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  // The zeroed addr asks for port 0, so the system picks a free one; getsockname writes it back
  // into addr, which connect then uses.
  bool ok = ::bind(static_cast<SOCKET>(listen), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(static_cast<SOCKET>(listen), 1) == 0 &&
            ::getsockname(static_cast<SOCKET>(listen), reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  fds[0] = fds[1] = -1;
  if (ok) {
    fds[1] = OpenSocket();
    // connect succeeds before anyone accepts, because the backlog of 1 holds the connection until
    // AcceptSocket takes it.
    ok = ::connect(static_cast<SOCKET>(fds[1]), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  if (ok) fds[0] = AcceptSocket(listen);
  CloseSocket(listen);
  return ok && fds[0] >= 0;
}

} // namespace ostrel::test
