#pragma once

#include <string>
#include <vector>

namespace ostrel {

// Starts the program at `path` (UTF-8) as a new process: the full path as the
// program to run, no arguments, this process's working directory and
// environment, none of its open files. Whether it started is not reported.
void StartProgram(const std::string& path);

// The program's command line as UTF-8 text, its own name first: on Windows
// from the system's UTF-16 command line, which holds any name that `argv`'s
// code page can't; elsewhere `argv` as it is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard output and error write bytes as given: on Windows no "\r" is
// added before each "\n".
void UseBinaryStandardStreams();

// True when this process's standard error is a terminal a person watches.
bool StandardErrorIsTerminal();

// How many processors this process may run on: those of its affinity, which
// a container, a pinned start or the system's own setting may make fewer than
// the machine has. At least 1.
unsigned UsableProcessors();

} // namespace ostrel
