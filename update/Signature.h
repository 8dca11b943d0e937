#pragma once

// Signed executables. A signed file is the program's bytes followed by one
// signature block of 116 bytes at its very end (integers little-endian):
//
//   offset  size  field
//        0     8  magic "OstrlSig"
//        8     4  format version: 1
//       12    32  the signer: an Ed25519 public key
//       44    64  Ed25519ph signature (RFC 8032, SHA-512 prehash) of every
//                 byte before the block, made with the signer's secret key
//      108     8  the number of bytes before the block
//
// The prehash lets a file of any size be signed and checked in pieces. The
// system's program loader ignores bytes after the last ELF segment, so a
// signed program runs unchanged. A file is validly signed when its block is
// well formed, ends the file, and its signature checks with its own key.
// Which signer is acceptable is the caller's choice: an update must carry the
// same key as the running program's own valid block.

#include <array>
#include <cstdint>
#include <string>

namespace ostrel {

inline constexpr size_t SignatureBlockSize = 116;

using TPublicKey = std::array<unsigned char, 32>;

struct TKeyPair {
  TPublicKey Public{};
  std::array<unsigned char, 64> Secret{}; // libsodium's form: seed, then the public key
};

enum class TSignatureStatus {
  Valid,
  Unreadable,   // the file can't be read
  NoBlock,      // too short, or no magic at the end
  Malformed,    // magic, but an unknown version or a length that isn't the file's
  BadSignature, // the bytes before the block are not what the key signed
};

struct TSignatureCheck {
  TSignatureStatus Status = TSignatureStatus::NoBlock;
  TPublicKey Signer{}; // the key in the block, when there is a block
  std::string Reason;  // why not valid, in words; empty when valid

  bool Valid() const { return Status == TSignatureStatus::Valid; }
};

// Reads the file once, in pieces.
TSignatureCheck CheckSignature(const std::string& path);

// Why a download is refused as the next version of a program whose own
// check is `own`: not validly signed, or signed by another key. Empty when
// it is accepted.
std::string UpdateRefusal(const TSignatureCheck& own, const TSignatureCheck& next);

// Appends a block made with `key`, replacing a block the file already ends in.
// Raises EFileError.
void SignFile(const std::string& path, const TKeyPair& key);

TKeyPair GenerateKeyPair();

// A key file: three text lines, the secret key in hexadecimal. Written only
// where no file is yet, readable by its owner alone. Both raise EFileError.
void WriteKeyFile(const std::string& path, const TKeyPair& key);
TKeyPair ReadKeyFile(const std::string& path);

std::string KeyHex(const TPublicKey& key);

} // namespace ostrel
