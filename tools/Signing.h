#pragma once

#include <string>
#include <vector>

namespace ostrel::tools {

// ostrel keygen KEYFILE: a new key pair, the file readable by its owner only.
int Keygen(const std::vector<std::string>& args);
// ostrel sign KEYFILE EXE [--sequence N]: appends the signature block, or
// replaces it; N, from 1 on, is the build's sequence number.
int Sign(const std::vector<std::string>& args);
// ostrel verify EXE [--signer OTHER_EXE]: exit status 0 only when valid, and
// with --signer only when OTHER_EXE would install it: the same signer, and a
// greater sequence.
int Verify(const std::vector<std::string>& args);

inline constexpr const char* SigningUsage =
    "       ostrel keygen KEYFILE\n"
    "       ostrel sign KEYFILE EXE [--sequence N]\n"
    "       ostrel verify EXE [--signer OTHER_EXE]\n";

} // namespace ostrel::tools
