// Store time of the cookie jar for 60,000 Set-Cookie values: new cookies, 3,000
// in each of 20 responses from 20 hosts, as a tracking-heavy page might set
// them; and a full jar refreshed, 50 cookies on each of 60 hosts set 20 times
// over, where every store finds the slot of the cookie it replaces. The peer
// is the same name/value pairs put into an unordered_map: what a store without
// any cookie rules costs on this machine.
#include "net/Cookies.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Responses = 20;
constexpr int CookiesPerResponse = 3'000;
constexpr int Repetitions = 3;

struct TResponse {
  std::string Host;
  std::vector<std::string> SetCookies;
};

std::string SetCookie(int name, int value) {
  return "id" + std::to_string(name) + "=" + std::to_string(value) + "; Path=/; Max-Age=3600";
}

std::vector<TResponse> NewCookies() {
  std::vector<TResponse> responses(Responses);
  for (int r = 0; r < Responses; ++r) {
    responses[r].Host = "h" + std::to_string(r) + ".example.com";
    for (int c = 0; c < CookiesPerResponse; ++c) responses[r].SetCookies.push_back(SetCookie(c, r * 7919 + c));
  }
  return responses;
}

std::vector<TResponse> RefreshedCookies() {
  constexpr int Hosts = 60, PerHost = 50;
  std::vector<TResponse> responses;
  for (int round = 0; round < Responses; ++round)
    for (int h = 0; h < Hosts; ++h) {
      TResponse response{"r" + std::to_string(h) + ".example.com", {}};
      for (int c = 0; c < PerHost; ++c) response.SetCookies.push_back(SetCookie(c, round));
      responses.push_back(std::move(response));
    }
  return responses;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Best of the repetitions: the least disturbed run.
template <class F> double Best(F run) {
  double best = 1e9;
  for (int i = 0; i < Repetitions; ++i) {
    const auto t0 = Clock::now();
    run();
    best = std::min(best, Seconds(Clock::now() - t0));
  }
  return best;
}


void Measure(const char* name, const std::vector<TResponse>& responses) {
  size_t kept = 0, total = 0;
  for (const TResponse& response : responses) total += response.SetCookies.size();
  const double jar = Best([&] {
    ostrel::TCookieJar cookies;
    for (const TResponse& response : responses)
      for (const std::string& setCookie : response.SetCookies) cookies.Store(setCookie, response.Host, "/");
    kept = cookies.Count();
  });
  const double peer = Best([&] {
    std::unordered_map<std::string, std::string> map;
    for (const TResponse& response : responses)
      for (const std::string& setCookie : response.SetCookies) {
        const size_t eq = setCookie.find('='), semicolon = setCookie.find(';');
        map[response.Host + "/" + setCookie.substr(0, eq)] = setCookie.substr(eq + 1, semicolon - eq - 1);
      }
  });
  std::printf("cookies, %s: %zu Set-Cookie values, %zu kept\n", name, total, kept);
  std::printf("cookies, %s: store time: jar %.1f ms (%.2f us per cookie), unordered_map peer %.1f ms, ratio jar/peer %.1f\n",
              name, jar * 1e3, jar * 1e6 / static_cast<double>(total), peer * 1e3, jar / peer);
}

} // namespace

int main() {
  Measure("new", NewCookies());
  Measure("refreshed", RefreshedCookies());
}
