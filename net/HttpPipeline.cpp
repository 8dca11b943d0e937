#include "net/HttpPipeline.h"

#include "net/HttpConnection.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>

namespace ostrel {

namespace asio = boost::asio;
using boost::system::error_code;

THttpPipeline::THttpPipeline(THttpConnection& connection, TServerSet& oneAtATime, const std::vector<std::string>& addresses,
                             THandlers handlers, std::uint64_t maxBody, const TTransferEvents& events)
    : FConnection(connection), FOneAtATime(oneAtATime), FAddresses(addresses), FHandlers(handlers), FMaxBody(maxBody),
      FEvents(events) {}

void THttpPipeline::Run() {
  try {
    while (FDone < FAddresses.size()) {
      if (FInFlight.empty()) ConnectForNext();
      FillWindow();
      const bool pipelined = FInFlight.size() > 1;
      FPipelined = FPipelined || pipelined;
      // A server that closed without answering gets the requests again.
      if (const error_code ec = SendAndAwait()) {
        if (!ClosedUnanswered(ec, pipelined)) FConnection.Reader().Fail(ec);
        SendAgain();
        continue;
      }
      std::string body;
      if (ReadAnswer(body)) HandOn(body);
    }
  } catch (EOstrelError& e) {
    // Answers still due would be taken for those of the next request, and so
    // would the rest of an answer given up half read. A status error or a
    // failing handler comes after an answer read whole.
    const bool whole = FHanding || dynamic_cast<const EHttpStatusError*>(&e);
    if (!FInFlight.empty() || !whole) FConnection.Close();
    if (!FHanding) e.SetAddress(FAddresses[FDone]); // for the error box and the log
    throw;
  } catch (...) {
    FConnection.Close();
    throw;
  }
}

// Nothing pending: connect as Get does. An address we can't request raises
// here, after all before it were handed on.
void THttpPipeline::ConnectForNext() {
  THttpTarget target = ParseHttpAddress(FAddresses[FNext]);
  FConnection.Connect(target);
  Add(std::move(target));
}

bool THttpPipeline::OneAtATime() const { return FOneAtATime.contains({FConnection.Host(), FConnection.Port()}); }

// More requests in flight, up to the window, as long as they go to the
// connection's server.
void THttpPipeline::FillWindow() {
  const size_t window = OneAtATime() ? 1 : THttpClient::PipelineWindow;
  while (FNext < FAddresses.size() && FInFlight.size() < window) {
    THttpTarget target;
    try {
      target = ParseHttpAddress(FAddresses[FNext]);
    } catch (const EOstrelError&) {
      break; // raised when its turn comes
    }
    if (!FConnection.GoesTo(target)) break; // another server: once these are answered
    Add(std::move(target));
  }
}

// The request whose answer comes next must be out whole before the read; the
// others go as far as the socket takes them. Then the first byte of the
// answer.
error_code THttpPipeline::SendAndAwait() {
  error_code ec;
  if (FUnsentLengths.size() == FInFlight.size()) {
    const size_t front = FUnsentLengths.front();
    asio::write(FConnection.Stream(), asio::buffer(FUnsent.data() + FFrom, front), ec);
    if (ec) return ec;
    Taken(front);
  }
  Taken(FConnection.Stream().SendSome(std::string_view(FUnsent).substr(FFrom)));
  if (!FRequested && FHandlers.Requested) {
    FRequested = true;
    FHanding = true;
    FHandlers.Requested();
    FHanding = false;
  }
  return FConnection.Reader().AwaitAnswer();
}

// Closed without answering: an idle close after earlier answers, or a server
// that does not take pipelined requests.
bool THttpPipeline::ClosedUnanswered(const error_code& ec, bool pipelined) const {
  const bool closed = ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ||
                      ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
  return closed && (FConnection.Answered() > 0 || (pipelined && !OneAtATime()));
}

// The answer to the first request in flight into `body`; false when it has
// to be asked for again.
bool THttpPipeline::ReadAnswer(std::string& body) {
  const THttpTarget target = std::move(FInFlight.front());
  FInFlight.pop_front();
  bool unasked = false;
  try {
    unasked = FConnection.ReadResponse(target, [&body](const char* data, size_t size) { body.append(data, size); },
                                       FMaxBody, FEvents, !FInFlight.empty());
  } catch (const EHttpProtocolError&) {
    WithdrawBodyBefore();
    throw;
  } catch (const ESocketError& e) {
    // A server that closes with our later requests unread resets the
    // connection, and the reset throws away what it had not sent yet of this
    // answer: from this request on, once more one at a time, where a reset is
    // the server's own failure.
    if (e.Number() != asio::error::connection_reset || FInFlight.empty()) throw;
    FInFlight.push_front(target);
    FOneAtATime.insert({FConnection.Host(), FConnection.Port()});
    SendAgain();
    return false;
  }
  if (FInFlight.empty()) {
    // With answers due one after another, one too many has shifted each
    // later answer onto the request before its own.
    if (unasked && FPipelined) throw EUnaskedAnswer();
    FPipelined = false;
  }
  if (!FConnection.IsOpen() && !FInFlight.empty()) SendAgain();
  return true;
}

// An answer that is malformed has no sure border with the one before it on
// its connection: that body may hold bytes of this answer, or have left
// some of its own to it.
void THttpPipeline::WithdrawBodyBefore() {
  if (FDone == 0 || FHandedOnFrom != FConnection.Connections() || !FHandlers.Withdrawn) return;
  FHanding = true;
  FHandlers.Withdrawn(FDone - 1);
  FHanding = false;
}

void THttpPipeline::HandOn(std::string& body) {
  FHanding = true;
  FHandlers.Received(FDone, body);
  FHanding = false;
  FHandedOnFrom = FConnection.Connections();
  ++FDone;
}

void THttpPipeline::Add(THttpTarget target) {
  const std::string request = FConnection.RequestText(target);
  FUnsent += request;
  FUnsentLengths.push_back(request.size());
  FInFlight.push_back(std::move(target));
  ++FNext;
}

// `n` more bytes of the requests taken by the socket.
void THttpPipeline::Taken(size_t n) {
  FFrom += n;
  if (FFrom == FUnsent.size()) {
    FUnsent.clear();
    FFrom = 0;
  }
  for (; n > 0; FUnsentLengths.pop_front()) {
    const size_t part = std::min(n, FUnsentLengths.front());
    FUnsentLengths.front() -= part;
    n -= part;
    if (FUnsentLengths.front() > 0) break;
  }
}

// Unanswered GETs of files are safe to send again. A server that closed after
// its first answer gets one request at a time from then on; one that
// answered more only has a limit per connection.
void THttpPipeline::SendAgain() {
  if (FConnection.Answered() <= 1) FOneAtATime.insert({FConnection.Host(), FConnection.Port()});
  FPipelined = false;
  FConnection.Close();
  FNext -= FInFlight.size();
  FInFlight.clear();
  FUnsent.clear();
  FFrom = 0;
  FUnsentLengths.clear();
}

} // namespace ostrel
