#pragma once

// The socket calls that differ from one system to the next, over Asio's TCP
// socket: one implementation file per system (SocketPosix.cpp, ...), so that
// nothing else in the client looks at the system's own calls or error numbers.

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel {

enum class TSocketWait { Read, Write, ReadOrWrite };
enum class TWaitResult { Ready, TimedOut, Failed };

// Waits until `socket` can be read (bytes, or the peer's close or reset) or
// written without blocking (or either of them), for at most `timeout`; a signal does not cut the
// wait short. Ready; TimedOut once the whole time has passed; Failed with
// `ec` set when the wait itself failed.
TWaitResult WaitForSocket(boost::asio::ip::tcp::socket& socket, TSocketWait what, std::chrono::milliseconds timeout,
                          boost::system::error_code& ec);

// Whether an open, idle connection can carry the next request: nothing has
// arrived on it, neither bytes nor the peer's close or reset. Never waits.
bool IsQuiet(boost::asio::ip::tcp::socket& socket);

// Sends as much of `bytes` as the socket takes at once and returns how much
// that was: never waits, and a peer that has gone raises no signal. `reset`
// is set when the peer reset the connection, which the system reports to
// one call only; any other error just ends the sending and shows in the
// next read.
std::size_t SendWithoutWaiting(boost::asio::ip::tcp::socket& socket, std::string_view bytes, bool& reset);

// The system's description of a socket error as the error box shows it: one
// sentence with its full stop ("Connection refused.").
std::string SocketErrorDescription(const boost::system::error_code& ec);

// Whether a resolver's error says that the host is not known, rather than
// that a system call under it failed.
bool IsHostNotFound(const boost::system::error_code& ec);

} // namespace ostrel
