// Peak memory of `ostrel fetch` while a server sends a response that never
// ends, one kind of endless response per line, beside the same tool fetching
// a small file (the peer figure). Each run is stopped after a few seconds if
// it has not ended by itself; the resident size is sampled as it runs, so a
// figure that grows with time shows as a growing row.
// Usage: fetch_memory_bench OSTREL
#include "tests/support/ScriptedServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ostrel::test::TScriptedServer;
using namespace std::chrono_literals;

constexpr auto RunLimit = 4s;
constexpr auto SampleEvery = 500ms;
// Keeps a client without limits from taking the machine down with it.
constexpr rlim_t AddressSpaceCap = rlim_t{3} << 30;

struct TCase {
  const char* Name;
  std::string Reply, Endless;
};

struct TOutcome {
  std::string Ending; // exit status and the tool's message, or "stopped"
  long PeakKiB = 0;
  std::vector<long> SamplesKiB;
  double Seconds = 0;
};

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TOutcome Run(const std::string& ostrel, const std::string& address) {
  char errName[] = "/tmp/fetch_memory_bench.XXXXXX";
  const int err = ::mkstemp(errName);
  ::unlink(errName);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit cap{AddressSpaceCap, AddressSpaceCap};
    ::setrlimit(RLIMIT_AS, &cap);
    ::dup2(err, 2);
    ::execl(ostrel.c_str(), ostrel.c_str(), "fetch", "-o", "/dev/null", address.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  TOutcome outcome;
  int status = 0;
  rusage usage{};
  auto nextSample = start + SampleEvery;
  for (;;) {
    if (::wait4(pid, &status, WNOHANG, &usage) == pid) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextSample) {
      outcome.SamplesKiB.push_back(ResidentKiB(pid));
      nextSample += SampleEvery;
    }
    if (now - start >= RunLimit) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      outcome.Ending = "stopped after " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(RunLimit).count()) + " s";
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.PeakKiB = usage.ru_maxrss;
  if (outcome.Ending.empty()) {
    std::string message(512, '\0');
    message.resize(static_cast<size_t>(std::max<ssize_t>(0, ::pread(err, message.data(), message.size(), 0))));
    if (const size_t nl = message.find('\n'); nl != std::string::npos) message.resize(nl);
    outcome.Ending = (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status))) +
                     (message.empty() ? "" : ": " + message);
  }
  ::close(err);
  return outcome;
}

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
    const TOutcome o = Run(ostrel, server.Address("/x"));
    if (peerKiB == 0) peerKiB = o.PeakKiB;
    std::string samples;
    for (const long s : o.SamplesKiB) samples += (samples.empty() ? "" : " ") + std::to_string(s / 1024);
    std::printf("fetch memory: %-30s peak %7.1f MiB (%5.1f x peer) in %4.1f s; samples [%s]; %s\n", c.Name,
                static_cast<double>(o.PeakKiB) / 1024, static_cast<double>(o.PeakKiB) / static_cast<double>(peerKiB),
                o.Seconds, samples.c_str(), o.Ending.c_str());
  }
}
