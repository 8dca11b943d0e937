#include "update/Signature.h"

#include "base/Errors.h"
#include "base/File.h"

#include <cstring>
#include <optional>
#include <sodium.h>
#include <sstream>
#include <vector>

namespace ostrel {

namespace {

constexpr char Magic[8] = {'O', 's', 't', 'r', 'l', 'S', 'i', 'g'};
constexpr std::uint32_t FormatVersion = 1;
constexpr char SequenceMagic[8] = {'O', 's', 't', 'r', 'l', 'S', 'e', 'q'};
constexpr std::uint32_t SequenceRecordVersion = 1;
constexpr const char* KeyFileHeader = "ostrel signing key 1";

void InitSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw EOstrelError("The cryptography library can't be initialised");
}

std::uint64_t ReadLittleEndian(const unsigned char* p, size_t n) {
  std::uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

void WriteLittleEndian(unsigned char* p, std::uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xFF);
}

// Feeds the first `length` bytes of the file to the prehash.
std::error_code HashContent(TFile& file, std::uint64_t length, crypto_sign_state& state) {
  crypto_sign_init(&state);
  std::vector<unsigned char> buffer(1 << 20);
  for (std::uint64_t done = 0; done < length;) {
    const size_t piece = static_cast<size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
    if (const std::error_code error = file.ReadAt(buffer.data(), piece, done)) return error;
    crypto_sign_update(&state, buffer.data(), piece);
    done += piece;
  }
  return {};
}

// The block at the end of a file of `size` bytes, when it has one that is well formed.
TSignatureCheck ReadBlock(TFile& file, std::uint64_t size, unsigned char (&block)[SignatureBlockSize]) {
  TSignatureCheck check;
  if (size < SignatureBlockSize || file.ReadAt(block, SignatureBlockSize, size - SignatureBlockSize) ||
      std::memcmp(block, Magic, sizeof Magic) != 0) {
    check.Status = TSignatureStatus::NoBlock;
    check.Reason = "the file carries no signature block";
    return check;
  }
  std::memcpy(check.Signer.data(), block + 12, check.Signer.size());
  const auto version = ReadLittleEndian(block + 8, 4);
  if (version != FormatVersion) {
    check.Status = TSignatureStatus::Malformed;
    check.Reason = "the signature block has an unknown format version (" + std::to_string(version) + ")";
  } else if (ReadLittleEndian(block + 108, 8) != size - SignatureBlockSize) {
    check.Status = TSignatureStatus::Malformed;
    check.Reason = "the signature block's length does not match the file";
  } else {
    check.Status = TSignatureStatus::Valid;
  }
  return check;
}

// Whether the `content` bytes before a block end in a sequence record; it is
// read into `record` when they do.
bool ReadRecord(TFile& file, std::uint64_t content, unsigned char (&record)[SequenceRecordSize]) {
  return content >= SequenceRecordSize && !file.ReadAt(record, SequenceRecordSize, content - SequenceRecordSize) &&
         std::memcmp(record, SequenceMagic, sizeof SequenceMagic) == 0;
}

std::string Hex(const unsigned char* data, size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), data, size);
  hex.pop_back();
  return hex;
}

bool FromHex(const std::string& hex, unsigned char* out, size_t size) {
  size_t written = 0;
  return hex.size() == size * 2 &&
         sodium_hex2bin(out, size, hex.data(), hex.size(), nullptr, &written, nullptr) == 0 && written == size;
}

// Where a PE file's Authenticode certificate table lies, when it ends at
// `end`: the offset of the table's size in the header, and the table's
// offset. Authenticode wants the table last in the file and leaves it (and
// its size in the header) out of what it signs, so that our block, appended
// inside the table, keeps both signatures valid.
struct TCertificateTable {
  std::uint64_t SizeField = 0;
  std::uint64_t Offset = 0;
};

