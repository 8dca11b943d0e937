#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace ostrel::test {

// A loopback HTTP server that answers every request with a 200 and `body`,
// a few bytes at a time with a pause after each piece: a server that never
// keeps the client waiting long enough for its time-out, yet takes for ever.
// With `holdLast` it sends the last piece only once Release() was called.
class TDribbleServer {
public:
  TDribbleServer(std::string body, size_t piece, std::chrono::milliseconds pause, bool holdLast = false);
  ~TDribbleServer();
  TDribbleServer(const TDribbleServer&) = delete;
  TDribbleServer& operator=(const TDribbleServer&) = delete;

  std::uint16_t Port() const { return FPort; }
  std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(FPort); }
  std::string Address(const std::string& path) const { return "http://" + HostAndPort() + path; }

  // Waits for the first request line, "GET /x HTTP/1.1"; empty when none came.
  std::string WaitForRequest(int timeoutMs);
  // Waits until `count` requests have come, on one connection after another.
  bool WaitForRequests(int count, int timeoutMs);
  // Waits until a client went away before it had the whole body.
  bool WaitForClientGone(int timeoutMs);
  // Whether a whole body has gone out.
  bool Finished() const { return FFinished; }
  void Release();

private:
  void Run();
  void Serve(int fd);
  bool Pause(int fd, std::chrono::milliseconds time, bool untilReleased);

  std::string FBody;
  size_t FPiece;
  std::chrono::milliseconds FPause;
  bool FHoldLast;
  int FListen = -1;
  std::uint16_t FPort = 0;
  std::atomic<bool> FStop{false}, FReleased{false}, FFinished{false};
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::string FRequest;
  int FRequests = 0;
  bool FClientGone = false;
  std::thread FThread;
};

} // namespace ostrel::test
