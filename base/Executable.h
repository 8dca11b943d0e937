#pragma once

#include <string>

namespace ostrel {

// The running program's file, as a full path; empty when the system can't tell.
std::string RunningExecutable();

} // namespace ostrel
