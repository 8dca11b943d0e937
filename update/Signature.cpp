#include "update/Signature.h"

#include "base/Errors.h"
#include "base/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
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

bool ReadAt(int fd, unsigned char* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO; // the file got shorter while we read it
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Feeds the first `length` bytes of the file to the prehash.
bool HashContent(int fd, std::uint64_t length, crypto_sign_state& state) {
  crypto_sign_init(&state);
  std::vector<unsigned char> buffer(1 << 20);
  for (std::uint64_t done = 0; done < length;) {
    const size_t piece = static_cast<size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
    if (!ReadAt(fd, buffer.data(), piece, static_cast<off_t>(done))) return false;
    crypto_sign_update(&state, buffer.data(), piece);
    done += piece;
  }
  return true;
}

// The block at the end of a file of `size` bytes, when it has one that is well formed.
TSignatureCheck ReadBlock(int fd, std::uint64_t size, unsigned char (&block)[SignatureBlockSize]) {
  TSignatureCheck check;
  if (size < SignatureBlockSize || !ReadAt(fd, block, SignatureBlockSize, static_cast<off_t>(size - SignatureBlockSize)) ||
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
bool ReadRecord(int fd, std::uint64_t content, unsigned char (&record)[SequenceRecordSize]) {
  return content >= SequenceRecordSize &&
         ReadAt(fd, record, SequenceRecordSize, static_cast<off_t>(content - SequenceRecordSize)) &&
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

std::string CannotCreate(const std::string& path, int error) {
  return "Cannot create file \"" + path + "\". " + std::strerror(error);
}

} // namespace

TSignatureCheck CheckSignature(const std::string& path) {
  InitSodium();
  TSignatureCheck check;
  const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    check.Status = TSignatureStatus::Unreadable;
    check.Reason = fd.Get() < 0 ? std::string("the file can't be read: ") + std::strerror(errno) : "not a regular file";
    return check;
  }
  unsigned char block[SignatureBlockSize];
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  check = ReadBlock(fd.Get(), size, block);
  if (!check.Valid()) return check;
  const std::uint64_t content = size - SignatureBlockSize;
  if (unsigned char record[SequenceRecordSize]; ReadRecord(fd.Get(), content, record)) {
    const auto version = ReadLittleEndian(record + 8, 4);
    if (version != SequenceRecordVersion) {
      check.Status = TSignatureStatus::Malformed;
      check.Reason = "the sequence record has an unknown version (" + std::to_string(version) + ")";
      return check;
    }
    check.Sequence = ReadLittleEndian(record + 12, 8);
  }

  crypto_sign_state state;
  if (!HashContent(fd.Get(), content, state)) {
    check.Status = TSignatureStatus::Unreadable;
    check.Reason = std::string("the file can't be read: ") + std::strerror(errno);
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
  TFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  struct stat st;
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0)
    throw EFileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  unsigned char block[SignatureBlockSize];
  // A block the file already ends in, and its record, are replaced, not signed over.
  const TSignatureCheck old = ReadBlock(fd.Get(), size, block);
  std::uint64_t content = old.Valid() ? size - SignatureBlockSize : size;
  unsigned char record[SequenceRecordSize];
  if (old.Valid() && ReadRecord(fd.Get(), content, record)) content -= SequenceRecordSize;

  crypto_sign_state state;
  if (!HashContent(fd.Get(), content, state))
    throw EFileError("Cannot read file \"" + path + "\". " + std::strerror(errno));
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

  const std::string writeError = "Cannot write file \"" + path + "\". ";
  if (::ftruncate(fd.Get(), static_cast<off_t>(content)) != 0) throw EFileError(writeError + std::strerror(errno));
  for (size_t done = 0; done < tail.size();) {
    const ssize_t n = ::pwrite(fd.Get(), tail.data() + done, tail.size() - done, static_cast<off_t>(content + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EFileError(writeError + std::strerror(n < 0 ? errno : EIO));
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd.Get()) != 0 || fd.Close() != 0) throw EFileError(writeError + std::strerror(errno));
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
  TFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.Get() < 0) throw EFileError(CannotCreate(path, errno));
  if (::fchmod(fd.Get(), 0600) != 0) throw EFileError(CannotCreate(path, errno));
  std::string text = std::string(KeyFileHeader) + "\npublic " + KeyHex(key.Public) + "\nsecret " +
                     Hex(key.Secret.data(), key.Secret.size()) + "\n";
  const ssize_t n = ::write(fd.Get(), text.data(), text.size());
  const int error = errno;
  sodium_memzero(text.data(), text.size());
  if (n != static_cast<ssize_t>(text.size())) throw EFileError(CannotCreate(path, n < 0 ? error : ENOSPC));
  if (::fsync(fd.Get()) != 0 || fd.Close() != 0) throw EFileError(CannotCreate(path, errno));
}

TKeyPair ReadKeyFile(const std::string& path) {
  InitSodium();
  const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) throw EFileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  std::string text(1024, '\0');
  const ssize_t n = ::read(fd.Get(), text.data(), text.size());
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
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
