#include "net/Http.h"

#include "net/HttpConnection.h"
#include "net/HttpPipeline.h"

namespace ostrel {

struct THttpClient::TImpl {
  TCookieJar Jar;
  THttpConnection Connection{Jar};
  bool Busy = false;
  TServerSet OneAtATime;
};

namespace {

// A progress handler that pumps messages could start another request.
class TBusy {
public:
  explicit TBusy(bool& flag) : FFlag(flag) {
    if (FFlag) throw EHttpProtocolError("The HTTP client is busy with another request");
    FFlag = true;
  }
  ~TBusy() { FFlag = false; }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

private:
  bool& FFlag;
};

// The client's waiting hook on the socket for the time of one call.
class TWaiting {
public:
  TWaiting(TTimedSocket& stream, const std::function<void()>& hook, const std::function<void()>& idle) : FStream(stream) {
    FStream.Waiting = &hook;
    FStream.Idle = &idle;
  }
  ~TWaiting() {
    FStream.Waiting = nullptr;
    FStream.Idle = nullptr;
  }
  TWaiting(const TWaiting&) = delete;
  TWaiting& operator=(const TWaiting&) = delete;

private:
  TTimedSocket& FStream;
};

} // namespace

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
  THttpConnection& connection = FImpl->Connection;
  try {
    const TBusy busy(FImpl->Busy);
    const TWaiting waiting(connection.Stream(), Waiting, Idle);
    try {
      connection.Request(ParseHttpAddress(address), sink, maxBody, Events);
    } catch (const EHttpStatusError&) {
      throw; // the response was read whole: the connection stays good
    } catch (...) {
      connection.Close(); // the connection is in an unknown state
      throw;
    }
  } catch (EOstrelError& e) {
    e.SetAddress(std::string(address)); // for the error box and the log
    throw;
  }
}

void THttpClient::GetPipelined(const std::vector<std::string>& addresses, const TBodyHandler& received,
                               std::uint64_t maxBody, const TWithdrawHandler& withdrawn,
                               const std::function<void()>& requested) {
  const TBusy busy(FImpl->Busy);
  const TWaiting waiting(FImpl->Connection.Stream(), Waiting, Idle);
  THttpPipeline(FImpl->Connection, FImpl->OneAtATime, addresses, {received, withdrawn, requested}, maxBody, Events).Run();
}

std::string THttpClient::GetText(std::string_view address) {
  std::string body;
  Get(address, body);
  return body;
}

THttpTimeouts& THttpClient::Timeouts() { return FImpl->Connection.Timeouts(); }
TCookieJar& THttpClient::Cookies() { return FImpl->Jar; }
void THttpClient::Disconnect() { FImpl->Connection.Close(); }
int THttpClient::ConnectionCount() const { return FImpl->Connection.Connections(); }

} // namespace ostrel
