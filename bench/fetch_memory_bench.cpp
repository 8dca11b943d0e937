// Peak memory of `ostrel fetch` while a server sends a response that never
// ends, one kind of endless response per line, beside the same tool fetching
// a small file (the peer figure). Each run is stopped after a few seconds if
// it has not ended by itself; the resident size is sampled as it runs, so a
// figure that grows with time shows as a growing row.
// Usage: fetch_memory_bench OSTREL
#include "tests/support/Measure.h"
#include "tests/support/ScriptedServer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using ostrel::test::TScriptedServer;
using namespace std::chrono_literals;

constexpr auto RunLimit = 4s;
constexpr auto SampleEvery = 500ms;
// Keeps a client without limits from taking the machine down with it.
constexpr std::uint64_t AddressSpaceCap = std::uint64_t{3} << 30;

struct TCase {
  const char* Name;
  std::string Reply, Endless;
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fetch_memory_bench OSTREL\n");
    return 2;
  }
  const std::string ostrel = argv[1];
  const std::string block(64 * 1024, 'x');
  std::string trailerLines;
  while (trailerLines.size() < 64 * 1024) trailerLines += "X-Trailer: " + std::string(100, 't') + "\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
  const TCase cases[] = {
      {"small file (peer)", "HTTP/1.1 200 OK\r\nContent-Length: 1024\r\n\r\n" + std::string(1024, 'x'), ""},
      {"endless 200 body, no length", "HTTP/1.1 200 OK\r\n\r\n", block},
      {"endless 200 body, chunked", "HTTP/1.1 200 OK\r\n" + chunked, "10000\r\n" + block + "\r\n"},
      {"endless 404 body", "HTTP/1.1 404 Not Found\r\n\r\n", block},
      {"endless chunk extension, 404", "HTTP/1.1 404 Not Found\r\n" + chunked + "1;x=", block},
      {"endless trailer, 404", "HTTP/1.1 404 Not Found\r\n" + chunked + "0\r\n", trailerLines},
      {"endless header line", "HTTP/1.1 200 OK\r\nX-Header: ", block},
      {"endless status line", "HTTP/1.1 200 ", block},
  };
  std::printf("fetch memory: peak resident size of ostrel fetch, samples every %lld ms (MiB)\n",
              static_cast<long long>(std::chrono::milliseconds(SampleEvery).count()));
  long peerKiB = 0;
  for (const TCase& c : cases) {
    TScriptedServer server({{c.Reply, c.Endless.empty(), c.Endless}});
    const ostrel::test::TMeasuredRun o = ostrel::test::RunMeasured({ostrel, "fetch", "-o", "/dev/null", server.Address("/x")},
                                                                   AddressSpaceCap, SampleEvery, RunLimit);
    if (peerKiB == 0) peerKiB = o.PeakKiB;
    std::string samples;
    for (const long s : o.SamplesKiB) samples += (samples.empty() ? "" : " ") + std::to_string(s / 1024);
    std::printf("fetch memory: %-30s peak %7.1f MiB (%5.1f x peer) in %4.1f s; samples [%s]; %s\n", c.Name,
                static_cast<double>(o.PeakKiB) / 1024, static_cast<double>(o.PeakKiB) / static_cast<double>(peerKiB),
                o.Seconds, samples.c_str(), o.Ending.c_str());
  }
}
