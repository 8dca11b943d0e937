// Catalog reading and name lookup at 1,000 / 10,000 / 100,000 entries. The
// start-up path reads the catalog once and then looks every entry up by name,
// so the figure that matters is read + index + every lookup, and it should
// grow linearly with the catalog.
#include "base/Text.h"
#include "catalog/Catalog.h"
#include "tests/support/Measure.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using ostrel::TCatalog;

constexpr int SmallSize = 1'000, MidSize = 10'000, LargeSize = 100'000;
constexpr double GrowthGoal = 10.5;
constexpr const char* FaultsCounter = "faults_per_1000";

struct TCatalogData {
  std::string Bytes;                // the server's response
  std::vector<std::string> Queries; // every entry's name, letter case flipped
  std::vector<std::string> Values;  // what each query must find
};

// Server-made catalogs mix title case, shouted and lower-case names, and
// sizes and extensions vary; the serial number keeps names unique. Serials
// all have six digits so that lines are as long in every size: the growth
// ratio is to show the cost of more entries, not of longer ones.
TCatalogData MakeCatalog(int entries) {
  static const char* const Words[] = {"Space", "Race", "Puzzle", "Quest", "Tower", "Defense", "Ninja", "Snake",
                                      "Pixel", "Farm", "Bubble", "Shooter", "Dragon", "Kart", "Mini", "Golf",
                                      "Zombie", "Run", "Jewel", "Match", "Sky", "Pilot", "Castle", "Siege"};
  constexpr int WordCount = sizeof Words / sizeof Words[0];
  static const char* const Dimensions[] = {"640 480", "800 600", "550 400", "1024 768"};
  TCatalogData data;
  data.Bytes.reserve(static_cast<size_t>(entries) * 56);
  data.Queries.reserve(static_cast<size_t>(entries));
  data.Values.reserve(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    const std::string serial = std::to_string(100'000 + i);
    std::string name = std::string(Words[i % WordCount]) + " " + Words[(i / WordCount + 7 * i) % WordCount] + " " + serial;
    if (i % 5 == 1)
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else if (i % 5 == 3)
      name = ostrel::Lower(name);
    const std::string file = "games/game" + serial + (i % 7 == 0 ? ".html" : ".swf");
    std::string value = file + " " + Dimensions[i % 4];
    data.Bytes += name + " - " + value + "\r\n";

    std::string query = name;
    for (char& c : query) {
      const auto u = static_cast<unsigned char>(c);
      c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    data.Queries.push_back(std::move(query));
    data.Values.push_back(std::move(value));
  }
  return data;
}

const TCatalogData& Data(int entries) {
  static std::map<int, TCatalogData> cache;
  auto it = cache.find(entries);
  if (it == cache.end()) it = cache.emplace(entries, MakeCatalog(entries)).first;
  return it->second;
}

// Checked once per benchmark, outside the timing: a figure for lookups
// that find nothing would be worthless.
bool LookupsFindEverything(const TCatalogData& data, std::string& why) {
  TCatalog info;
  info.Load(data.Bytes);
  if (info.Count() != static_cast<int>(data.Queries.size())) {
    why = "catalog has " + std::to_string(info.Count()) + " lines, expected " + std::to_string(data.Queries.size());
    return false;
  }
  for (size_t i = 0; i < data.Queries.size(); ++i)
    if (info.Value(data.Queries[i]) != data.Values[i]) {
      why = "lookup of \"" + data.Queries[i] + "\" gave \"" + info.Value(data.Queries[i]) + "\"";
      return false;
    }
  return true;
}

void SetEntryCounters(benchmark::State& state, int entries) {
  state.SetItemsProcessed(state.iterations() * entries);
  state.counters["entries"] = entries;
  state.counters["s_per_entry"] =
      benchmark::Counter(entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

size_t LookUpAll(const TCatalog& info, const std::vector<std::string>& queries) {
  size_t found = 0;
  for (const std::string& query : queries) found += info.Value(query).size();
  return found;
}

// The program keeps its catalog until it quits, so freeing one is not part
// of the start-up cost. It reads its catalog once, into memory new to the
// process, which costs a page fault at each page's first touch: what a round
// freed goes back to the system, so that every round, at every size, pays
// for its memory as a start does. Left to the allocator, a small catalog's
// rounds would reuse the last round's pages for free while a large one's
// get fresh ones, and the growth figure would show that difference.
void DropUntimed(benchmark::State& state, std::unique_ptr<TCatalog>& info) {
  state.PauseTiming();
  info.reset();
  malloc_trim(0);
  state.ResumeTiming();
}

void BM_Read(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const TCatalogData& data = Data(entries);
  for (auto _ : state) {
    auto info = std::make_unique<TCatalog>();
    info->Load(data.Bytes);
    benchmark::DoNotOptimize(info->Count());
    DropUntimed(state, info);
  }
  SetEntryCounters(state, entries);
}

void BM_IndexAndLookup(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const TCatalogData& data = Data(entries);
  if (std::string why; !LookupsFindEverything(data, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto info = std::make_unique<TCatalog>(); // fresh, so the first lookup builds the index
    info->Load(data.Bytes);
    state.ResumeTiming();
    benchmark::DoNotOptimize(LookUpAll(*info, data.Queries));
    DropUntimed(state, info);
  }
  SetEntryCounters(state, entries);
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void BM_ReadIndexLookup(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const TCatalogData& data = Data(entries);
  if (std::string why; !LookupsFindEverything(data, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  // The faults are shown beside the times: a round that touched memory for
  // free would show it here.
  const long faultsBefore = MinorFaults();
  for (auto _ : state) {
    auto info = std::make_unique<TCatalog>();
    info->Load(data.Bytes);
    benchmark::DoNotOptimize(LookUpAll(*info, data.Queries));
    DropUntimed(state, info);
  }
  SetEntryCounters(state, entries);
  state.counters[FaultsCounter] =
      1000.0 * static_cast<double>(MinorFaults() - faultsBefore) / (static_cast<double>(state.iterations()) * entries);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int n : {SmallSize, MidSize, LargeSize}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->MinTime(0.3)->UseRealTime();
}

BENCHMARK(BM_Read)->Apply(Sizes);
BENCHMARK(BM_IndexAndLookup)->Apply(Sizes);
// The growth ratio comes from this one: repeated, so that one disturbed
// repetition does not decide it, and the sizes' repetitions interleaved (see
// main), so that a machine slower for a few seconds slows both sizes alike.
BENCHMARK(BM_ReadIndexLookup)->Apply(Sizes)->Repetitions(11)->DisplayAggregatesOnly(true);

// Console output as usual, plus the real time per iteration of every run,
// for the summary after the run.
class TSummaryReporter : public benchmark::ConsoleReporter {
public:
  // Colours only for a terminal: bench/run output is often kept in a file.
  TSummaryReporter() : ConsoleReporter(ostrel::test::StandardOutputIsTerminal() ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      TTimes& times = FTimes[run.run_name.function_name][std::stoi(run.run_name.args)];
      const auto faults = run.counters.find(FaultsCounter);
      if (run.run_type == Run::RT_Iteration) {
        times.Runs.push_back(seconds);
        if (faults != run.counters.end()) times.Faults.push_back(faults->second.value);
      } else if (run.aggregate_name == "median") {
        times.Median = seconds;
        if (faults != run.counters.end()) times.MedianFaults = faults->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median over repetitions; empty when the run was filtered out or failed.
  std::optional<double> Seconds(const std::string& benchmark, int entries) const {
    const TTimes* times = Find(benchmark, entries);
    return times ? Median(times->Median, times->Runs) : std::nullopt;
  }
  // Page faults per 1,000 entries, the median over repetitions.
  std::optional<double> Faults(const std::string& benchmark, int entries) const {
    const TTimes* times = Find(benchmark, entries);
    return times ? Median(times->MedianFaults, times->Faults) : std::nullopt;
  }

private:
  struct TTimes {
    std::vector<double> Runs, Faults;
    std::optional<double> Median, MedianFaults;
  };
  const TTimes* Find(const std::string& benchmark, int entries) const {
    const auto b = FTimes.find(benchmark);
    if (b == FTimes.end()) return nullptr;
    const auto e = b->second.find(entries);
    return e == b->second.end() ? nullptr : &e->second;
  }
  static std::optional<double> Median(std::optional<double> aggregate, std::vector<double> v) {
    if (aggregate) return aggregate;
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  std::map<std::string, std::map<int, TTimes>> FTimes;
};

void PrintSummary(const TSummaryReporter& reporter) {
  std::printf("\ncatalog summary (median real time per run)\n");
  std::printf("%10s %12s %16s %12s %14s %16s\n", "entries", "read ms", "index+lookup ms", "total ms", "total ns/entry",
              "faults/1000 ent.");
  for (const int n : {SmallSize, MidSize, LargeSize}) {
    const auto cell = [&](const char* benchmark, double scale) {
      const auto s = reporter.Seconds(benchmark, n);
      return s ? *s * scale : -1.0;
    };
    const auto faults = reporter.Faults("BM_ReadIndexLookup", n);
    std::printf("%10d %12.3f %16.3f %12.3f %14.1f %16.1f\n", n, cell("BM_Read", 1e3), cell("BM_IndexAndLookup", 1e3),
                cell("BM_ReadIndexLookup", 1e3), cell("BM_ReadIndexLookup", 1e9) / n, faults ? *faults : -1.0);
  }
  const auto large = reporter.Seconds("BM_ReadIndexLookup", LargeSize);
  const auto mid = reporter.Seconds("BM_ReadIndexLookup", MidSize);
  if (!large || !mid || *mid <= 0) {
    std::printf("catalog growth: not measured (BM_ReadIndexLookup/%d and /%d did not both run)\n", MidSize, LargeSize);
    return;
  }
  const double ratio = *large / *mid;
  std::printf("catalog growth: read+index+lookup time(100,000)/time(10,000) = %.2f  (goal: at most %.1f, linear growth) %s\n",
              ratio, GrowthGoal, ratio <= GrowthGoal ? "OK" : "ABOVE GOAL");
}

} // namespace

int main(int argc, char** argv) {
  // Repetitions in random order unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter);
  return 0;
}
