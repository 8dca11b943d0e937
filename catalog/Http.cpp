/*
 * Fetches http addresses with blocking GET requests over one TCP connection, which is kept open
 * between calls. An address is split and checked, the connection is reused or replaced, the
 * request is written, and the response is parsed and passed to the caller's sink in chunks. The
 * socket, the read buffer and the cookies live in one implementation object that every request
 * shares, so only one request may run at a time. Socket and parser errors are turned into the
 * exception types of the header, and after a failure other than a bad status the connection is
 * dropped.
 */
#include "catalog/Http.h"

#include "catalog/Address.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <poll.h>

namespace ostrel {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::string_view UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr size_t HeaderLimit = 64 * 1024;

// An address as it may appear inside an error text: one line, not too long.
std::string Printable(std::string_view address) {
  // The cut at 200 counts bytes, and control characters become "?", so a line break in the address
  // can't split the message.
  std::string out;
  for (const char ch : address.substr(0, 200)) {
    const auto c = static_cast<unsigned char>(ch);
    out += c < 0x20 || c == 0x7F ? '?' : ch;
  }
  return out;
}

// ASCII only, whatever the locale says is a letter.
bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsHostChar(char c) { return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_'; }

bool IsIpv6Char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'; }

// Characters that may not stand in a request target go out as %XX per byte.
std::string EncodeTarget(std::string_view text) {
  // "%" passes unchanged, so an address that is already encoded is not encoded twice: "a b%20c"
  // becomes "a%20b%20c".
  return PercentEncode(text, [](unsigned char c) {
    return c > 0x20 && c < 0x7F && std::string_view("\"\\`<>^{|}").find(static_cast<char>(c)) == std::string_view::npos;
  });
}

ESocketError SocketError(const error_code& ec) {
  std::string description = ec.message();
  if (!description.empty() && description.back() != '.') description += '.';
  return ESocketError(ec.value(), description);
}

// Lookup failures arrive in either of two categories, depending on which resolver call reported
// them.
bool IsResolverError(const error_code& ec) {
  return ec.category() == asio::error::get_netdb_category() || ec.category() == asio::error::get_addrinfo_category();
}

std::string ProtocolErrorText(const error_code& ec) {
  // The cast is meaningful only for a code of the HTTP category; Fail tests that before it calls
  // this.
  switch (static_cast<http::error>(ec.value())) {
  case http::error::bad_version:
  case http::error::bad_status:
  case http::error::bad_reason:
    return "Invalid HTTP response: malformed status line";
  case http::error::bad_field:
  case http::error::bad_value:
  case http::error::bad_obs_fold:
  case http::error::bad_line_ending:
    return "Invalid HTTP response: malformed header line";
  case http::error::bad_content_length:
  case http::error::multiple_content_length:
    return "Invalid HTTP response: bad Content-Length";
  case http::error::bad_transfer_encoding:
    return "Invalid HTTP response: unsupported Transfer-Encoding";
  case http::error::bad_chunk:
  case http::error::bad_chunk_extension:
    return "Invalid HTTP response: bad chunk in chunked body";
  case http::error::header_limit:
    return "Invalid HTTP response: header too large";
  default:
    return "Invalid HTTP response: " + ec.message();
  }
}

} // namespace

THttpTarget ParseHttpAddress(std::string_view address) {
  std::string url(address);
  const size_t queryOrFragment = url.find_first_of("?#");
  // Without "?" or "#" the search gives npos, which min turns into the whole length. A backslash
  // in the query stays as it is.
  std::replace(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(std::min(queryOrFragment, url.size())), '\\', '/');
  if (const size_t hash = url.find('#'); hash != std::string::npos) url.resize(hash); // never sent

  // Only this copy is put in lower case; the path keeps its case. An address shorter than seven
  // characters simply fails the comparison.
  std::string scheme = url.substr(0, 7);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http://")
    throw EHttpProtocolError("Unsupported address \"" + Printable(address) + "\": only http:// addresses can be fetched");

  const std::string_view rest = std::string_view(url).substr(7);
  const size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view pathAndQuery = rest.substr(authorityEnd);

  THttpTarget target;
  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    // A close below 2 means "[]", with nothing between the brackets.
    if (close == std::string_view::npos || close < 2 ||
        !std::all_of(authority.begin() + 1, authority.begin() + static_cast<std::ptrdiff_t>(close), IsIpv6Char))
      throw EHttpProtocolError("Invalid host name in address \"" + Printable(address) + "\"");
    // The brackets stay because the Host header needs them; Connect takes them off for the
    // resolver.
    target.Host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':'))
      throw EHttpProtocolError("Invalid host name in address \"" + Printable(address) + "\"");
    if (!after.empty()) port = after.substr(1);
  } else {
    const size_t colon = authority.find(':');
    target.Host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    // "@" is no host character, so an address with a user name before the host is refused.
    if (target.Host.empty() || !std::all_of(target.Host.begin(), target.Host.end(), IsHostChar))
      throw EHttpProtocolError("Invalid host name in address \"" + Printable(address) + "\"");
  }
  if (!port.empty()) {
    unsigned value = 0;
    // Five digits at most keep value below 100000, so the sum can't overflow before the range
    // test.
    const bool digits = port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
      for (const char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
    if (!digits || value == 0 || value > 65535)
      throw EHttpProtocolError("Invalid port in address \"" + Printable(address) + "\"");
    target.Port = static_cast<std::uint16_t>(value);
  }

  const size_t question = pathAndQuery.find('?');
  std::string_view path = pathAndQuery.substr(0, question);
  // The path is kept unencoded for matching cookies, while Target holds the encoded form that is
  // sent.
  target.Path = path.empty() ? "/" : std::string(path);
  target.Target = EncodeTarget(target.Path);
  if (question != std::string_view::npos) target.Target += "?" + EncodeTarget(pathAndQuery.substr(question + 1));
  return target;
}

