#include "net/Http.h"

#include "base/Text.h"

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
#include <cerrno>
#include <deque>
#include <limits>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <utility>
#include <vector>

namespace ostrel {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::string_view UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
// What the client holds of a response besides its body: the status line and
// header, a chunk-size line, a trailer; the read buffer takes one of them and
// one read more.
constexpr size_t HeaderLimit = 64 * 1024;
constexpr size_t ChunkLineLimit = 64 * 1024;
constexpr size_t TrailerLimit = 64 * 1024;
constexpr size_t ReadSize = 64 * 1024;
constexpr size_t ReadBufferLimit = HeaderLimit + ReadSize;

// An address as it may appear inside an error text: one line, not too long.
std::string Printable(std::string_view address) {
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
  return PercentEncode(text, [](unsigned char c) {
    return c > 0x20 && c < 0x7F && std::string_view("\"\\`<>^{|}").find(static_cast<char>(c)) == std::string_view::npos;
  });
}

// The socket as reads and writes see it: each first waits for the socket to
// be ready, at most the read time-out, so a silent server can't hold the
// client for ever.
class TTimedSocket {
public:
  using executor_type = tcp::socket::executor_type;
  TTimedSocket(tcp::socket& socket, const THttpTimeouts& timeouts) : FSocket(socket), FTimeouts(timeouts) {}
  executor_type get_executor() { return FSocket.get_executor(); }

  // The error text of the wait that ran out, if one did.
  const char* Expired = nullptr;
  // Called between parts of a long wait; set for the time of a request.
  const std::function<void()>* Waiting = nullptr;

