/*
 * Polls a TCP socket's native handle for readiness, sends on it without blocking, and words and
 * classifies error codes. Nothing is kept between calls. The wait and the send both repeat a
 * system call that a signal interrupted.
 */
#include "net/Socket.h"

#include <boost/asio/error.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>

namespace ostrel {

namespace {

using boost::system::error_code;

short PollEvents(TSocketWait what) {
  switch (what) {
  case TSocketWait::Read:
    return POLLIN;
  case TSocketWait::Write:
    return POLLOUT;
  default:
    return POLLIN | POLLOUT;
  }
}

} // namespace

TWaitResult WaitForSocket(boost::asio::ip::tcp::socket& socket, TSocketWait what, std::chrono::milliseconds timeout,
                          error_code& ec) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Worked out anew on each pass, so a wait resumed after a signal gets only the time left;
    // rounding up keeps a last 0.3 ms from becoming a poll of 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{socket.native_handle(), PollEvents(what), 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (ready > 0) return TWaitResult::Ready;
    if (ready == 0) return TWaitResult::TimedOut;
    if (errno != EINTR) {
      ec = error_code(errno, boost::system::system_category());
      return TWaitResult::Failed;
    }
  }
}

bool IsQuiet(boost::asio::ip::tcp::socket& socket) {
  pollfd p{socket.native_handle(), POLLIN | POLLRDHUP, 0};
  // A poll that fails returns -1, so the connection counts as not quiet.
  return ::poll(&p, 1, 0) == 0;
}

std::size_t SendWithoutWaiting(boost::asio::ip::tcp::socket& socket, std::string_view bytes, bool& reset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(socket.native_handle(), bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNRESET) reset = true;
    // A full send buffer (EAGAIN) ends up here too; `done` keeps what earlier passes sent.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// strerror's text, which names the error the way the error box does.
std::string SocketErrorDescription(const error_code& ec) {
  std::string description = ec.message();
  if (!description.empty() && description.back() != '.') description += '.';
  return description;
}

bool IsHostNotFound(const error_code& ec) {
  // A system call that failed under the resolver carries the system category and so gives false.
  return ec.category() == boost::asio::error::get_netdb_category() ||
         ec.category() == boost::asio::error::get_addrinfo_category();
}

} // namespace ostrel