// The state behind the client. Io stands before Socket because the socket is built on it and must
// be destroyed first.
struct THttpClient::TImpl {
  asio::io_context Io;
  tcp::socket Socket{Io};
  std::string Host;
  std::uint16_t Port = 0;
  boost::beast::flat_buffer Buffer;
  TCookieJar Jar;
  int Connections = 0;
  bool Busy = false;

  // Room for a whole small response per read, instead of the default 512 bytes.
  TImpl() { Buffer.reserve(64 * 1024); }

  // May be called in any state, also on a socket that was never opened, hence the ignored errors.
  // The buffer is cleared so that bytes of the old connection are not parsed as the start of an
  // answer on the next one.
  void Close() {
    error_code ignored;
    Socket.shutdown(tcp::socket::shutdown_both, ignored);
    Socket.close(ignored);
    Buffer.clear();
  }

  [[noreturn]] void Fail(const error_code& ec) {
    Close();
    // These come before the category test because end_of_stream and partial_message are HTTP
    // errors too and would otherwise be reported as a malformed response.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof)
      throw EConnectionClosed();
    if (ec.category() == http::make_error_code(http::error::end_of_stream).category())
      throw EHttpProtocolError(ProtocolErrorText(ec));
    throw SocketError(ec);
  }

  // An idle connection the server has closed (or written to) can't carry
  // the next request.
  bool Usable() {
    // Bytes left in the buffer belong to no request and would be taken for the next answer.
    if (!Socket.is_open() || Buffer.size() != 0) return false;
    pollfd p{Socket.native_handle(), POLLIN | POLLRDHUP, 0};
    // With a time-out of 0 the call returns at once. Only 0, no event at all, counts as usable:
    // data, a hang-up and a failed poll all lead to a new connection.
    return ::poll(&p, 1, 0) == 0;
  }

  void Connect(const THttpTarget& target) {
    // Host names are compared as written, so "Example" and "example" do not share a connection.
    if (Usable() && Host == target.Host && Port == target.Port) return;
    Close();
    const std::string host = target.Host.starts_with('[') ? target.Host.substr(1, target.Host.size() - 2) : target.Host;
    tcp::resolver resolver(Io);
    error_code ec;
    const auto endpoints = resolver.resolve(host, std::to_string(target.Port), tcp::resolver::numeric_service, ec);
    // Lookup failures get a fixed description in place of the system's, but keep their number.
    if (ec && IsResolverError(ec)) throw ESocketError(ec.value(), "Host not found.");
    if (ec) throw SocketError(ec);
    asio::connect(Socket, endpoints, ec);
    if (ec) {
      Close();
      throw SocketError(ec);
    }
    // Small writes go out without delay. The error code is not looked at, since the connection
    // works without the option.
    Socket.set_option(tcp::no_delay(true), ec);
    // Recorded only after a successful connect, so they name the peer of the open socket.
    Host = target.Host;
    Port = target.Port;
    ++Connections;
  }

  std::string RequestText(const THttpTarget& target) {
    std::string request = "GET " + target.Target + " HTTP/1.1\r\n";
    request += "Host: " + target.Host + (target.Port != 80 ? ":" + std::to_string(target.Port) : "") + "\r\n";
    request += "Accept: text/html, */*\r\n";
    // Asks for an uncompressed body, as the bytes go to the sink without any decoding.
    request += "Accept-Encoding: identity\r\n";
    request += "User-Agent: ";
    request += UserAgent;
    request += "\r\n";
    if (const std::string cookies = Jar.CookieHeader(target.Host, target.Path); !cookies.empty())
      request += "Cookie: " + cookies + "\r\n";
    request += "\r\n";
    return request;
  }

  void Get(std::string_view address, const TBodySink& sink, const TTransferEvents& events) {
    // A progress handler that pumps messages could start another request.
    if (Busy) throw EHttpProtocolError("The HTTP client is busy with another request");
    Busy = true;
    // Clears the flag on every way out, exceptions included; otherwise one failure would block all
    // later requests.
    struct TIdle {
      bool& Flag;
      ~TIdle() { Flag = false; }
    } idle{Busy};
    try {
      Request(address, sink, events);
    } catch (const EHttpStatusError&) {
      throw; // the response was read whole: the connection stays good
    } catch (...) {
      // This covers errors raised by the sink or an event handler as well: the rest of the body is
      // still unread and would be mistaken for the next response.
      Close(); // the connection is in an unknown state
      throw;
    }
  }