std::optional<TCertificateTable> CertificateTableEndingAt(TFile& file, std::uint64_t fileSize, std::uint64_t end) {
  unsigned char dos[64];
  if (fileSize < sizeof dos || file.ReadAt(dos, sizeof dos, 0) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  const std::uint64_t pe = ReadLittleEndian(dos + 0x3C, 4);
  unsigned char header[24 + 2];
  if (pe + sizeof header > fileSize || file.ReadAt(header, sizeof header, pe) || std::memcmp(header, "PE\0\0", 4) != 0)
    return std::nullopt;
  const std::uint64_t optional = pe + 24;
  const std::uint64_t magic = ReadLittleEndian(header + 24, 2);
  // The data directories follow the optional header's fixed part; the
  // security directory is the fifth.
  const std::uint64_t directories = optional + (magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0);
  if (directories == optional) return std::nullopt;
  unsigned char security[8];
  const std::uint64_t entry = directories + 4 * 8;
  if (entry + sizeof security > fileSize || file.ReadAt(security, sizeof security, entry)) return std::nullopt;
  const std::uint64_t offset = ReadLittleEndian(security, 4), size = ReadLittleEndian(security + 4, 4);
  if (offset == 0 || size == 0 || offset + size != end) return std::nullopt;
  // One entry that fills the table (a second signature nests inside it).
  unsigned char length[4];
  if (file.ReadAt(length, sizeof length, offset) || ReadLittleEndian(length, 4) != size) return std::nullopt;
  return TCertificateTable{entry + 4, offset};
}

} // namespace

TSignatureCheck CheckSignature(const std::string& path) {
  InitSodium();
  TSignatureCheck check;
  std::error_code error;
  TFile file = TFile::OpenRead(path, error);
  TFileStatus st;
  if (!error) error = file.Status(st);
  if (error || !st.Regular) {
    check.Status = TSignatureStatus::Unreadable;
    check.Reason = error ? "the file can't be read: " + error.message() : "not a regular file";
    return check;
  }
  unsigned char block[SignatureBlockSize];
  const std::uint64_t size = static_cast<std::uint64_t>(st.Size);
  check = ReadBlock(file, size, block);
  if (!check.Valid()) return check;
  const std::uint64_t content = size - SignatureBlockSize;
  if (unsigned char record[SequenceRecordSize]; ReadRecord(file, content, record)) {
    const auto version = ReadLittleEndian(record + 8, 4);
    if (version != SequenceRecordVersion) {
      check.Status = TSignatureStatus::Malformed;
      check.Reason = "the sequence record has an unknown version (" + std::to_string(version) + ")";
      return check;
    }
    check.Sequence = ReadLittleEndian(record + 12, 8);
  }

  crypto_sign_state state;
  if ((error = HashContent(file, content, state))) {
    check.Status = TSignatureStatus::Unreadable;
    check.Reason = "the file can't be read: " + error.message();
    return check;
  }
  if (crypto_sign_final_verify(&state, block + 44, check.Signer.data()) != 0) {
    check.Status = TSignatureStatus::BadSignature;
    check.Reason = "the signature does not match the file's content";
  }
  return check;
}

void SignFile(const std::string& path, const TKeyPair& key, std::uint64_t sequence) {
  InitSodium();
  std::error_code error;
  TFile file = TFile::OpenReadWrite(path, error);
  TFileStatus st;
  if (error || (error = file.Status(st))) throw EFileError(TFileAction::Open, path, error);
  const auto size = static_cast<std::uint64_t>(st.Size);
  unsigned char block[SignatureBlockSize];
  // A block the file already ends in, and its record, are replaced, not signed over.
  const TSignatureCheck old = ReadBlock(file, size, block);
  std::uint64_t content = old.Valid() ? size - SignatureBlockSize : size;
  unsigned char record[SequenceRecordSize];
  if (old.Valid() && ReadRecord(file, content, record)) content -= SequenceRecordSize;
  const std::uint64_t tailSize = (sequence != NoSequence ? SequenceRecordSize : 0) + SignatureBlockSize;

  // An Authenticode-signed program: the certificate table grows over the
  // block (zeros first, for its 8-byte alignment), so that it still ends the
  // file; its size in the header is written before the bytes are signed.
  auto table = CertificateTableEndingAt(file, size, content);
  if (!table && old.Valid()) table = CertificateTableEndingAt(file, size, size);
  if (table) {
    const std::uint64_t padding = (8 - (content + tailSize - table->Offset) % 8) % 8;
    const std::string zeros(padding, '\0');
    // The table's size in the header and that of its one entry, whose
    // signature data ends where its DER encoding says.
    unsigned char field[4];
    WriteLittleEndian(field, content + padding + tailSize - table->Offset, 4);
    if ((error = file.Truncate(content)) || (error = file.WriteAt(zeros.data(), zeros.size(), content)) ||
        (error = file.WriteAt(field, sizeof field, table->SizeField)) ||
        (error = file.WriteAt(field, sizeof field, table->Offset)))
      throw EFileError(TFileAction::Write, path, error);
    content += padding;
  }

  crypto_sign_state state;
  if ((error = HashContent(file, content, state))) throw EFileError(TFileAction::Read, path, error);
  std::string tail;
  if (sequence != NoSequence) {
    std::memcpy(record, SequenceMagic, sizeof SequenceMagic);
    WriteLittleEndian(record + 8, SequenceRecordVersion, 4);
    WriteLittleEndian(record + 12, sequence, 8);
    crypto_sign_update(&state, record, sizeof record);
    tail.assign(reinterpret_cast<const char*>(record), sizeof record);
  }
  std::memcpy(block, Magic, sizeof Magic);
  WriteLittleEndian(block + 8, FormatVersion, 4);
  std::memcpy(block + 12, key.Public.data(), key.Public.size());
  crypto_sign_final_create(&state, block + 44, nullptr, key.Secret.data());
  WriteLittleEndian(block + 108, content + tail.size(), 8);
  tail.append(reinterpret_cast<const char*>(block), sizeof block);

  if ((error = file.Truncate(content)) || (error = file.WriteAt(tail.data(), tail.size(), content)) ||
      (error = file.Sync()) || (error = file.Close()))
    throw EFileError(TFileAction::Write, path, error);
}

