#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::test {

// One answer of the scripted server: the exact bytes to send back for the
// next request, and whether to close the connection afterwards.
struct TScriptStep {
  std::string Reply;
  bool Close = false;
  int DelayMs = 0; // a slow server: waits this long before the reply
};

struct TRecordedRequest {
  int Connection; // 1 for the first connection accepted, and so on
  std::string Bytes;
};

// A loopback TCP server that reads requests (up to the empty line), records
// their exact bytes and replies with the script, one step per request. With
// the script used up it closes the connection.
class TScriptedServer {
public:
  explicit TScriptedServer(std::vector<TScriptStep> script);
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  std::uint16_t Port() const { return FPort; }
  std::string Address(const std::string& path) const;
  std::vector<TRecordedRequest> Requests() const;
  // Requests that had arrived, pipelined, when a step closed the connection.
  std::vector<TRecordedRequest> Unanswered() const;
  int Connections() const { return FConnections; }

private:
  void Run();
  void Serve(int fd);

  std::vector<TScriptStep> FScript;
  size_t FNext = 0;
  int FListen = -1;
  std::uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  mutable std::mutex FMutex;
  std::vector<TRecordedRequest> FRequests;
  std::vector<TRecordedRequest> FUnanswered;
  std::thread FThread;
};

// A port on loopback where nothing listens.
std::uint16_t ClosedPort();

} // namespace ostrel::test
