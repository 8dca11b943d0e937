// The client against a real nginx on loopback.
#include "net/Http.h"

#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace ostrel {
namespace {

TEST(HttpClientWithNginx, ManyRequestsOneConnectionAndFailures) {
  test::TNginx nginx("location = /old { return 301 /new; }");
  std::string binary(300000, '\0');
  // The fixed seed gives the same bytes on every run. Random data includes zeros and line breaks,
  // which a body read as text would spoil.
  std::mt19937 random(7);
  for (char& c : binary) c = static_cast<char>(random());
  nginx.Put("_flashers_/big.bin", binary);
  for (int i = 0; i < 200; ++i) nginx.Put("_flashers_/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));

  THttpClient client;
  std::string body;
  client.Get(nginx.Address("/_flashers_/big.bin"), body);
  EXPECT_EQ(body, binary);
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(client.GetText(nginx.Address("/_flashers_/f" + std::to_string(i) + ".txt")), "file " + std::to_string(i));
  try {
    client.GetText(nginx.Address("/_flashers_/missing.jpg"));
    ADD_FAILURE() << "a missing file was fetched";
  } catch (const EHttpStatusError& e) {
    EXPECT_STREQ(e.what(), "HTTP/1.1 404 Not Found");
  }
  try {
    client.GetText(nginx.Address("/old"));
    ADD_FAILURE() << "a redirect was followed";
  } catch (const EHttpStatusError& e) {
    EXPECT_STREQ(e.what(), "HTTP/1.1 301 Moved Permanently");
  }
  // This works on the same connection only if the bodies of the 404 and 301 answers were read to
  // their end; otherwise their remains would be taken for this answer.
  EXPECT_EQ(client.GetText(nginx.Address("/_flashers_/f0.txt")), "file 0");

  // 204 requests: the big file, 200 small ones, the missing file, the redirect and f0 once more. A
  // followed redirect would add a GET for /new.
  const auto log = nginx.Log(204);
  ASSERT_EQ(log.size(), 204u);
  std::set<std::string> connections;
  for (const auto& a : log) {
    connections.insert(a.Connection);
    EXPECT_EQ(a.UserAgent, "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_NE(a.Request, "GET /new HTTP/1.1");
  }
  EXPECT_EQ(connections.size(), 1u);
}

// The Host header names the port only when it is not 80, as servers of
// virtual hosts expect.
TEST(HttpClientWithNginx, HostHeaderNamesThePortUnlessItIs80) {
  const std::string address = test::LoopbackAddressWithPort80();
  if (address.empty()) GTEST_SKIP() << "no right to listen on port 80";
  // The extra listen line opens port 80 beside the port that nginx.Address names. $http_host
  // returns the Host header as it arrived, so the body shows what the client sent.
  test::TNginx nginx("listen " + address + ":80;\nlocation = /host { return 200 \"$http_host\"; }");
  THttpClient client;
  EXPECT_EQ(client.GetText("http://" + address + "/host"), address);
  // A port 80 written out in the address is left out of the header too.
  EXPECT_EQ(client.GetText("http://" + address + ":80/host"), address);
  EXPECT_EQ(client.GetText(nginx.Address("/host")), nginx.HostAndPort());
}

} // namespace
} // namespace ostrel
