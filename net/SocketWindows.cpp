/*
 * Does the socket waits, probes and sends through Winsock, and turns its error numbers into short
 * sentences. A long wait is cut into slices and polled again until the socket is ready or the
 * deadline has passed. Sending borrows the socket for a moment: it switches the native handle to
 * non-blocking and puts the earlier mode back before returning. Error codes come from
 * WSAGetLastError rather than errno, and resolver errors share a category with the other socket
 * errors, so they are told apart by value.
 */
#include "net/Socket.h"

#include <boost/asio/error.hpp>

#include <algorithm>
#include <cstdint>
#include <winsock2.h>

namespace ostrel {

namespace {

using boost::system::error_code;

short PollEvents(TSocketWait what) {
  switch (what) {
  case TSocketWait::Read:
    return POLLRDNORM;
  case TSocketWait::Write:
    return POLLWRNORM;
  default:
    return POLLRDNORM | POLLWRNORM;
  }
}

// In milliseconds, the unit WSAPoll takes.
constexpr std::int64_t PollSlice = 100;

} // namespace

TWaitResult WaitForSocket(boost::asio::ip::tcp::socket& socket, TSocketWait what, std::chrono::milliseconds timeout,
                          error_code& ec) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Rounded up, so that a remainder under 1 ms still polls for 1 ms and the wait does not end
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Asked again at least every 100 ms: WSAPoll (wine's at least) can miss
    // bytes that arrive while it waits.
    const std::int64_t slice = std::min<std::int64_t>(std::max<std::int64_t>(0, left.count()), PollSlice);
    WSAPOLLFD p{socket.native_handle(), PollEvents(what), 0};
    const int ready = ::WSAPoll(&p, 1, static_cast<INT>(slice));
    // Which events came back is not looked at: an error or hang-up also counts as ready, and the
    // read or write that follows reports it.
    if (ready > 0) return TWaitResult::Ready;
    // Only a slice that covered all the time left ends the wait. With a timeout of 250 ms the
    // slices are about 100, 100 and 50: the first two are shorter than what is left and go round
    // again, the third equals it and gives TimedOut.
    if (ready == 0 && slice == std::max<std::int64_t>(0, left.count())) return TWaitResult::TimedOut;
    if (ready == 0) continue;
    if (const int code = ::WSAGetLastError(); code != WSAEINTR) {
      ec = error_code(code, boost::system::system_category());
      return TWaitResult::Failed;
    }
  }
}

bool IsQuiet(boost::asio::ip::tcp::socket& socket) {
  // A close or reset shows as readable (or as POLLHUP/POLLERR) too.
  WSAPOLLFD p{socket.native_handle(), POLLRDNORM, 0};
  // SOCKET_ERROR is not 0 either, so a failed poll counts as not quiet.
  return ::WSAPoll(&p, 1, 0) == 0;
}

