#pragma once

#include <string>

namespace ostrel::tools {

// An option we don't know is a wrong command line, not an address or a file
// ("-" alone is a name).
inline bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

} // namespace ostrel::tools
