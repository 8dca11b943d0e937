#pragma once

#include <string>
#include <vector>

namespace ostrel::tools {

// ostrel check [--signer EXE] [--partner HOST] CONTENT_BASE: a release check
// of a running content server, made as the player makes its requests. One
// line per problem on standard output, then a summary; exit status 0 when
// nothing is wrong, 1 when something is, 2 for a wrong command line.
int Check(const std::vector<std::string>& args, const std::string& partnerHost);

inline constexpr const char* CheckUsage = "       ostrel check [--signer EXE] [--partner HOST] CONTENT_BASE\n";

} // namespace ostrel::tools
