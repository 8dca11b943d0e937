#pragma once

// What the benchmarks measure of a process: its memory, its run, and
// whether a person watches the output.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

// This process's peak resident size so far, in KiB.
long PeakResidentKiB();

// True when standard output is a terminal.
bool StandardOutputIsTerminal();

struct TMeasuredRun {
  std::string Ending; // "exit N" or "signal N" and the first line of its standard error, or "stopped after N s"
  long PeakKiB = 0;
  std::vector<long> SamplesKiB; // its resident size, sampled as it ran
  double Seconds = 0;
};

// Runs `argv` (the program's path first) with its address space capped at
// `addressSpaceCap` bytes, so a program without limits can't take the
// machine down with it; samples its resident size every `sampleEvery`, and
// stops it after `limit`.
TMeasuredRun RunMeasured(const std::vector<std::string>& argv, std::uint64_t addressSpaceCap,
                         std::chrono::milliseconds sampleEvery, std::chrono::milliseconds limit);

} // namespace ostrel::test