TKeyPair GenerateKeyPair() {
  InitSodium();
  TKeyPair key;
  crypto_sign_keypair(key.Public.data(), key.Secret.data());
  return key;
}

void WriteKeyFile(const std::string& path, const TKeyPair& key) {
  InitSodium();
  // Never over an existing key: losing it would leave every installed copy
  // without a way to accept the next version.
  std::error_code error;
  TFile file = TFile::CreateNew(path, TFileAccess::Private, error);
  if (error) throw EFileError(TFileAction::Create, path, error);
  std::string text = std::string(KeyFileHeader) + "\npublic " + KeyHex(key.Public) + "\nsecret " +
                     Hex(key.Secret.data(), key.Secret.size()) + "\n";
  error = file.Write(text.data(), text.size());
  sodium_memzero(text.data(), text.size());
  if (error || (error = file.Sync()) || (error = file.Close())) throw EFileError(TFileAction::Create, path, error);
}

TKeyPair ReadKeyFile(const std::string& path) {
  InitSodium();
  std::error_code error;
  TFile file = TFile::OpenRead(path, error);
  if (error) throw EFileError(TFileAction::Open, path, error);
  std::string text(1024, '\0');
  text.resize(file.Read(text.data(), text.size(), error)); // a failed read leaves no key
  std::istringstream in(text);
  sodium_memzero(text.data(), text.size());
  std::string header, publicLabel, publicHex, secretLabel, secretHex;
  std::getline(in, header);
  in >> publicLabel >> publicHex >> secretLabel >> secretHex;
  TKeyPair key;
  TPublicKey derived{};
  const bool ok = header == KeyFileHeader && publicLabel == "public" && secretLabel == "secret" &&
                  FromHex(publicHex, key.Public.data(), key.Public.size()) &&
                  FromHex(secretHex, key.Secret.data(), key.Secret.size()) &&
                  crypto_sign_ed25519_sk_to_pk(derived.data(), key.Secret.data()) == 0 && derived == key.Public;
  sodium_memzero(secretHex.data(), secretHex.size());
  if (!ok) throw EFileError("\"" + path + "\" is not an ostrel signing key file");
  return key;
}

std::string KeyHex(const TPublicKey& key) {
  InitSodium();
  return Hex(key.data(), key.size());
}

std::string UpdateRefusal(const TSignatureCheck& own, const TSignatureCheck& next) {
  if (!next.Valid()) return "the download is not validly signed: " + next.Reason;
  if (!own.Valid() || next.Signer != own.Signer) return "the download is signed by another key";
  if (!IsLaterBuild(next, own))
    return "the download is no later build than the running program (sequence " + std::to_string(next.Sequence) +
           ", the running program's " + std::to_string(own.Sequence) + ")";
  return {};
}

} // namespace ostrel
