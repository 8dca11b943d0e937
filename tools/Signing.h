#pragma once

#include <string>
#include <vector>

namespace ostrel::tools {

// ostrel keygen KEYFILE: a new key pair, the file readable by its owner only.
int Keygen(const std::vector<std::string>& args);
// ostrel sign KEYFILE EXE: appends the signature block, or replaces it.
int Sign(const std::vector<std::string>& args);
// ostrel verify EXE [--signer OTHER_EXE]: exit status 0 only when valid.
int Verify(const std::vector<std::string>& args);

inline constexpr const char* SigningUsage =
    "       ostrel keygen KEYFILE\n"
    "       ostrel sign KEYFILE EXE\n"
    "       ostrel verify EXE [--signer OTHER_EXE]\n";

} // namespace ostrel::tools
