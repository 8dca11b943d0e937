// Store time of the cookie jar: 60,000 cookies set over 20 responses, each
// response from its own host, as a tracking-heavy page might set them; and
// the same 60,000 name/value pairs put into an unordered_map, the peer that
// shows what a store without any cookie rules costs on this machine.
#include "catalog/Cookies.h"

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
constexpr int Repetitions = 5;

struct TResponse {
  std::string Host;
  std::vector<std::string> SetCookies;
};

std::vector<TResponse> MakeResponses() {
  std::vector<TResponse> responses(Responses);
  for (int r = 0; r < Responses; ++r) {
    responses[r].Host = "h" + std::to_string(r) + ".example.com";
    for (int c = 0; c < CookiesPerResponse; ++c)
      responses[r].SetCookies.push_back("id" + std::to_string(c) + "=" + std::to_string(r * 7919 + c) +
                                        "; Path=/; Max-Age=3600");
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

} // namespace

int main() {
  const std::vector<TResponse> responses = MakeResponses();
  size_t kept = 0;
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
  const int total = Responses * CookiesPerResponse;
  std::printf("cookies: %d Set-Cookie values over %d responses, %d kept\n", total, Responses, static_cast<int>(kept));
  std::printf("cookies: store time: jar %.1f ms (%.2f us per cookie), unordered_map peer %.1f ms\n", jar * 1e3,
              jar * 1e6 / total, peer * 1e3);
  std::printf("cookies: ratio jar/peer = %.1f\n", jar / peer);
}
