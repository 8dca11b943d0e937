#pragma once

#include "net/Http.h"
#include "net/HttpReader.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

// The client's one connection: connected on demand, kept open for the next
// request to the same host and port while the server lets it.
class THttpConnection {
public:
  explicit THttpConnection(TCookieJar& jar);

  // Opens a connection to the target's server, unless the open one goes
  // there and is still good.
  void Connect(const THttpTarget& target);
  void Close();
  bool IsOpen() const { return FSocket.is_open(); }
  const std::string& Host() const { return FHost; }
  std::uint16_t Port() const { return FPort; }
  // Whether the open connection's server is the target's.
  bool GoesTo(const THttpTarget& target) const {
    return FHost == target.Host && FPort == target.Port && FTls == target.Tls;
  }

  // The GET of `target` as it goes on the wire.
  std::string RequestText(const THttpTarget& target) const;
  // One request, one response: connect, send, read.
  void Request(const THttpTarget& target, const THttpClient::TBodySink& sink, std::uint64_t maxBody,
               const TTransferEvents& events);
  // The response to the request for `target`, its cookies stored. `moreDue`:
  // answers to later requests follow it on the connection. A status other
  // than 2xx raises EHttpStatusError once the response was read whole. True
  // when bytes have come after it that no request asked for; the connection
  // is then closed.
  bool ReadResponse(const THttpTarget& target, const THttpClient::TBodySink& sink, std::uint64_t maxBody,
                    const TTransferEvents& events, bool moreDue);

  TTimedSocket& Stream() { return FStream; }
  THttpReader& Reader() { return FReader; }
  THttpTimeouts& Timeouts() { return FTimeouts; }
  // Connections opened so far, and responses read on the current one.
  int Connections() const { return FConnections; }
  int Answered() const { return FAnswered; }

private:
  bool Usable();
  void StartTls(const std::string& host);

  TCookieJar& FJar;
  boost::asio::io_context FIo;
  boost::asio::ip::tcp::socket FSocket{FIo};
  THttpTimeouts FTimeouts;
  TTimedSocket FStream{FSocket, FTimeouts};
  THttpReader FReader{FStream};
  std::string FHost;
  std::uint16_t FPort = 0;
  bool FTls = false;
  std::unique_ptr<TTlsContext> FTlsContext; // made at the first https connection
  int FConnections = 0;
  int FAnswered = 0;
};

} // namespace ostrel