  void Request(std::string_view address, const TBodySink& sink, const TTransferEvents& events) {
    const THttpTarget target = ParseHttpAddress(address);
    Connect(target);
    error_code ec;
    asio::write(Socket, asio::buffer(RequestText(target)), ec);
    if (ec) Fail(ec);

    for (;;) {
      // A parser handles a single message, so each interim answer needs a new one. Buffer carries
      // over between them, because it may already hold the start of the next answer.
      http::response_parser<http::buffer_body> parser;
      parser.header_limit(HeaderLimit);
      // The library's default limit would refuse large bodies.
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      http::read_header(Socket, Buffer, parser, ec);
      if (ec) Fail(ec);
      const int status = parser.get().result_int();
      if (status >= 100 && status < 200 && status != 101) continue; // interim answer, the real one follows

      // Cookies are stored before the body is read and whatever the status, so an error response
      // can set them too.
      for (const auto& field : parser.get())
        if (field.name() == http::field::set_cookie) Jar.Store(field.value(), target.Host, target.Path);
      const bool success = status >= 200 && status < 300;
      // The body of an error response is read and dropped, so that the connection can serve the
      // next request.
      ReadBody(parser, success ? &sink : nullptr, events);
      if (!parser.keep_alive() || Buffer.size() != 0) Close();
      if (!success) {
        // The version is a number such as 11, which is split into "1.1" for a text like "HTTP/1.1
        // 404 Not Found".
        const unsigned version = parser.get().version();
        const std::string reason(parser.get().reason());
        throw EHttpStatusError("HTTP/" + std::to_string(version / 10) + "." + std::to_string(version % 10) + " " +
                                   std::to_string(status) + (reason.empty() ? "" : " " + reason),
                               status);
      }
      return;
    }
  }

  void ReadBody(http::response_parser<http::buffer_body>& parser, const TBodySink* destination, const TTransferEvents& events) {
    const auto length = parser.content_length();
    // Stands outside the try block: if WorkBegin itself throws, WorkEnd is not fired.
    if (events.WorkBegin) events.WorkBegin(length ? static_cast<std::int64_t>(*length) : 0);
    try {
      ReadBodyChunks(parser, destination, events);
    } catch (...) {
      if (events.WorkEnd) events.WorkEnd();
      throw;
    }
    if (events.WorkEnd) events.WorkEnd();
  }

  void ReadBodyChunks(http::response_parser<http::buffer_body>& parser, const TBodySink* destination,
                      const TTransferEvents& events) {
    char chunk[64 * 1024];
    std::int64_t received = 0;
    // A response without a body is already done after its header, so the loop is skipped.
    while (!parser.is_done()) {
      // Set again on each pass, because the parser moves both as it fills the chunk. Afterwards
      // size is the room left: 536 left of 65536 means 65000 bytes arrived.
      parser.get().body().data = chunk;
      parser.get().body().size = sizeof chunk;
      error_code ec;
      http::read(Socket, Buffer, parser, ec);
      // need_buffer only says that the chunk is full, and the next pass offers it again empty.
      if (ec == http::error::need_buffer) ec = {};
      // What arrived before a failure still counts as received.
      if (const size_t n = sizeof chunk - parser.get().body().size; n > 0) {
        if (destination) (*destination)(chunk, n);
        received += static_cast<std::int64_t>(n);
        if (events.Work) events.Work(received);
      }
      // Comes after the sink and the progress event, so bytes read along with an error are
      // delivered before the exception.
      if (ec) Fail(ec);
    }
  }
};

THttpClient::THttpClient() : FImpl(std::make_unique<TImpl>()) {}
// Defined here, where TImpl is complete, as unique_ptr needs to delete it.
THttpClient::~THttpClient() = default;

void THttpClient::Get(std::string_view address, std::string& destination) {
  // Text the caller already had is kept: a destination of 10 bytes is cut back to those 10 after a
  // failure.
  const size_t start = destination.size();
  try {
    FImpl->Get(address, [&destination](const char* data, size_t size) { destination.append(data, size); }, Events);
  } catch (...) {
    destination.resize(start); // a part of a body is of no use to anyone
    throw;
  }
}

void THttpClient::Get(std::string_view address, const TBodySink& sink) { FImpl->Get(address, sink, Events); }

std::string THttpClient::GetText(std::string_view address) {
  std::string body;
  Get(address, body);
  return body;
}

TCookieJar& THttpClient::Cookies() { return FImpl->Jar; }
// Cookies and the connection count survive this; the next request opens a new connection.
void THttpClient::Disconnect() { FImpl->Close(); }
int THttpClient::ConnectionCount() const { return FImpl->Connections; }

} // namespace ostrel
