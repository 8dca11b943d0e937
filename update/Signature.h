#pragma once

// Signed executables. A signed file is the program's bytes, optionally a
// sequence record, and one signature block of 116 bytes at its very end
// (integers little-endian):
//
//   sequence record, 20 bytes, right before the block
//   offset  size  field
//        0     8  magic "OstrlSeq"
//        8     4  record version: 1
//       12     8  the build's sequence number, set by the signer
//
//   signature block
//   offset  size  field
//        0     8  magic "OstrlSig"
//        8     4  format version: 1
//       12    32  the signer: an Ed25519 public key
//       44    64  Ed25519ph signature (RFC 8032, SHA-512 prehash) of every
//                 byte before the block, the sequence record included, made
//                 with the signer's secret key
//      108     8  the number of bytes before the block
//
// The block keeps format 1 with a record or without: a program that knows no
// sequence reads it as before and accepts such a build, while the signature
// covers the record, so no one without the key can change the sequence. A
// build without a record counts as sequence 0 (NoSequence).
//
// The prehash lets a file of any size be signed and checked in pieces. The
// system's program loader ignores bytes after the last ELF segment or PE
// section, so a signed program runs unchanged. A PE file that ends in an
// Authenticode certificate table gets the block inside that table (zeros
// before it keep the table's 8-byte alignment, and the table's size in the
// header grows to the end of the file): Authenticode leaves the table out of
// what it signs, so both signatures hold. Authenticode signs first. A file is validly signed when its block is
// well formed, ends the file, and its signature checks with its own key.
// Which signer is acceptable is the caller's choice: an update must carry the
// same key as the running program's own valid block, and a greater sequence.

#include <array>
#include <cstdint>
#include <string>

namespace ostrel {

inline constexpr size_t SignatureBlockSize = 116;
inline constexpr size_t SequenceRecordSize = 20;
// What a build signed without a sequence counts as.
inline constexpr std::uint64_t NoSequence = 0;

using TPublicKey = std::array<unsigned char, 32>;

struct TKeyPair {
  TPublicKey Public{};
  std::array<unsigned char, 64> Secret{}; // libsodium's form: seed, then the public key
};

enum class TSignatureStatus {
  Valid,
  Unreadable,   // the file can't be read
  NoBlock,      // too short, or no magic at the end
  Malformed,    // magic, but an unknown version or a length that isn't the file's, or an unknown record
  BadSignature, // the bytes before the block are not what the key signed
};

struct TSignatureCheck {
  TSignatureStatus Status = TSignatureStatus::NoBlock;
  TPublicKey Signer{}; // the key in the block, when there is a block
  std::uint64_t Sequence = NoSequence; // from the sequence record, when the block is valid
  std::string Reason;  // why not valid, in words; empty when valid

  bool Valid() const { return Status == TSignatureStatus::Valid; }
};

// Reads the file once, in pieces.
TSignatureCheck CheckSignature(const std::string& path);

// Whether the validly signed `download` is a later build than the `running`
// program, so that an older signed build can't be brought back. The signer
// must be the same besides.
inline bool IsLaterBuild(const TSignatureCheck& download, const TSignatureCheck& running) {
  return download.Sequence > running.Sequence;
}

// Why a download is refused as the next version of a program whose own
// check is `own`: not validly signed, signed by another key, or no later
// build. Empty when it is accepted.
std::string UpdateRefusal(const TSignatureCheck& own, const TSignatureCheck& next);

// Appends a block made with `key`, after a sequence record unless `sequence`
// is NoSequence, replacing a block and record the file already ends in.
// Raises EFileError.
void SignFile(const std::string& path, const TKeyPair& key, std::uint64_t sequence = NoSequence);

TKeyPair GenerateKeyPair();

// A key file: three text lines, the secret key in hexadecimal. Written only
// where no file is yet, readable by its owner alone. Both raise EFileError.
void WriteKeyFile(const std::string& path, const TKeyPair& key);
TKeyPair ReadKeyFile(const std::string& path);

std::string KeyHex(const TPublicKey& key);

} // namespace ostrel
