#pragma once

#include "catalog/Cookies.h"
#include "catalog/Errors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

// A response whose status is not 2xx; the text is the status line.
class EHttpStatusError : public EOstrelError {
public:
  EHttpStatusError(const std::string& statusLine, int status) : EOstrelError(statusLine), FStatus(status) {}
  int Status() const { return FStatus; }

private:
  int FStatus;
};

// "Socket Error # <number>", a line break, the description.
class ESocketError : public EOstrelError {
public:
  ESocketError(int number, const std::string& description)
      : EOstrelError("Socket Error # " + std::to_string(number) + "\n" + description), FNumber(number) {}
  int Number() const { return FNumber; }

private:
  int FNumber;
};

// The server closed the connection before the response was complete.
class EConnectionClosed : public EOstrelError {
public:
  EConnectionClosed() : EOstrelError("Connection Closed Gracefully.") {}
};

// A response that is not HTTP as it must be, or an address we can't request.
class EHttpProtocolError : public EOstrelError {
public:
  using EOstrelError::EOstrelError;
};

// Where a request goes, split from an http address.
struct THttpTarget {
  std::string Host; // as written, brackets of an IPv6 literal included
  std::uint16_t Port = 80;
  std::string Target; // path and query as sent, percent-encoded where needed
  std::string Path;   // the path alone, for cookies
};

// Splits an address: http scheme only, "\" to "/" before "?" or "#", no
// fragment, a host that can't smuggle anything into the request.
THttpTarget ParseHttpAddress(std::string_view address);

// Transfer of a response body: begin with Content-Length (0 without one),
// progress with the bytes so far, end. Fired for every body, failures too.
struct TTransferEvents {
  std::function<void(std::int64_t expected)> WorkBegin;
  std::function<void(std::int64_t received)> Work;
  std::function<void()> WorkEnd;
};

// Synchronous HTTP/1.1 GET client that owns at most one connection and keeps
// it for the next request to the same host and port. No proxy, no redirects,
// no retries, no time-outs; cookies kept in memory.
class THttpClient {
public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Appends the body of a 2xx response to `destination`; raises otherwise,
  // and the destination is then of no use.
  void Get(std::string_view address, std::string& destination);
  // Hands the body of a 2xx response to `sink` piece by piece as it arrives,
  // so a body of any size needs no memory of its size. An error the sink
  // raises ends the request and comes out of Get.
  using TBodySink = std::function<void(const char* data, size_t size)>;
  void Get(std::string_view address, const TBodySink& sink);
  // The body as text.
  std::string GetText(std::string_view address);

  TTransferEvents Events;
  TCookieJar& Cookies();
  void Disconnect();
  // How many connections were opened; for tests and the fetch tool.
  int ConnectionCount() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

} // namespace ostrel
