#pragma once

// The few socket calls the test servers make, in one form for both
// systems: Winsock's names and numbers differ from POSIX's in small ways.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>

namespace ostrel::test {

using ssize_t = long long;
inline constexpr int SocketFlags = 0;  // handles are never inherited by the tests' children
inline constexpr int NoSignal = 0;     // a send to a gone peer raises no signal here
inline int LastSocketError() { return ::WSAGetLastError(); }
inline constexpr int WouldBlock = WSAEWOULDBLOCK;
inline constexpr int Interrupted = WSAEINTR;
inline constexpr int AccessDenied = WSAEACCES;
inline int CloseSocket(int fd) { return ::closesocket(static_cast<SOCKET>(fd)); }
inline int Poll(pollfd* p, unsigned long n, int timeout) { return ::WSAPoll(p, n, timeout); }
// Winsock's calls once per process, before the first socket.
void StartSockets();
int OpenSocket();
int AcceptSocket(int listen);
// Sends never wait: the caller polls first.
void SetNonBlocking(int fd);
// Two connected sockets: a way to wake a thread that waits in Poll.
bool SocketPair(int fds[2]);
inline ssize_t SendSome(int fd, const char* data, size_t size, int flags) {
  return ::send(static_cast<SOCKET>(fd), data, static_cast<int>(size), flags);
}
inline ssize_t ReceiveSome(int fd, char* data, size_t size) {
  return ::recv(static_cast<SOCKET>(fd), data, static_cast<int>(size), 0);
}
inline int ShutdownSending(int fd) { return ::shutdown(static_cast<SOCKET>(fd), SD_SEND); }

} // namespace ostrel::test
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostrel::test {

inline constexpr int NoSignal = MSG_NOSIGNAL;
inline int LastSocketError() { return errno; }
inline constexpr int WouldBlock = EAGAIN;
inline constexpr int Interrupted = EINTR;
inline constexpr int AccessDenied = EACCES;
inline int CloseSocket(int fd) { return ::close(fd); }
inline int Poll(pollfd* p, nfds_t n, int timeout) { return ::poll(p, n, timeout); }
inline void StartSockets() {}
inline int OpenSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline int AcceptSocket(int listen) { return ::accept4(listen, nullptr, nullptr, SOCK_CLOEXEC); }
inline void SetNonBlocking(int) {} // each send says MSG_DONTWAIT
inline ssize_t SendSome(int fd, const char* data, size_t size, int flags) { return ::send(fd, data, size, flags); }
inline ssize_t ReceiveSome(int fd, char* data, size_t size) { return ::recv(fd, data, size, 0); }
inline int ShutdownSending(int fd) { return ::shutdown(fd, SHUT_WR); }

} // namespace ostrel::test
#endif
