#pragma once

#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrel::test {

// The version file the test nginx publishes unless a test puts its own: the
// player finds its version current when its working directory holds the same.
inline constexpr const char* DefaultVersionFile = "1.0\r\n";

// One access-log line of the test nginx.
struct TAccess {
  std::string Connection; // nginx's connection serial number
  std::string Request;    // "GET /x HTTP/1.1"
  int Status = 0;
  std::string UserAgent;
};

// The certificate and key (PEM files) of an nginx that speaks HTTPS.
struct TNginxTls {
  std::string Certificate, Key;
};

// nginx serving Root() on a free loopback port, for as long as the object
// lives, and never past the test that started it (SpawnServer).
// `extraServerConfig` goes into the server block. With `tls`, the port
// speaks HTTPS only.
class TNginx {
public:
  explicit TNginx(const std::string& extraServerConfig = "", const TNginxTls& tls = {});
  ~TNginx();
  TNginx(const TNginx&) = delete;
  TNginx& operator=(const TNginx&) = delete;

  // The document root, ending in "/"; the content base is Root() + "_flashers_/".
  std::string Root() const { return FDir / "root/"; }
  std::uint16_t Port() const { return FPort; }
  std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(FPort); }
  std::string Address(const std::string& path) const { return Scheme() + HostAndPort() + path; }
  std::string Scheme() const { return FTls ? "https://" : "http://"; }
  // nginx writes a line just after the response has gone out, so this
  // waits for at least `atLeast` lines and then for the log to settle.
  std::vector<TAccess> Log(size_t atLeast = 0) const;
  // The log as it is now, without waiting.
  std::vector<TAccess> LogNow() const;
  // Writes a file below Root().
  void Put(const std::string& path, const std::string& bytes) const;

private:
  TTempDir FDir;
  std::uint16_t FPort = 0;
  bool FTls = false;
  pid_t FPid = -1;
};

} // namespace ostrel::test
