#pragma once

#include "net/Http.h"

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

class THttpConnection;

// Servers that closed a connection after its first answer with pipelined
// requests unanswered: from then on they get one request at a time.
using TServerSet = std::set<std::pair<std::string, std::uint16_t>>;

// One run of THttpClient::GetPipelined on the client's connection: requests
// go out ahead of the answers, up to the window, and each answer is read and
// handed on in order.
class THttpPipeline {
public:
  // Where the bodies go: each handed on, and one taken back.
  struct THandlers {
    const THttpClient::TBodyHandler& Received;
    const THttpClient::TWithdrawHandler& Withdrawn;
    const std::function<void()>& Requested;
  };
  THttpPipeline(THttpConnection& connection, TServerSet& oneAtATime, const std::vector<std::string>& addresses,
                THandlers handlers, std::uint64_t maxBody, const TTransferEvents& events);
  void Run();

private:
  void ConnectForNext();
  void FillWindow();
  boost::system::error_code SendAndAwait();
  bool ClosedUnanswered(const boost::system::error_code& ec, bool pipelined) const;
  bool ReadAnswer(std::string& body);
  void WithdrawBodyBefore();
  void HandOn(std::string& body);
  void Add(THttpTarget target);
  void Taken(size_t n);
  void SendAgain();
  bool OneAtATime() const;

  THttpConnection& FConnection;
  TServerSet& FOneAtATime;
  const std::vector<std::string>& FAddresses;
  const THandlers FHandlers;
  const std::uint64_t FMaxBody;
  const TTransferEvents& FEvents;

  std::deque<THttpTarget> FInFlight;  // sent on this connection, or to be, not yet answered
  std::string FUnsent;                // the requests' bytes, from FFrom on not taken by the socket yet
  size_t FFrom = 0;
  std::deque<size_t> FUnsentLengths;  // what is left of each of the last requests in flight
  size_t FNext = 0;                   // the first address not in flight
  size_t FDone = 0;                   // answers handed on; the next answer is that of FAddresses[FDone]
  bool FHanding = false;              // inside the handler, whose failures are not the request's
  bool FPipelined = false;            // more than one request in flight since nothing was
  bool FRequested = false;            // the caller heard that the first requests are out
  int FHandedOnFrom = 0;              // the connection (by its number) of the last body handed on
};

} // namespace ostrel