  template <class TBuffers> size_t read_some(const TBuffers& buffers, error_code& ec) {
    return Ready(POLLIN, "Read timed out.", ec) ? FSocket.read_some(buffers, ec) : 0;
  }
  template <class TBuffers> size_t write_some(const TBuffers& buffers, error_code& ec) {
    return Ready(POLLOUT, "Write timed out.", ec) ? FSocket.write_some(buffers, ec) : 0;
  }
  template <class TBuffers> size_t read_some(const TBuffers& buffers) { return OrThrow([&](error_code& ec) { return read_some(buffers, ec); }); }
  template <class TBuffers> size_t write_some(const TBuffers& buffers) { return OrThrow([&](error_code& ec) { return write_some(buffers, ec); }); }

private:
  bool Ready(short events, const char* expiredText, error_code& ec) {
    const auto deadline = std::chrono::steady_clock::now() + FTimeouts.Read;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const bool hasHook = Waiting && *Waiting;
      const auto wait = hasHook ? std::min(left, std::chrono::milliseconds(WaitingInterval)) : left;
      pollfd p{FSocket.native_handle(), events, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, wait.count())));
      if (ready > 0) return true;
      if (ready == 0 && wait < left) {
        (*Waiting)();
        continue;
      }
      if (ready == 0) {
        Expired = expiredText;
        ec = asio::error::timed_out;
        return false;
      }
      if (errno != EINTR) {
        ec = error_code(errno, boost::system::system_category());
        return false;
      }
    }
  }
  template <class TOp> size_t OrThrow(TOp op) {
    error_code ec;
    const size_t n = op(ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  tcp::socket& FSocket;
  const THttpTimeouts& FTimeouts;
};

ESocketError SocketError(const error_code& ec) {
  std::string description = ec.message();
  if (!description.empty() && description.back() != '.') description += '.';
  return ESocketError(ec.value(), description);
}

bool IsResolverError(const error_code& ec) {
  return ec.category() == asio::error::get_netdb_category() || ec.category() == asio::error::get_addrinfo_category();
}

constexpr const char* BadChunk = "Invalid HTTP response: bad chunk in chunked body";

// "HTTP/1.1 404" and nothing more: a status line without a reason phrase.
bool LacksReason(std::string_view line) {
  const auto digit = [&](size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  return line.size() == 12 && line.starts_with("HTTP/") && digit(5) && line[6] == '.' && digit(7) && line[8] == ' ' &&
         digit(9) && digit(10) && digit(11);
}

// Only "chunked", once and last, or no coding at all: the body of any other
// coding would be taken as it came, still coded.
void CheckTransferEncoding(const http::response_header<>& header) {
  std::vector<std::string> codings;
  bool present = false;
  for (const auto& field : header) {
    if (field.name() != http::field::transfer_encoding) continue;
    present = true;
    const std::string_view value = field.value();
    for (size_t start = 0; start <= value.size();) {
      const size_t comma = std::min(value.find(',', start), value.size());
      if (const std::string_view coding = Trim(value.substr(start, comma - start)); !coding.empty())
        codings.emplace_back(coding);
      start = comma + 1;
    }
  }
  if (!present) return;
  if (codings.size() != 1 || Lower(codings[0]) != "chunked")
    throw EHttpProtocolError("Invalid HTTP response: unsupported Transfer-Encoding");
}

// The size at the start of a chunk-size line; its extensions mean nothing here.
std::uint64_t ChunkSize(std::string_view line) {
  std::uint64_t size = 0;
  size_t i = 0;
  for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
    if (size > (std::numeric_limits<std::uint64_t>::max() >> 4)) throw EHttpProtocolError(BadChunk);
    const char c = Lower(line[i]);
    size = size * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  const std::string_view rest = Trim(line.substr(i));
  if (i == 0 || (!rest.empty() && rest.front() != ';')) throw EHttpProtocolError(BadChunk);
  return size;
}

std::string ProtocolErrorText(const error_code& ec) {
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
    return BadChunk;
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
  std::replace(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(std::min(queryOrFragment, url.size())), '\\', '/');
  if (const size_t hash = url.find('#'); hash != std::string::npos) url.resize(hash); // never sent

  if (Lower(url.substr(0, 7)) != "http://")
    throw EHttpProtocolError("Unsupported address \"" + Printable(address) + "\": only http:// addresses can be fetched");

  const std::string_view rest = std::string_view(url).substr(7);
  const size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view pathAndQuery = rest.substr(authorityEnd);

  THttpTarget target;
  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || close < 2 ||
        !std::all_of(authority.begin() + 1, authority.begin() + static_cast<std::ptrdiff_t>(close), IsIpv6Char))
      throw EHttpProtocolError("Invalid host name in address \"" + Printable(address) + "\"");
    target.Host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':'))
      throw EHttpProtocolError("Invalid host name in address \"" + Printable(address) + "\"");
    if (!after.empty()) port = after.substr(1);
  } else {
    const size_t colon = authority.find(':');
    target.Host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (target.Host.empty() || !std::all_of(target.Host.begin(), target.Host.end(), IsHostChar))
      throw EHttpProtocolError("Invalid host name in address \"" + Printable(address) + "\"");
  }
  if (!port.empty()) {
    unsigned value = 0;
    const bool digits = port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
      for (const char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
    if (!digits || value == 0 || value > 65535)
      throw EHttpProtocolError("Invalid port in address \"" + Printable(address) + "\"");
    target.Port = static_cast<std::uint16_t>(value);
  }

  const size_t question = pathAndQuery.find('?');
  std::string_view path = pathAndQuery.substr(0, question);
  target.Path = path.empty() ? "/" : std::string(path);
  target.Target = EncodeTarget(target.Path);
  if (question != std::string_view::npos) target.Target += "?" + EncodeTarget(pathAndQuery.substr(question + 1));
  return target;
}

struct THttpClient::TImpl {
  asio::io_context Io;
  tcp::socket Socket{Io};
  THttpTimeouts Timeouts;
  TTimedSocket Stream{Socket, Timeouts};
  std::string Host;
  std::uint16_t Port = 0;
  boost::beast::flat_buffer Buffer{ReadBufferLimit};
  TCookieJar Jar;
  int Connections = 0;
  int Answered = 0; // responses read on the current connection
  // A reset that a write ahead of the reads took: the kernel reports it
  // once, and the read after it sees a plain end of the stream.
  bool ResetOnWrite = false;
  bool Busy = false;
  // Servers that closed a connection after its first answer with pipelined
  // requests unanswered.
  std::set<std::pair<std::string, std::uint16_t>> OneAtATime;

  // Room for a whole small response per read, instead of the default 512 bytes.
  TImpl() { Buffer.reserve(ReadSize); }

  void Close() {
    ResetOnWrite = false;
    error_code ignored;
    Socket.shutdown(tcp::socket::shutdown_both, ignored);
    Socket.close(ignored);
    Buffer.clear();
  }

