#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::test {

// One answer of the scripted server: the exact bytes to send back for the
// next request, and whether to close the connection afterwards. A server
// that misbehaves goes on after the reply: it sends `Endless` again and again
// until the client closes, or with `Stall` it sends nothing more and keeps
// the connection open until the client closes it.
// A 200 response with `body` and its length, for a script.
inline std::string Ok(const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// The exact bytes of the client's GET of `target` from 127.0.0.1:`port`.
inline std::string ExpectedRequest(std::uint16_t port, const std::string& target, const std::string& cookie = "") {
  return "GET " + target + " HTTP/1.1\r\n"
         "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"
         "Accept: text/html, */*\r\n"
         "Accept-Encoding: identity\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
         (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n";
}

struct TScriptStep {
  std::string Reply;
  bool Close = false;
  std::string Endless = {};
  bool Stall = false;
  int DelayMs = 0; // a slow server: waits this long before the reply
};

struct TRecordedRequest {
  int Connection; // 1 for the first connection accepted, and so on
  std::string Bytes;
  size_t Behind = 0; // bytes of later requests already there when it was read
};

// A loopback TCP server that reads requests (up to the empty line), records
// their exact bytes and replies with the script, one step per request. With
// the script used up it closes the connection. With a `pieceSize`, each
// reply goes out in pieces of that many bytes, each sent on its own, so that
// a client sees a reply arrive in parts.
class TScriptedServer {
public:
  explicit TScriptedServer(std::vector<TScriptStep> script, size_t pieceSize = 0);
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  std::uint16_t Port() const { return FPort; }
  std::string Address(const std::string& path) const;
  std::vector<TRecordedRequest> Requests() const;
  // Requests that had arrived, pipelined, when a step closed the connection.
  std::vector<TRecordedRequest> Unanswered() const;
  int Connections() const { return FConnections; }
  // Waits until the server has closed that many connections.
  bool WaitForClosedConnections(int count, int timeoutMs) const;

private:
  void Run();
  void Serve(int fd);
  bool Send(int fd, const std::string& bytes);
  bool SendInPieces(int fd, const std::string& bytes);
  bool WaitFor(int fd, short events) const;
  void WaitForClose(int fd);

  std::vector<TScriptStep> FScript;
  size_t FPieceSize;
  size_t FNext = 0;
  int FListen = -1;
  int FStopPipe[2] = {-1, -1}; // written to stop: every wait of the server ends at once
  std::uint16_t FPort = 0;
  std::atomic<int> FConnections{0};
  mutable std::mutex FMutex;
  mutable std::condition_variable FClosedChanged;
  int FClosed = 0;
  std::vector<TRecordedRequest> FRequests;
  std::vector<TRecordedRequest> FUnanswered;
  std::thread FThread;
};

// A loopback server whose every connection is a function of the test, for
// what a script of whole replies can't do: an answer sent in parts, a reset.
class TRawServer {
public:
  using TServe = std::function<void(int fd, int connection)>;
  explicit TRawServer(TServe serve);
  ~TRawServer();
  TRawServer(const TRawServer&) = delete;
  TRawServer& operator=(const TRawServer&) = delete;

  std::string Address(const std::string& path) const;

  // The target of the next request on the connection; "" once the client has
  // closed it (or after 5 s of nothing, so that a broken client can't hang
  // the test).
  static std::string NextTarget(int fd, std::string& buffer);
  static void Send(int fd, const std::string& bytes);
  // Closes with a reset: what the server had not sent yet is thrown away.
  static void Reset(int fd);

private:
  TServe FServe;
  int FListen = -1;
  std::uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// A port on loopback where nothing listens, for as long as the test process
// lives: it stays bound, so no server of another test can take it and
// answer a connection that should be refused.
std::uint16_t ClosedPort();
// A port on loopback that was free a moment ago, for a server of our own
// that fails at once when another took it in the meantime.
std::uint16_t FreePort();

// A loopback address of its own for port 80, which needs the right to bind
// it; empty when this process can't have it.
std::string LoopbackAddressWithPort80();

// A loopback port that listens but never accepts. Its queue takes one
// connection, which then stays silent and reads nothing; `full` fills the
// queue first, so that any further connect waits for ever.
class TUnacceptingServer {
public:
  explicit TUnacceptingServer(bool full);
  ~TUnacceptingServer();
  TUnacceptingServer(const TUnacceptingServer&) = delete;
  TUnacceptingServer& operator=(const TUnacceptingServer&) = delete;

  std::string Address(const std::string& path) const;

private:
  int FListen = -1;
  int FFiller = -1;
  std::uint16_t FPort = 0;
};

} // namespace ostrel::test