std::size_t SendWithoutWaiting(boost::asio::ip::tcp::socket& socket, std::string_view bytes, bool& reset) {
  // Winsock has no per-call "don't wait": the socket is non-blocking for
  // these sends only (a send to a gone peer raises no signal on Windows).
  error_code ec;
  const bool wasNonBlocking = socket.native_non_blocking();
  socket.native_non_blocking(true, ec);
  // Still in its old mode, the socket could block in send, so nothing is sent and the caller sees
  // 0 bytes taken.
  if (ec) return 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send takes its length as an int, so one call gets at most 1 GiB; a longer buffer goes out
    // over several passes.
    const int piece = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
    const int n = ::send(socket.native_handle(), bytes.data() + done, piece, 0);
    if (n == SOCKET_ERROR) {
      const int code = ::WSAGetLastError();
      if (code == WSAECONNRESET || code == WSAECONNABORTED) reset = true;
      // WSAEWOULDBLOCK, the sign that the socket takes no more for now, leaves the loop here like
      // any other error, with `done` counting what went before.
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Reached from every way out of the loop, so the socket never stays non-blocking because of this
  // call.
  socket.native_non_blocking(wasNonBlocking, ec);
  return done;
}

namespace {

// The texts the error box shows for Winsock's numbers, as the BSD sockets
// that Winsock copies word them; the system's own texts are whole
// paragraphs ("No connection could be made because ...").
const char* WinsockText(int code) {
  switch (code) {
  case WSAEINTR: return "Interrupted system call";
  case WSAEBADF: return "Bad file number";
  case WSAEACCES: return "Access denied";
  case WSAEFAULT: return "Bad address";
  case WSAEINVAL: return "Invalid argument";
  case WSAEMFILE: return "Too many open files";
  case WSAEWOULDBLOCK: return "Operation would block";
  case WSAEINPROGRESS: return "Operation now in progress";
  case WSAEALREADY: return "Operation already in progress";
  case WSAENOTSOCK: return "Socket operation on non-socket";
  case WSAEDESTADDRREQ: return "Destination address required";
  case WSAEMSGSIZE: return "Message too long";
  case WSAEPROTOTYPE: return "Protocol wrong type for socket";
  case WSAENOPROTOOPT: return "Bad protocol option";
  case WSAEPROTONOSUPPORT: return "Protocol not supported";
  case WSAESOCKTNOSUPPORT: return "Socket type not supported";
  case WSAEOPNOTSUPP: return "Operation not supported on socket";
  case WSAEPFNOSUPPORT: return "Protocol family not supported";
  case WSAEAFNOSUPPORT: return "Address family not supported by protocol family";
  case WSAEADDRINUSE: return "Address already in use";
  case WSAEADDRNOTAVAIL: return "Cannot assign requested address";
  case WSAENETDOWN: return "Network is down";
  case WSAENETUNREACH: return "Network is unreachable";
  case WSAENETRESET: return "Net dropped connection or reset";
  case WSAECONNABORTED: return "Software caused connection abort";
  case WSAECONNRESET: return "Connection reset by peer";
  case WSAENOBUFS: return "No buffer space available";
  case WSAEISCONN: return "Socket is already connected";
  case WSAENOTCONN: return "Socket is not connected";
  case WSAESHUTDOWN: return "Cannot send or receive after socket is closed";
  case WSAETOOMANYREFS: return "Too many references, cannot splice";
  case WSAETIMEDOUT: return "Connection timed out";
  case WSAECONNREFUSED: return "Connection refused";
  case WSAELOOP: return "Too many levels of symbolic links";
  case WSAENAMETOOLONG: return "File name too long";
  case WSAEHOSTDOWN: return "Host is down";
  case WSAEHOSTUNREACH: return "No route to host";
  case WSAENOTEMPTY: return "Directory not empty";
  case WSAHOST_NOT_FOUND: return "Host not found";
  default: return nullptr;
  }
}

} // namespace

std::string SocketErrorDescription(const error_code& ec) {
  std::string description;
  // The table is keyed by Winsock numbers, which mean nothing in another category: there the same
  // value could be a different error.
  if (ec.category() == boost::system::system_category()) {
    if (const char* text = WinsockText(ec.value())) description = text;
  }
  if (description.empty()) {
    // System messages can end in a line break, which would otherwise stand before the full stop.
    // The cast keeps bytes above 127, negative where char is signed, from being taken for blanks.
    description = ec.message();
    while (!description.empty() && static_cast<unsigned char>(description.back()) <= ' ') description.pop_back();
  }
  if (!description.empty() && description.back() != '.') description += '.';
  return description;
}

bool IsHostNotFound(const error_code& ec) {
  // On Windows the resolver's errors are Winsock numbers in the system's
  // category, beside every other socket error.
  namespace error = boost::asio::error;
  // Compared by value, since the category alone would also match a refused connection.
  return ec == error::host_not_found || ec == error::host_not_found_try_again || ec == error::no_data ||
         ec == error::no_recovery || ec == error::service_not_found || ec == error::socket_type_not_supported;
}

} // namespace ostrel
