// Key pairs and signatures for publishers of new program versions.
#include "tools/Signing.h"

#include "update/Signature.h"

#include <exception>
#include <iostream>

namespace ostrel::tools {

namespace {

int Usage() {
  std::cerr << "usage:\n" << SigningUsage;
  return 2;
}

} // namespace

int Keygen(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  try {
    const TKeyPair key = GenerateKeyPair();
    WriteKeyFile(args[0], key);
    std::cout << "public key " << KeyHex(key.Public) << "\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

int Sign(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  try {
    const TKeyPair key = ReadKeyFile(args[0]);
    SignFile(args[1], key);
    std::cout << args[1] << ": signed by " << KeyHex(key.Public) << "\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

int Verify(const std::vector<std::string>& args) {
  std::string file, other;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--signer") {
      if (++i == args.size() || !other.empty()) return Usage();
      other = args[i];
    } else if (file.empty()) {
      file = args[i];
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();

  const TSignatureCheck check = CheckSignature(file);
  if (!check.Valid()) {
    std::cout << file << ": not valid: " << check.Reason << "\n";
    return 1;
  }
  if (!other.empty()) {
    const TSignatureCheck reference = CheckSignature(other);
    if (!reference.Valid()) {
      std::cout << file << ": not valid: " << other << " names no signer: " << reference.Reason << "\n";
      return 1;
    }
    if (reference.Signer != check.Signer) {
      std::cout << file << ": not valid: signed by " << KeyHex(check.Signer) << ", but " << other << " by "
                << KeyHex(reference.Signer) << "\n";
      return 1;
    }
  }
  std::cout << file << ": valid, signed by " << KeyHex(check.Signer) << "\n";
  return 0;
}

} // namespace ostrel::tools
