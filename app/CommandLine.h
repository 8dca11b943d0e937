#pragma once

#include <optional>
#include <string>

namespace ostrel {

// The player's answers that need no window: --help and --version, whichever
// comes first; every other argument is ignored. The exit status when the
// command line was answered, nothing when the player is to start.
std::optional<int> AnswerCommandLine(int argc, char** argv, const std::string& contentHost);

// Why the toolkit found no display, for the one log line: the display it
// was told to use.
std::string DisplayError();

} // namespace ostrel
