/*
 * Carries GET requests over one connection at a time. Request runs the whole course: Connect
 * reuses or opens the socket, RequestText builds the text, ReadResponse reads the answer and
 * stores its cookies. THttpPipeline calls these steps itself, with several requests out at once.
 * FHost, FPort and FTls outlast Close, so Connect asks Usable as well as GoesTo.
 */
#include "net/HttpConnection.h"

#include "net/Socket.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/field.hpp>

#include <algorithm>

namespace ostrel {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::string_view UserAgent = "Mozilla/3.0 (compatible; Indy Library)";

} // namespace

THttpConnection::THttpConnection(TCookieJar& jar) : FJar(jar) {}

void THttpConnection::Close() {
  // A reset noted on this connection would otherwise make the reader report a plain end of the
  // next one as a reset.
  FStream.ResetOnWrite = false;
  FStream.EndTls();
  error_code ignored;
  FSocket.shutdown(tcp::socket::shutdown_both, ignored);
  FSocket.close(ignored);
  FReader.Clear();
}

// An idle connection the server has closed (or written to) can't carry the
// next request.
bool THttpConnection::Usable() { return FSocket.is_open() && FReader.Buffered() == 0 && FStream.IsQuiet(); }

void THttpConnection::Connect(const THttpTarget& target) {
  if (GoesTo(target) && Usable()) return;
  Close();
  const std::string host = target.Host.starts_with('[') ? target.Host.substr(1, target.Host.size() - 2) : target.Host;
  tcp::resolver resolver(FIo);
  error_code ec;
  const auto endpoints = resolver.resolve(host, std::to_string(target.Port), tcp::resolver::numeric_service, ec);
  if (ec && IsHostNotFound(ec)) throw ESocketError(ec.value(), "Host not found.");
  if (ec) throw SocketError(ec);
  // Asynchronous only so that it can be given up at the time-out; the caller
  // waits here all the same.
  bool done = false;
  // The handler writes to `ec` and `done` in this call's frame, so the time-out path below lets it
  // finish before it throws.
  asio::async_connect(FSocket, endpoints, [&](const error_code& result, const tcp::endpoint&) {
    ec = result;
    done = true;
  });
  // An io_context that ran out of work stays stopped, and run_for would then return at once.
  FIo.restart();
  const auto deadline = std::chrono::steady_clock::now() + FTimeouts.Connect;
  for (auto now = std::chrono::steady_clock::now(); !done && now < deadline; now = std::chrono::steady_clock::now()) {
    const bool hasHook = FStream.Waiting && *FStream.Waiting;
    FIo.run_for(hasHook ? std::min<std::chrono::steady_clock::duration>(deadline - now, WaitingInterval) : deadline - now);
    if (!done && hasHook) (*FStream.Waiting)();
  }
  if (!done) {
    Close();
    FIo.restart();
    FIo.run(); // the aborted attempt ends
    throw ETimedOut("Connect timed out.");
  }
  if (ec) {
    Close();
    throw SocketError(ec);
  }
  FSocket.set_option(tcp::no_delay(true), ec);
  // The server is recorded and the connection counted only after the handshake, so a failed one
  // changes neither.
  if (target.Tls) StartTls(host);
  FHost = target.Host;
  FPort = target.Port;
  FTls = target.Tls;
  ++FConnections;
  FAnswered = 0;
}

// The handshake: the certificate must chain to a trusted root and be the
// host's. Its waits are those of a read.
void THttpConnection::StartTls(const std::string& host) {
  if (!FTlsContext) FTlsContext = std::make_unique<TTlsContext>();
  error_code ec;
  if (FStream.StartTls(*FTlsContext, host, ec)) return;
  // Fail throws on every path. It needs the failure text that Close clears, so it must come first.
  try {
    FReader.Fail(ec);
  } catch (...) {
    Close();
    throw;
  }
}

std::string THttpConnection::RequestText(const THttpTarget& target) const {
  std::string request = "GET " + target.Target + " HTTP/1.1\r\n";
  request += "Host: " + target.Host + (target.Port != DefaultPort(target) ? ":" + std::to_string(target.Port) : "") + "\r\n";
  request += "Accept: text/html, */*\r\n";
  request += "Accept-Encoding: identity\r\n";
  request += "User-Agent: ";
  request += UserAgent;
  request += "\r\n";
  // Cookies are looked up as the text is built: with requests in flight together, one set by an
  // answer still due is not in it.
  if (const std::string cookies = FJar.CookieHeader(target.Host, target.Path, target.Tls); !cookies.empty())
    request += "Cookie: " + cookies + "\r\n";
  request += "\r\n";
  return request;
}

void THttpConnection::Request(const THttpTarget& target, const THttpClient::TBodySink& sink, std::uint64_t maxBody,
                              const TTransferEvents& events) {
  Connect(target);
  error_code ec;
  asio::write(FStream, asio::buffer(RequestText(target)), ec);
  if (ec) FReader.Fail(ec);
  ReadResponse(target, sink, maxBody, events, false);
}

bool THttpConnection::ReadResponse(const THttpTarget& target, const THttpClient::TBodySink& sink, std::uint64_t maxBody,
                                   const TTransferEvents& events, bool moreDue) {
  // This runs before the body is read, so the cookies of a 404, or of a body that then fails, are
  // stored too.
  const THttpAnswer answer = FReader.Read(sink, maxBody, events, [&](const THttpReader::THeader& header) {
    for (const auto& field : header)
      if (field.name() == http::field::set_cookie) FJar.Store(field.value(), target.Host, target.Path, target.Tls);
  });
  // The body of an error status went over `maxBody` and was left half read; on an open connection
  // its rest would be taken for the next answer.
  if (!answer.Whole) {
    Close();
    throw EHttpStatusError(answer.StatusLine, answer.Status);
  }
  ++FAnswered;
  // While more answers are due, bytes already here belong to them; after the last one they have no
  // request.
  const bool unasked = !moreDue && (FReader.Buffered() != 0 || FStream.HasMore());
  if (!answer.KeepAlive || unasked) Close();
  if (answer.Status < 200 || answer.Status >= 300) throw EHttpStatusError(answer.StatusLine, answer.Status);
  return unasked;
}

} // namespace ostrel
