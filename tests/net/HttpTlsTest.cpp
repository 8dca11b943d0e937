// The client over TLS against nginx with a test CA, and against servers that
// break the handshake.
#include "net/Http.h"

#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/Sockets.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <random>
#include <set>

namespace ostrel {
namespace {

std::string ErrorOf(THttpClient& client, const std::string& address) {
  std::string body;
  try {
    client.Get(address, body);
  } catch (const EOstrelError& e) {
    EXPECT_EQ(e.Address(), address);
    return e.what();
  }
  return "";
}

std::string Https(const std::string& httpAddress) { return "https://" + httpAddress.substr(7); }

class HttpTlsTest : public testing::Test {
protected:
  HttpTlsTest() { FCertificates.Trust(); }
  test::TTestCertificates FCertificates;
};

// The server's end of one TLS connection of a raw test server, for what
// nginx won't do: a stall, a close without the session's end, an answer too
// many.
class TTlsServerSession {
public:
  TTlsServerSession(int fd, const test::TNginxTls& files) : FContext(SSL_CTX_new(TLS_server_method())) {
    SSL_CTX_use_certificate_chain_file(FContext, files.Certificate.c_str());
    SSL_CTX_use_PrivateKey_file(FContext, files.Key.c_str(), SSL_FILETYPE_PEM);
    FSsl = SSL_new(FContext);
    SSL_set_fd(FSsl, fd);
    FOk = SSL_accept(FSsl) == 1;
  }
  ~TTlsServerSession() {
    SSL_free(FSsl);
    SSL_CTX_free(FContext);
  }
  // The next request's target; "" once the client has gone.
  std::string NextTarget() {
    for (size_t end; FOk && (end = FBuffer.find("\r\n\r\n")) == std::string::npos;) {
      char bytes[16384];
      const int n = SSL_read(FSsl, bytes, sizeof bytes);
      if (n <= 0) return "";
      FBuffer.append(bytes, static_cast<size_t>(n));
    }
    if (!FOk) return "";
    const std::string line = FBuffer.substr(0, FBuffer.find("\r\n"));
    FBuffer.erase(0, FBuffer.find("\r\n\r\n") + 4);
    return line.substr(4, line.rfind(' ') - 4);
  }
  void Send(const std::string& bytes) { SSL_write(FSsl, bytes.data(), static_cast<int>(bytes.size())); }
  // The session's own end (close_notify), before the connection closes.
  void End() { SSL_shutdown(FSsl); }
  void WaitForClientToGo() {
    for (char byte; SSL_read(FSsl, &byte, 1) > 0;) {
    }
  }

private:
  SSL_CTX* FContext;
  SSL* FSsl = nullptr;
  bool FOk = false;
  std::string FBuffer;
};

TEST_F(HttpTlsTest, AGoodCertificateCarriesEverythingOnOneConnection) {
  test::TNginx nginx("location = /cookie { add_header Set-Cookie \"s=1; Secure\"; return 200 \"set\"; }\n"
                     "location = /echo { return 200 \"$http_cookie|$http_host\"; }",
                     FCertificates.ForNginx("good"));
  std::string binary(300000, '\0');
  std::mt19937 random(7);
  for (char& c : binary) c = static_cast<char>(random());
  nginx.Put("_flashers_/big.bin", binary);
  std::vector<std::string> addresses;
  for (int i = 0; i < 300; ++i) {
    nginx.Put("_flashers_/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    addresses.push_back(nginx.Address("/_flashers_/f" + std::to_string(i) + ".txt"));
  }

  THttpClient client;
  std::string body;
  client.Get(nginx.Address("/_flashers_/big.bin"), body);
  EXPECT_EQ(body, binary);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(client.GetText(addresses[i]), "file " + std::to_string(i));
  std::vector<std::string> bodies;
  client.GetPipelined(addresses, [&](size_t, std::string& b) { bodies.push_back(b); });
  ASSERT_EQ(bodies.size(), addresses.size());
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i], "file " + std::to_string(i));
  EXPECT_EQ(ErrorOf(client, nginx.Address("/_flashers_/missing.jpg")), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(ErrorOf(client, nginx.Address("/_flashers_/big.bin")), "");
  body.clear();
  EXPECT_THROW(client.Get(nginx.Address("/_flashers_/big.bin"), body, 1000), EResponseTooLarge);
  EXPECT_EQ(body, "");
  // A secure cookie comes and goes over TLS; the Host names the port, as it
  // is not 443.
  EXPECT_EQ(client.GetText(nginx.Address("/cookie")), "set");
  EXPECT_EQ(client.GetText(nginx.Address("/echo")), "s=1|" + nginx.HostAndPort());
  // A host name is checked as well as an address.
  EXPECT_EQ(client.GetText("https://localhost:" + std::to_string(nginx.Port()) + "/_flashers_/f1.txt"), "file 1");

  const auto log = nginx.Log(357);
  ASSERT_EQ(log.size(), 357u);
  std::set<std::string> connections;
  for (size_t i = 0; i + 3 < log.size(); ++i) connections.insert(log[i].Connection); // until the too-large body
  EXPECT_EQ(connections.size(), 1u);
  EXPECT_EQ(log[0].UserAgent, "Mozilla/3.0 (compatible; Indy Library)");
}

// A server that ends its connections now and then gets the requests still
// due again on a new one, over TLS as over plain HTTP.
TEST_F(HttpTlsTest, PipelinedRequestsSurviveTheServersCloses) {
  test::TNginx nginx("keepalive_requests 10;", FCertificates.ForNginx("good"));
  std::vector<std::string> addresses;
  for (int i = 0; i < 55; ++i) {
    nginx.Put("_flashers_/t" + std::to_string(i) + ".jpg", std::string(5000, static_cast<char>('a' + i % 26)));
    addresses.push_back(nginx.Address("/_flashers_/t" + std::to_string(i) + ".jpg"));
  }
  THttpClient client;
  size_t count = 0;
  client.GetPipelined(addresses, [&](size_t index, std::string& body) {
    EXPECT_EQ(body, std::string(5000, static_cast<char>('a' + index % 26)));
    ++count;
  });
  EXPECT_EQ(count, addresses.size());
  EXPECT_GE(client.ConnectionCount(), 6);
  // The connection the server closed last is not taken for a good one.
  EXPECT_EQ(client.GetText(nginx.Address("/_flashers_/t1.jpg")), std::string(5000, 'b'));
}

TEST_F(HttpTlsTest, CertificatesThatAreNotToBeTrusted) {
  struct TCase {
    const char* Certificate;
    const char* Host;
    std::string Error;
  };
  const TCase cases[] = {
      {"stranger", "127.0.0.1", "SSL certificate problem: unable to get local issuer certificate"},
      {"expired", "127.0.0.1", "SSL certificate problem: certificate has expired"},
      {"other-host", "localhost", "SSL certificate problem: hostname mismatch (the certificate is not for localhost)"},
      {"other-host", "127.0.0.1", "SSL certificate problem: IP address mismatch (the certificate is not for 127.0.0.1)"},
  };
  test::TNginx good("", FCertificates.ForNginx("good"));
  good.Put("_flashers_/x.txt", "x");
  for (const TCase& c : cases) {
    test::TNginx nginx("", FCertificates.ForNginx(c.Certificate));
    nginx.Put("_flashers_/x.txt", "x");
    THttpClient client;
    const std::string address = "https://" + std::string(c.Host) + ":" + std::to_string(nginx.Port()) + "/_flashers_/x.txt";
    EXPECT_EQ(ErrorOf(client, address), c.Error) << c.Certificate;
    EXPECT_TRUE(nginx.Log().empty()) << "a request went to a server that is not trusted";
    EXPECT_EQ(client.GetText(good.Address("/_flashers_/x.txt")), "x"); // the client goes on
  }
}

TEST_F(HttpTlsTest, TheTestCaIsTrustedOnlyWhereSaid) {
  test::TNginx nginx("", FCertificates.ForNginx("good"));
  nginx.Put("_flashers_/x.txt", "x");
  test::TEnvironment environment;
  environment.Set("SSL_CERT_FILE", nullptr); // the system's store alone
  THttpClient client;
  EXPECT_EQ(ErrorOf(client, nginx.Address("/_flashers_/x.txt")),
            "SSL certificate problem: unable to get local issuer certificate");
}

TEST_F(HttpTlsTest, AServerThatOffersOnlyTls10) {
  test::TNginx nginx("ssl_protocols TLSv1;\nssl_ciphers DEFAULT:@SECLEVEL=0;", FCertificates.ForNginx("good"));
  nginx.Put("_flashers_/x.txt", "x");
#ifndef _WIN32 // the probe is the build machine's openssl command
  // The server does speak TLS 1.0 to a client that takes it.
  const std::string probe = "echo | openssl s_client -connect " + nginx.HostAndPort() +
                            " -tls1 -cipher DEFAULT@SECLEVEL=0 -CAfile '" + FCertificates.CaFile() +
                            "' 2>/dev/null | grep -q 'Protocol  *: TLSv1$'";
  ASSERT_EQ(std::system(probe.c_str()), 0) << "nginx does not offer TLS 1.0 here";
#endif
  THttpClient client;
  EXPECT_EQ(ErrorOf(client, nginx.Address("/_flashers_/x.txt")), "SSL handshake failed: tlsv1 alert protocol version");
  for (const test::TAccess& a : nginx.Log()) EXPECT_NE(a.Request, "GET /_flashers_/x.txt HTTP/1.1"); // the probe's only
}

// The server's part of a handshake, cut off: nothing at all, or the start of
// its hello.
TEST_F(HttpTlsTest, AHandshakeCutOff) {
  for (const std::string& sent : {std::string(), std::string("\x16\x03\x03\x00\x7a\x02\x00\x00\x76\x03\x03", 11)}) {
    test::TRawServer server([&](int fd, int) {
      char hello[4096];
      if (test::ReceiveSome(fd, hello, sizeof hello) <= 0) return;
      if (!sent.empty()) test::TRawServer::Send(fd, sent);
      test::ShutdownSending(fd);
      while (test::ReceiveSome(fd, hello, sizeof hello) > 0) {
      }
    });
    THttpClient client;
    EXPECT_EQ(ErrorOf(client, Https(server.Address("/x"))), "SSL handshake failed: the server closed the connection");
  }
  test::TRawServer reset([](int fd, int) {
    char hello[4096];
    if (test::ReceiveSome(fd, hello, sizeof hello) > 0) test::TRawServer::Reset(fd);
  });
  THttpClient client;
  EXPECT_EQ(ErrorOf(client, Https(reset.Address("/x"))), "Socket Error # 104\nConnection reset by peer.");
}

// A body that runs to the end of the connection ends only with the
// session's own end: a close without it may be a cut made by someone on the
// way.
TEST_F(HttpTlsTest, ABodyToTheEndOfTheConnectionNeedsTheSessionsEnd) {
  for (const bool ended : {true, false}) {
    test::TRawServer server([&](int fd, int) {
      TTlsServerSession session(fd, FCertificates.ForNginx("good"));
      if (session.NextTarget().empty()) return;
      session.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it");
      if (ended) session.End();
    });
    THttpClient client;
    std::string body;
    const std::string error = ErrorOf(client, Https(server.Address("/x")));
    EXPECT_EQ(error, ended ? "" : "Connection Closed Gracefully.") << ended;
  }
}

// Keep-alive, the read time-out and the check for answers no request asked
// for hold over TLS as over plain HTTP.
TEST_F(HttpTlsTest, KeepAliveTimeOutsAndUnaskedAnswers) {
  // The server ends an idle session; the next request takes a new connection.
  {
    std::atomic<int> ended{0};
    test::TRawServer server([&](int fd, int) {
      TTlsServerSession session(fd, FCertificates.ForNginx("good"));
      if (session.NextTarget().empty()) return;
      session.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      session.End();
      ++ended;
      session.WaitForClientToGo();
    });
    THttpClient client;
    EXPECT_EQ(client.GetText(Https(server.Address("/1"))), "ok");
    // On loopback the end is with the client once the server has sent it.
    while (ended == 0) std::this_thread::yield();
    EXPECT_EQ(client.GetText(Https(server.Address("/2"))), "ok");
    EXPECT_EQ(client.ConnectionCount(), 2);
  }
  // A server that stops in the middle of an answer.
  {
    test::TRawServer server([&](int fd, int) {
      TTlsServerSession session(fd, FCertificates.ForNginx("good"));
      if (session.NextTarget().empty()) return;
      session.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhal");
      session.WaitForClientToGo();
    });
    THttpClient client;
    client.Timeouts().Read = std::chrono::milliseconds(200);
    EXPECT_EQ(ErrorOf(client, Https(server.Address("/x"))), "Read timed out.");
  }
  // One answer more than the requests of a pipelined run.
  {
    test::TRawServer server([&](int fd, int) {
      TTlsServerSession session(fd, FCertificates.ForNginx("good"));
      for (int i = 0; i < 2; ++i)
        if (session.NextTarget().empty()) return;
      session.Send("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na"
                   "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb"
                   "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nc");
      session.WaitForClientToGo();
    });
    THttpClient client;
    std::vector<std::string> bodies;
    EXPECT_THROW(client.GetPipelined({Https(server.Address("/1")), Https(server.Address("/2"))},
                                     [&](size_t, std::string& body) { bodies.push_back(body); }),
                 EUnaskedAnswer);
    EXPECT_EQ(bodies, std::vector<std::string>{"a"});
  }
}

// A server that takes the connection and says nothing holds the handshake no
// longer than a read.
TEST_F(HttpTlsTest, ASilentServerTimesTheHandshakeOut) {
  test::TUnacceptingServer server(false);
  THttpClient client;
  client.Timeouts().Read = std::chrono::milliseconds(200);
  EXPECT_EQ(ErrorOf(client, Https(server.Address("/"))), "Read timed out.");
}

// A plain HTTP server where TLS was expected answers the hello with text.
TEST_F(HttpTlsTest, APlainServerOnAnHttpsAddress) {
  test::TNginx nginx;
  THttpClient client;
  EXPECT_EQ(ErrorOf(client, Https(nginx.Address("/"))), "SSL handshake failed: wrong version number");
}

} // namespace
} // namespace ostrel