  [[noreturn]] void Fail(const error_code& ec) {
    const char* expired = std::exchange(Stream.Expired, nullptr);
    const bool reset = ResetOnWrite;
    Close();
    if (expired) throw ETimedOut(expired);
    if (reset && (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof))
      throw SocketError(asio::error::connection_reset);
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof)
      throw EConnectionClosed();
    if (ec.category() == http::make_error_code(http::error::end_of_stream).category())
      throw EHttpProtocolError(ProtocolErrorText(ec));
    throw SocketError(ec);
  }

  // An idle connection the server has closed (or written to) can't carry
  // the next request.
  bool Usable() {
    if (!Socket.is_open() || Buffer.size() != 0) return false;
    pollfd p{Socket.native_handle(), POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 0;
  }

  void Connect(const THttpTarget& target) {
    if (Usable() && Host == target.Host && Port == target.Port) return;
    Close();
    const std::string host = target.Host.starts_with('[') ? target.Host.substr(1, target.Host.size() - 2) : target.Host;
    tcp::resolver resolver(Io);
    error_code ec;
    const auto endpoints = resolver.resolve(host, std::to_string(target.Port), tcp::resolver::numeric_service, ec);
    if (ec && IsResolverError(ec)) throw ESocketError(ec.value(), "Host not found.");
    if (ec) throw SocketError(ec);
    // Asynchronous only so that it can be given up at the time-out; the
    // caller waits here all the same.
    bool done = false;
    asio::async_connect(Socket, endpoints, [&](const error_code& result, const tcp::endpoint&) {
      ec = result;
      done = true;
    });
    Io.restart();
    const auto deadline = std::chrono::steady_clock::now() + Timeouts.Connect;
    for (auto now = std::chrono::steady_clock::now(); !done && now < deadline; now = std::chrono::steady_clock::now()) {
      const bool hasHook = Stream.Waiting && *Stream.Waiting;
      Io.run_for(hasHook ? std::min<std::chrono::steady_clock::duration>(deadline - now, WaitingInterval) : deadline - now);
      if (!done && hasHook) (*Stream.Waiting)();
    }
    if (!done) {
      Close();
      Io.restart();
      Io.run(); // the aborted attempt ends
      throw ETimedOut("Connect timed out.");
    }
    if (ec) {
      Close();
      throw SocketError(ec);
    }
    Socket.set_option(tcp::no_delay(true), ec);
    Host = target.Host;
    Port = target.Port;
    ++Connections;
    Answered = 0;
  }

  std::string RequestText(const THttpTarget& target) {
    std::string request = "GET " + target.Target + " HTTP/1.1\r\n";
    request += "Host: " + target.Host + (target.Port != 80 ? ":" + std::to_string(target.Port) : "") + "\r\n";
    request += "Accept: text/html, */*\r\n";
    request += "Accept-Encoding: identity\r\n";
    request += "User-Agent: ";
    request += UserAgent;
    request += "\r\n";
    if (const std::string cookies = Jar.CookieHeader(target.Host, target.Path); !cookies.empty())
      request += "Cookie: " + cookies + "\r\n";
    request += "\r\n";
    return request;
  }

  // A progress handler that pumps messages could start another request.
  struct TBusy {
    explicit TBusy(bool& flag) : Flag(flag) {
      if (Flag) throw EHttpProtocolError("The HTTP client is busy with another request");
      Flag = true;
    }
    ~TBusy() { Flag = false; }
    bool& Flag;
  };

  // The events' waiting hook on the socket for the time of one call.
  struct TWaiting {
    TWaiting(TTimedSocket& stream, const std::function<void()>& hook) : Stream(stream) { Stream.Waiting = &hook; }
    ~TWaiting() { Stream.Waiting = nullptr; }
    TTimedSocket& Stream;
  };

  void Get(std::string_view address, const TBodySink& sink, std::uint64_t maxBody, const TTransferEvents& events,
           const std::function<void()>& hook) {
    const TBusy busy(Busy);
    const TWaiting waiting(Stream, hook);
    try {
      Request(address, sink, maxBody, events);
    } catch (const EHttpStatusError&) {
      throw; // the response was read whole: the connection stays good
    } catch (...) {
      Close(); // the connection is in an unknown state
      throw;
    }
  }

  void Request(std::string_view address, const TBodySink& sink, std::uint64_t maxBody, const TTransferEvents& events) {
    const THttpTarget target = ParseHttpAddress(address);
    Connect(target);
    error_code ec;
    asio::write(Stream, asio::buffer(RequestText(target)), ec);
    if (ec) Fail(ec);
    ReadResponse(target, sink, maxBody, events, false);
  }

  // One response to the request for `target`. `moreDue`: answers to later
  // requests follow it on the connection.
  void ReadResponse(const THttpTarget& target, const TBodySink& sink, std::uint64_t maxBody,
                    const TTransferEvents& events, bool moreDue) {
    for (;;) {
      http::response_parser<http::buffer_body> parser;
      const std::string statusLine = ReadHeader(parser);
      const int status = parser.get().result_int();
      if (status >= 100 && status < 200 && status != 101) continue; // interim answer, the real one follows
      CheckTransferEncoding(parser.get());

      for (const auto& field : parser.get())
        if (field.name() == http::field::set_cookie) Jar.Store(field.value(), target.Host, target.Path);
      const bool success = status >= 200 && status < 300;
      try {
        ReadBody(parser, success ? &sink : nullptr, maxBody, events);
      } catch (const EResponseTooLarge&) {
        if (success) throw;
        Close(); // the rest of a body that is dropped anyway is not worth the wait
        throw EHttpStatusError(statusLine, status);
      }
      ++Answered;
      if (!parser.keep_alive() || (Buffer.size() != 0 && !moreDue)) Close();
      if (!success) throw EHttpStatusError(statusLine, status);
      return;
    }
  }

  // Reads the status line and the header into `parser` and returns the
  // status line as received, for the error text.
  std::string ReadHeader(http::response_parser<http::buffer_body>& parser) {
    parser.header_limit(HeaderLimit);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max()); // the caller's maximum is counted as the body comes
    const std::string statusLine = ReadStatusLine();
    error_code ec;
    http::read_header(Stream, Buffer, parser, ec);
    if (ec) Fail(ec);
    return statusLine;
  }

  // The status line, left in the buffer for the parser. One without a reason
  // phrase gets the space that the parser wants, so that it reads with an
  // empty reason, as browsers read it.
  std::string ReadStatusLine() {
    const size_t end = FindLineEnd(HeaderLimit, ProtocolErrorText(http::error::header_limit));
    std::string line(BufferText().substr(0, end));
    if (line.ends_with('\r')) line.pop_back();
    if (LacksReason(line)) {
      std::string text(BufferText());
      text.insert(line.size(), " ");
      Buffer.consume(Buffer.size());
      Buffer.commit(asio::buffer_copy(Buffer.prepare(text.size()), asio::buffer(text)));
    }
    return line;
  }

  std::string_view BufferText() const { return {static_cast<const char*>(Buffer.data().data()), Buffer.size()}; }

  // More of the response into the buffer; the end of the stream is a
  // response cut short.
  void ReadMore() {
    error_code ec;
    const size_t n = Stream.read_some(Buffer.prepare(std::min(ReadSize, ReadBufferLimit - Buffer.size())), ec);
    Buffer.commit(n);
    if (ec) Fail(ec);
  }

  // Where the line at the start of the buffer ends (its line feed), reading
  // until it has come; a line longer than `limit` fails with `tooLong`.
  size_t FindLineEnd(size_t limit, const std::string& tooLong) {
    for (size_t searched = 0;;) {
      const size_t end = BufferText().find('\n', searched);
      if (end != std::string_view::npos && end <= limit) return end;
      if (Buffer.size() > limit) throw EHttpProtocolError(tooLong);
      searched = Buffer.size();
      ReadMore();
    }
  }

  // The next line of a chunked body, without its line break.
  std::string ReadLine(size_t limit, const std::string& tooLong) {
    const size_t end = FindLineEnd(limit, tooLong);
    std::string line(BufferText().substr(0, end));
    Buffer.consume(end + 1);
    if (line.ends_with('\r')) line.pop_back();
    return line;
  }

  void ReadBody(http::response_parser<http::buffer_body>& parser, const TBodySink* destination, std::uint64_t maxBody,
                const TTransferEvents& events) {
    try {
      const auto length = parser.content_length();
      const auto expected = std::min<std::uint64_t>(length.value_or(0), std::numeric_limits<std::int64_t>::max());
      if (events.WorkBegin) events.WorkBegin(static_cast<std::int64_t>(expected));
      if (length && *length > maxBody) throw EResponseTooLarge();
      ReadBodyChunks(parser, destination, maxBody, events);
    } catch (...) {
      if (events.WorkEnd) events.WorkEnd();
      throw;
    }
    if (events.WorkEnd) events.WorkEnd();
  }

  void ReadBodyChunks(http::response_parser<http::buffer_body>& parser, const TBodySink* destination, std::uint64_t maxBody,
                      const TTransferEvents& events) {
    std::int64_t received = 0;
    const auto take = [&](std::string_view bytes) {
      if (static_cast<std::uint64_t>(received) + bytes.size() > maxBody) throw EResponseTooLarge();
      if (destination) (*destination)(bytes.data(), bytes.size());
      received += static_cast<std::int64_t>(bytes.size());
      if (events.Work) events.Work(received);
    };
    if (parser.is_done()) return;
    if (parser.chunked())
      ReadChunkedBody(take);
    else
      ReadPlainBody(parser, take);
  }

  // A body by its Content-Length or up to the end of the connection.
  void ReadPlainBody(http::response_parser<http::buffer_body>& parser, const std::function<void(std::string_view)>& take) {
    char chunk[ReadSize];
    while (!parser.is_done()) {
      parser.get().body().data = chunk;
      parser.get().body().size = sizeof chunk;
      error_code ec;
      http::read(Stream, Buffer, parser, ec);
      if (ec == http::error::need_buffer) ec = {};
      // What arrived before a failure still counts as received.
      if (const size_t n = sizeof chunk - parser.get().body().size; n > 0) take({chunk, n});
      if (ec) Fail(ec);
    }
  }

  // Decoded here rather than by the parser, which would add the trailer's
  // fields to the header (a Content-Length there failing the response) and
  // buffer a chunk-size line or a trailer of any length.
  void ReadChunkedBody(const std::function<void(std::string_view)>& take) {
    for (;;) {
      std::uint64_t left = ChunkSize(ReadLine(ChunkLineLimit, "Invalid HTTP response: chunk-size line too long"));
      if (left == 0) break;
      while (left > 0) {
        if (Buffer.size() == 0) ReadMore();
        const size_t n = static_cast<size_t>(std::min<std::uint64_t>(left, Buffer.size()));
        take(BufferText().substr(0, n));
        Buffer.consume(n);
        left -= n;
      }
      if (!ReadLine(ChunkLineLimit, BadChunk).empty()) throw EHttpProtocolError(BadChunk);
    }
    // The trailer's fields are read and ignored.
    const std::string tooLarge = "Invalid HTTP response: trailer too large";
    for (size_t trailer = 0;;) {
      const std::string line = ReadLine(TrailerLimit - trailer, tooLarge);
      if (line.empty()) return;
      trailer += line.size() + 2;
      if (trailer > TrailerLimit) throw EHttpProtocolError(tooLarge);
    }
  }

  // Waits for the first byte of the next response; an error when the
  // connection ended before it.
  error_code AwaitAnswer() {
    if (Buffer.size() != 0) return {};
    error_code ec;
    Buffer.commit(Stream.read_some(Buffer.prepare(std::min(ReadSize, ReadBufferLimit - Buffer.size())), ec));
    return Buffer.size() != 0 ? error_code() : ec;
  }

  static bool IsClose(const error_code& ec) {
    return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
  }

  // Writes what the socket takes without waiting; a request that can't go
  // yet goes later. Errors show in the next read; a reset, which the kernel
  // reports only once, through ResetOnWrite.
  size_t SendSome(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(Socket.native_handle(), bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == ECONNRESET) ResetOnWrite = true;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  void GetPipelined(const std::vector<std::string>& addresses, const TBodyHandler& received, std::uint64_t maxBody,
                    const TTransferEvents& events, const std::function<void()>& hook) {
    const TBusy busy(Busy);
    const TWaiting waiting(Stream, hook);
    std::deque<THttpTarget> inFlight; // sent on this connection, or to be, not yet answered
    std::string unsent;                // the requests' bytes, from `from` on not taken by the socket yet
    size_t from = 0;
    std::deque<size_t> unsentLengths;  // what is left of each of the last requests in flight
    size_t next = 0;                   // the first address not in flight
    const auto taken = [&](size_t n) {
      from += n;
      if (from == unsent.size()) {
        unsent.clear();
        from = 0;
      }
      for (; n > 0; unsentLengths.pop_front()) {
        const size_t part = std::min(n, unsentLengths.front());
        unsentLengths.front() -= part;
        n -= part;
        if (unsentLengths.front() > 0) break;
      }
    };
    const auto add = [&](THttpTarget target) {
      const std::string request = RequestText(target);
      unsent += request;
      unsentLengths.push_back(request.size());
      inFlight.push_back(std::move(target));
      ++next;
    };
    // Unanswered GETs of files are safe to send again. A server that closed
    // after its first answer gets one request at a time from then on; one
    // that answered more only has a limit per connection.
    const auto sendAgain = [&] {
      if (Answered <= 1) OneAtATime.insert({Host, Port});
      Close();
      next -= inFlight.size();
      inFlight.clear();
      unsent.clear();
      from = 0;
      unsentLengths.clear();
    };
    size_t done = 0; // answers handed on; the next answer is that of addresses[done]
    bool handing = false;
    try {
      for (; done < addresses.size();) {
        if (inFlight.empty()) {
          // Nothing pending: connect as Get does; an address we can't
          // request raises here, after all before it were handed on.
          THttpTarget target = ParseHttpAddress(addresses[next]);
          Connect(target);
          add(std::move(target));
        }
        const size_t window = OneAtATime.contains({Host, Port}) ? 1 : PipelineWindow;
        while (next < addresses.size() && inFlight.size() < window) {
          THttpTarget target;
          try {
            target = ParseHttpAddress(addresses[next]);
          } catch (const EOstrelError&) {
            break; // raised when its turn comes
          }
          if (target.Host != Host || target.Port != Port) break; // another server: once these are answered
          add(std::move(target));
        }
        const bool pipelined = inFlight.size() > 1;
        error_code ec;
        // The request whose answer comes next must be out whole before the
        // read; the others go as far as the socket takes them.
        if (unsentLengths.size() == inFlight.size()) {
          const size_t front = unsentLengths.front();
          asio::write(Stream, asio::buffer(unsent.data() + from, front), ec);
          if (!ec) taken(front);
        }
        if (!ec) taken(SendSome(std::string_view(unsent).substr(from)));
        if (!ec) ec = AwaitAnswer();
        if (ec) {
          // Closed without answering: an idle close after earlier answers, or
          // a server that does not take pipelined requests.
          if (IsClose(ec) && (Answered > 0 || (pipelined && !OneAtATime.contains({Host, Port})))) {
            sendAgain();
            continue;
          }
          Fail(ec);
        }

        std::string body;
        const THttpTarget target = std::move(inFlight.front());
        inFlight.pop_front();
        try {
          ReadResponse(target, [&body](const char* data, size_t size) { body.append(data, size); }, maxBody, events,
                       !inFlight.empty());
        } catch (const ESocketError& e) {
          // A server that closes with our later requests unread resets the
          // connection, and the reset throws away what it had not sent yet of
          // this answer: from this request on, once more one at a time, where
          // a reset is the server's own failure.
          if (e.Number() != ECONNRESET || inFlight.empty()) throw;
          inFlight.push_front(target);
          OneAtATime.insert({Host, Port});
          sendAgain();
          continue;
        }
        if (!Socket.is_open() && !inFlight.empty()) sendAgain();
        handing = true; // its failures are not the request's
        received(done, body);
        handing = false;
        ++done;
      }
    } catch (EOstrelError& e) {
      // Answers still due would be taken for those of the next request, and
      // so would the rest of an answer given up half read. A status error or
      // a failing handler comes after an answer read whole.
      const bool whole = handing || dynamic_cast<const EHttpStatusError*>(&e);
      if (!inFlight.empty() || !whole) Close();
      if (!handing) e.SetAddress(addresses[done]); // for the error box and the log
      throw;
    } catch (...) {
      Close();
      throw;
    }
  }
};

