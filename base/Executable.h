#pragma once

#include <string>

namespace ostrel {

// The running program's file, as a full UTF-8 path, links resolved; empty
// when the system can't tell.
std::string RunningExecutable();

} // namespace ostrel
