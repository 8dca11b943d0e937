#pragma once

#include "net/Cookies.h"
#include "net/HttpAddress.h"
#include "net/HttpErrors.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// How long the client waits for a server before it gives the request up: for
// the connection, and for each next byte of a response.
constexpr std::chrono::seconds ConnectTimeout{30};
constexpr std::chrono::seconds ReadTimeout{60};

struct THttpTimeouts {
  std::chrono::milliseconds Connect = ConnectTimeout;
  std::chrono::milliseconds Read = ReadTimeout;
};

// The largest body the client keeps, by what is fetched: far above any real
// catalog, version file or picture, and a bound on what a server can make
// the program hold.
constexpr std::uint64_t MaxTextBody = std::uint64_t{64} << 20;      // catalog, version file, partner notice
constexpr std::uint64_t MaxThumbnailBody = std::uint64_t{16} << 20; // a JPEG picture

// Transfer of a response body: begin with Content-Length (0 without one),
// progress with the bytes so far, end. Fired for every body, failures too.
struct TTransferEvents {
  std::function<void(std::int64_t expected)> WorkBegin;
  std::function<void(std::int64_t received)> Work;
  std::function<void()> WorkEnd;
};

// How often THttpClient::Waiting is called during a wait for the server.
constexpr std::chrono::milliseconds WaitingInterval{100};

// Synchronous HTTP/1.1 GET client that owns at most one connection and keeps
// it for the next request to the same host and port. No proxy, no redirects,
// no retries; cookies kept in memory.
class THttpClient {
public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Appends the body of a 2xx response to `destination`; raises otherwise,
  // and the destination is then as it was. A body over `maxBody` bytes fails
  // with EResponseTooLarge.
  void Get(std::string_view address, std::string& destination, std::uint64_t maxBody = MaxTextBody);
  // Hands the body of a 2xx response to `sink` piece by piece as it arrives,
  // so a body of any size needs no memory of its size. An error the sink
  // raises ends the request and comes out of Get.
  using TBodySink = std::function<void(const char* data, size_t size)>;
  void Get(std::string_view address, const TBodySink& sink, std::uint64_t maxBody = std::numeric_limits<std::uint64_t>::max());
  // The body as text.
  std::string GetText(std::string_view address);

  // Fetches `addresses` in order, each request exactly as Get sends it, but
  // with up to PipelineWindow of them in flight on the kept-alive connection,
  // and hands each 2xx body whole to `received` as its response completes,
  // in order. The first failure, of a request or of `received`, raises; no
  // later body is handed on. A server that closes the connection with
  // requests unanswered gets them again on a new connection; when it closed
  // after its first answer, from then on one at a time.
  // Answers that do not match the requests: an answer that is malformed may
  // have lost bytes to the one before it, or got some of it (a wrong
  // Content-Length, a 204 with a body), so `withdrawn` hears that the body
  // handed on just before it, from the same connection, is not to be
  // trusted, before the error raises. Bytes left after the last answer of
  // requests in flight together mean an answer came that no request asked
  // for: EUnaskedAnswer raises in place of the last body, and any body
  // handed on may be another request's. `requested` is called once, when
  // the first requests are out and their answers still to come: work done
  // there keeps no answer waiting.
  using TBodyHandler = std::function<void(size_t index, std::string& body)>;
  using TWithdrawHandler = std::function<void(size_t index)>;
  void GetPipelined(const std::vector<std::string>& addresses, const TBodyHandler& received,
                    std::uint64_t maxBody = MaxTextBody, const TWithdrawHandler& withdrawn = {},
                    const std::function<void()>& requested = {});
  // Enough for a whole catalog's thumbnails in one round trip; the requests
  // are small, and none is written while we would have to wait for it.
  static constexpr size_t PipelineWindow = 1024;

  TTransferEvents Events;
  // Now and then while the client waits for the server, so that a window
  // can be repainted during a long wait.
  std::function<void()> Waiting;
  // Each time a read finds nothing more from the server yet and the client
  // is about to wait: the caller's own work may catch up there.
  std::function<void()> Idle;
  // The production values unless a test shortens them.
  THttpTimeouts& Timeouts();
  TCookieJar& Cookies();
  void Disconnect();
  // How many connections were opened; for tests and the fetch tool.
  int ConnectionCount() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

} // namespace ostrel
