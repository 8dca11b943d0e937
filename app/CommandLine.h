#pragma once

#include <optional>
#include <string>

namespace ostrel {

// The player's answers that need no window: --help and --version, whichever
// comes first; every other argument is ignored. The exit status when the
// command line was answered, nothing when the player is to start.
std::optional<int> AnswerCommandLine(int argc, char** argv, const std::string& contentHost);

// Why no window can open here, for the one log line; nothing when the
// display opened.
std::optional<std::string> DisplayError();

} // namespace ostrel