THttpClient::THttpClient() : FImpl(std::make_unique<TImpl>()) {}
THttpClient::~THttpClient() = default;

void THttpClient::Get(std::string_view address, std::string& destination, std::uint64_t maxBody) {
  const size_t start = destination.size();
  try {
    Get(address, [&destination](const char* data, size_t size) { destination.append(data, size); }, maxBody);
  } catch (...) {
    destination.resize(start); // a part of a body is of no use to anyone
    throw;
  }
}

void THttpClient::Get(std::string_view address, const TBodySink& sink, std::uint64_t maxBody) {
  try {
    FImpl->Get(address, sink, maxBody, Events, Waiting);
  } catch (EOstrelError& e) {
    e.SetAddress(std::string(address)); // for the error box and the log
    throw;
  }
}

void THttpClient::GetPipelined(const std::vector<std::string>& addresses, const TBodyHandler& received,
                               std::uint64_t maxBody) {
  FImpl->GetPipelined(addresses, received, maxBody, Events, Waiting);
}

std::string THttpClient::GetText(std::string_view address) {
  std::string body;
  Get(address, body);
  return body;
}

THttpTimeouts& THttpClient::Timeouts() { return FImpl->Timeouts; }
TCookieJar& THttpClient::Cookies() { return FImpl->Jar; }
void THttpClient::Disconnect() { FImpl->Close(); }
int THttpClient::ConnectionCount() const { return FImpl->Connections; }

} // namespace ostrel
