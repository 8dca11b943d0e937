#pragma once

#include <string>

namespace ostrel {

// Starts the program at `path` (UTF-8) as a new process: the full path as the
// program to run, no arguments, this process's working directory and
// environment, none of its open files. Whether it started is not reported.
void StartProgram(const std::string& path);

// True when this process's standard error is a terminal a person watches.
bool StandardErrorIsTerminal();

} // namespace ostrel
