/*
 * Signs small files with fresh keys, then damages, re-signs or inspects the bytes to pin down the
 * format and what a check reports. A signed file is the program, an optional sequence record, and
 * a signature block at the very end that covers everything before it. Most tests go through one
 * file in the fixture, which each helper overwrites, so the order of calls decides what a later
 * CheckSignature sees. The last tests run outside programs: an Authenticode signing tool, to show
 * that both signatures can hold together, and the ostrel tool itself with its exit codes and
 * messages.
 */
#include "update/Signature.h"

#include "base/Errors.h"
#include "base/Files.h"
#include "tests/support/Command.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sodium.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// The test framework builds a new fixture for each test, so no test sees another's file or key.
class SignatureTest : public testing::Test {
protected:
  // Writes the content anew before signing, so nothing of an earlier block is left. The signed
  // file stays in place, and a test can call CheckSignature(FFile) right after. Without a sequence
  // no record is added.
  std::string Signed(const std::string& content, const TKeyPair& key, std::uint64_t sequence = NoSequence) {
    test::WriteTextFile(FFile, content);
    SignFile(FFile, key, sequence);
    return ReadFile(FFile);
  }
  // Replaces the fixture's file with the given bytes, so a test that still needs the signed ones
  // must keep its own copy.
  TSignatureCheck Check(const std::string& bytes) {
    test::WriteTextFile(FFile, bytes);
    return CheckSignature(FFile);
  }

  test::TTempDir FDir;
  // Members are initialized in the order they are declared, so FDir has to stand before this path
  // that is built from it.
  const std::string FFile = FDir / "program";
  const TKeyPair FKey = GenerateKeyPair();
};

TEST_F(SignatureTest, ABlockIsAppendedAndReplacedNotStacked) {
  // The literal is split because a hex escape takes every hex digit that follows: "\x7FELF" would
  // read the E as part of the number.
  const std::string content = "\x7F" "ELF program bytes";
  const std::string once = Signed(content, FKey);
  ASSERT_EQ(once.size(), content.size() + SignatureBlockSize);
  EXPECT_EQ(once.substr(0, content.size()), content);
  const TSignatureCheck check = CheckSignature(FFile);
  EXPECT_TRUE(check.Valid()) << check.Reason;
  EXPECT_EQ(check.Signer, FKey.Public);

  // A second signer takes the place of the first. If the block were stacked, the file would grow
  // by SignatureBlockSize again and the old block would count as program bytes.
  const TKeyPair other = GenerateKeyPair();
  SignFile(FFile, other);
  const std::string twice = ReadFile(FFile);
  ASSERT_EQ(twice.size(), once.size()) << "signing again replaces the block";
  EXPECT_EQ(twice.substr(0, content.size()), content);
  EXPECT_EQ(CheckSignature(FFile).Signer, other.Public);
  EXPECT_TRUE(CheckSignature(FFile).Valid());

  EXPECT_TRUE(Check(Signed("", FKey)).Valid()) << "an empty program can be signed too";
}

TEST_F(SignatureTest, EveryDamageIsFound) {
  const std::string good = Signed(std::string(3 << 20, 'p') + "tail", FKey); // more than one read piece
  struct TCase {
    std::string Name;
    std::string Bytes;
    TSignatureStatus Status;
  };
  // Copies the good bytes and changes one bit of one byte, so each case has a single damage and
  // the cases don't add up.
  auto flipped = [&](size_t at) {
    std::string b = good;
    b[at] ^= 0x20;
    return b;
  };
  // The block starts after 3145728 + 4 = 3145732 bytes of program. Within it the magic is at 0,
  // the version at 8, the key at 12, the signature at 44 and the length at 108.
  const size_t block = good.size() - SignatureBlockSize;
  // The status tells how far the check got. Without the magic in its place there is no block,
  // which is also what an appended byte does by shifting the end of the file. A wrong version or
  // length is malformed: with one byte cut, 3145731 bytes stand before a block that says 3145732.
  // Whatever still has the right form fails at the signature.
  const TCase cases[] = {
      {"unsigned", std::string(3 << 20, 'p'), TSignatureStatus::NoBlock},
      {"too short", "abc", TSignatureStatus::NoBlock},
      {"empty", "", TSignatureStatus::NoBlock},
      {"a byte of the program", flipped(1000), TSignatureStatus::BadSignature},
      {"the last byte of the program", flipped(block - 1), TSignatureStatus::BadSignature},
      {"the magic", flipped(block), TSignatureStatus::NoBlock},
      {"the version", flipped(block + 8), TSignatureStatus::Malformed},
      {"the key", flipped(block + 12), TSignatureStatus::BadSignature},
      {"the signature", flipped(block + 44), TSignatureStatus::BadSignature},
      {"the length", flipped(block + 108), TSignatureStatus::Malformed},
      {"a byte appended", good + "x", TSignatureStatus::NoBlock},
      {"a byte cut from the program", good.substr(0, 10) + good.substr(11), TSignatureStatus::Malformed},
  };
  for (const TCase& c : cases) {
    const TSignatureCheck check = Check(c.Bytes);
    EXPECT_EQ(check.Status, c.Status) << c.Name << ": " << check.Reason;
    EXPECT_FALSE(check.Reason.empty()) << c.Name;
  }
  // The file has to go before a folder can take its name. A missing file and a folder are both
  // reported as a status, not thrown.
  fs::remove(FFile);
  EXPECT_EQ(CheckSignature(FFile).Status, TSignatureStatus::Unreadable);
  fs::create_directory(FFile);
  EXPECT_EQ(CheckSignature(FFile).Status, TSignatureStatus::Unreadable);
}

TEST_F(SignatureTest, TheSequenceIsSignedAndReplacedWithTheBlock) {
  const std::string content = "\x7F" "ELF program bytes";
  const std::string sequenced = Signed(content, FKey, 7);
  // The record stands between the program and the block, so here it starts at byte 18, right after
  // the content.
  ASSERT_EQ(sequenced.size(), content.size() + SequenceRecordSize + SignatureBlockSize);
  TSignatureCheck check = CheckSignature(FFile);
  EXPECT_TRUE(check.Valid()) << check.Reason;
  EXPECT_EQ(check.Sequence, 7u);

  // Signed again: the record and the block are replaced, not signed over.
  SignFile(FFile, FKey, 20261225);
  // The number has a fixed width in the record, so a larger sequence doesn't change the size of
  // the file.
  EXPECT_EQ(ReadFile(FFile).size(), sequenced.size());
  EXPECT_EQ(CheckSignature(FFile).Sequence, 20261225u);
  SignFile(FFile, FKey);
  EXPECT_EQ(ReadFile(FFile), Signed(content, FKey)) << "without a sequence, the block of before";
  // With the record gone the check gives NoSequence, not the number signed before.
  EXPECT_EQ(CheckSignature(FFile).Sequence, NoSequence);

  // No one without the key can change the number or the record.
  const size_t record = sequenced.size() - SignatureBlockSize - SequenceRecordSize;
  // The number takes the bytes from 12 to 19 of the record, and both ends are tried. Damage to the
  // record's magic is a bad signature and not a missing record, because the block still covers
  // those bytes.
  const std::pair<std::string, size_t> damages[] = {
      {"the sequence", record + 12}, {"the sequence's last byte", record + 19}, {"the record's magic", record}};
  for (const auto& [name, at] : damages) {
    std::string bytes = sequenced;
    bytes[at] ^= 0x01;
    check = Check(bytes);
    EXPECT_EQ(check.Status, TSignatureStatus::BadSignature) << name;
  }
  std::string bytes = sequenced;
  // This change breaks the signature as well, yet the expected status is Malformed: the record's
  // version is judged ahead of the signature.
  bytes[record + 8] = 2;
  EXPECT_EQ(Check(bytes).Status, TSignatureStatus::Malformed) << "a record version this program doesn't know";
}

// A program signed before sequences checks the last 116 bytes alone: format
// 1, the length, and the signature over everything before them. A build
// with a sequence must pass that check, or no installed copy could update.
TEST_F(SignatureTest, ASequencedBuildPassesTheCheckOfProgramsWithoutSequences) {
  // libsodium must be initialized before its other calls. It returns 1 if that was already done,
  // so anything from 0 up is success.
  ASSERT_GE(sodium_init(), 0);
  const std::string bytes = Signed(std::string(3 << 20, 'p'), FKey, 3);
  // Points into bytes, which must stay alive and unchanged while block is used.
  const auto* block = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - SignatureBlockSize);
  const std::uint64_t before = bytes.size() - SignatureBlockSize;
  // Reads the number from its last byte to its first, whatever the byte order of the machine: the
  // bytes 02 01 give 1, then 1 * 256 + 2 = 258.
  auto little = [](const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
  };
  EXPECT_EQ(std::memcmp(block, "OstrlSig", 8), 0);
  EXPECT_EQ(little(block + 8, 4), 1u);
  // The length counts the sequence record too. To a program that knows no records, the record is
  // simply the end of the signed bytes.
  EXPECT_EQ(little(block + 108, 8), before);
  EXPECT_EQ(std::memcmp(block + 12, FKey.Public.data(), 32), 0);
  // The multi-part calls of libsodium sign a hash of the message, so their signature doesn't match
  // that of the one-shot calls. The check has to use the same family as the signing, and 0 means
  // valid.
  crypto_sign_state state;
  crypto_sign_init(&state);
  crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), before);
  EXPECT_EQ(crypto_sign_final_verify(&state, block + 44, block + 12), 0);
}

TEST_F(SignatureTest, KeyFileIsPrivateAndNeverOverwritten) {
  const std::string path = FDir / "key";
  {
    // With nothing masked away at creation, the 0600 checked below must come from WriteKeyFile
    // itself and not from the user's settings.
    const test::TCreationMask none(0);
    WriteKeyFile(path, FKey);
  }
  if (test::SystemKeepsAccessLists()) EXPECT_TRUE(test::IsPrivate(path, 0600));
  const TKeyPair read = ReadKeyFile(path);
  EXPECT_EQ(read.Public, FKey.Public);
  EXPECT_EQ(read.Secret, FKey.Secret);
  // Writing over a key would lose its secret for good, so the second write throws and the first
  // key must still read back.
  EXPECT_THROW(WriteKeyFile(path, GenerateKeyPair()), EFileError);
  EXPECT_EQ(ReadKeyFile(path).Public, FKey.Public);

  // A key file whose public half does not belong to its secret is no key.
  std::string text = ReadFile(path);
  // The 7 is the length of "public ", so at is the first digit of the public key.
  const size_t at = text.find("public ") + 7;
  // The digit becomes another valid one, 0 to 1 and anything else to 0. The file keeps its form,
  // and only the mismatch of the two halves can make it fail.
  text[at] = text[at] == '0' ? '1' : '0';
  test::WriteTextFile(FDir / "bad", text);
  EXPECT_THROW(ReadKeyFile(FDir / "bad"), EFileError);
  test::WriteTextFile(FDir / "empty", "");
  EXPECT_THROW(ReadKeyFile(FDir / "empty"), EFileError);
}

// The command line a publisher uses.
// The smallest PE file a signing tool takes: headers and one section of code
// (a "ret"), x64, with its checksum left 0.
std::string MinimalProgram() {
  // Half of the 0x400 bytes are headers, half the section. All starts as zero, so only fields with
  // another value are set below.
  std::string pe(0x400, '\0');
  // Stores a number with its lowest byte first, as PE wants it: 0x8664 in 2 bytes becomes 64 86. A
  // size above 8 would shift past the 64 bits of the value.
  const auto put = [&](size_t at, std::uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) pe[at + i] = static_cast<char>(value >> (8 * i));
  };
  pe[0] = 'M', pe[1] = 'Z';
  // The field at 0x3C of the DOS header says where the PE header starts.
  put(0x3C, 0x40, 4);
  // The length is given because a plain literal would end at its first zero byte.
  pe.replace(0x40, 4, std::string("PE\0\0", 4));
  put(0x44, 0x8664, 2);       // x64
  put(0x46, 1, 2);            // one section
  put(0x54, 240, 2);          // optional header size
  put(0x56, 0x22, 2);         // executable, large addresses
  // 0x40 plus 4 bytes of "PE" mark and 20 of file header.
  const size_t o = 0x58;      // optional header, PE32+
  put(o, 0x20B, 2);
  put(o + 4, 0x200, 4);       // code size
  put(o + 16, 0x1000, 4);     // entry point
  put(o + 20, 0x1000, 4);     // code base
  put(o + 24, 0x140000000, 8);
  put(o + 32, 0x1000, 4);     // section alignment
  put(o + 36, 0x200, 4);      // file alignment
  put(o + 40, 6, 2);          // system version
  put(o + 48, 6, 2);          // subsystem version
  // In memory the headers and the section take one page of 0x1000 each.
  put(o + 56, 0x2000, 4);     // image size
  put(o + 60, 0x200, 4);      // header size
  put(o + 68, 3, 2);          // console
  put(o + 72, 0x100000, 8), put(o + 80, 0x1000, 8), put(o + 88, 0x100000, 8), put(o + 96, 0x1000, 8);
  // 16 entries of 8 bytes after the first 112 bytes make the 240 given as the header's size. The
  // entry for the certificate table stays zero until a signing tool fills it.
  put(o + 108, 16, 4);        // data directories
  const size_t section = o + 240;
  pe.replace(section, 5, ".text");
  // Size and address in memory, then size and offset in the file: the section is loaded at 0x1000
  // from offset 0x200.
  put(section + 8, 0x200, 4), put(section + 12, 0x1000, 4), put(section + 16, 0x200, 4), put(section + 20, 0x200, 4);
  put(section + 36, 0x60000020, 4);
  // Offset 0x200 is loaded at the entry point, so the program returns at once.
  pe[0x200] = static_cast<char>(0xC3);
  return pe;
}

// A publisher with an Authenticode certificate signs with it first, then
// with our key: Authenticode wants its table last and leaves it out of its
// hash, and our block, appended inside that table, covers every byte before
// it. The other order leaves our block inside the file, no longer valid.
TEST_F(SignatureTest, AnAuthenticodeSignatureAndOursHoldOnTheSameProgram) {
#ifdef _WIN32
  GTEST_SKIP() << "osslsigncode and openssl are the build machine's (Linux)";
#else
  // The && makes the status nonzero if either tool is absent, and the test is then skipped, not
  // failed.
  const test::TCommandRun found = test::RunCommand("command -v osslsigncode && command -v openssl", FDir);
  if (found.Status != 0) GTEST_SKIP() << "needs osslsigncode and openssl (Debian's packages of these names)";
  const std::string cert = FDir / "cert.pem", key = FDir / "key.pem", plain = FDir / "plain.exe";
  // -nodes leaves the key without a passphrase, so nothing waits for input. The certificate is
  // self-signed, which lets the verify command below take the same file as its authority.
  ASSERT_EQ(test::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -out '" + cert +
                                 "' -days 2 -subj '/CN=Ostrel Test Publisher'",
                             FDir)
                .Status,
            0);
  test::WriteTextFile(plain, MinimalProgram());
  const auto authenticode = [&](const std::string& in, const std::string& out) {
    return test::RunCommand("osslsigncode sign -certs '" + cert + "' -key '" + key + "' -in '" + in + "' -out '" + out + "'",
                            FDir);
  };
  const auto authenticodeValid = [&](const std::string& file) {
    return test::RunCommand("osslsigncode verify -CAfile '" + cert + "' -in '" + file + "'", FDir);
  };

  const std::string both = FDir / "both.exe";
  ASSERT_EQ(authenticode(plain, both).Status, 0);
  const std::string authenticodeOnly = test::ReadTextFile(both);
  SignFile(both, FKey, 7);
  const test::TCommandRun verified = authenticodeValid(both);
  EXPECT_EQ(verified.Status, 0) << verified.Out << verified.Err;
  const TSignatureCheck ours = CheckSignature(both);
  EXPECT_TRUE(ours.Valid()) << ours.Reason;
  EXPECT_EQ(ours.Sequence, 7u);
  // Entries of a PE certificate table are aligned to 8 bytes, so what is appended inside the table
  // must leave the size a multiple of 8.
  EXPECT_EQ(test::ReadTextFile(both).size() % 8, 0u) << "the table keeps its alignment";
  // Signed again with a later sequence: the block is replaced, both still hold.
  SignFile(both, FKey, 8);
  EXPECT_EQ(authenticodeValid(both).Status, 0);
  EXPECT_EQ(CheckSignature(both).Sequence, 8u);
  EXPECT_EQ(test::ReadTextFile(both).size(), test::ReadTextFile(FDir / "both.exe").size());
  EXPECT_GT(test::ReadTextFile(both).size(), authenticodeOnly.size());

  // Ours first: Authenticode then puts its table after our block.
  const std::string reversed = FDir / "reversed.exe", oursFirst = FDir / "ours-first.exe";
  test::WriteTextFile(oursFirst, MinimalProgram());
  SignFile(oursFirst, FKey, 7);
  ASSERT_EQ(authenticode(oursFirst, reversed).Status, 0);
  // Authenticode hashes our block as ordinary program bytes, so its own signature holds. Ours
  // fails because the file no longer ends with our block.
  EXPECT_EQ(authenticodeValid(reversed).Status, 0);
  EXPECT_FALSE(CheckSignature(reversed).Valid());
#endif
}

struct TToolRun {
  int Status;
  std::string Output;
};

TToolRun Tool(const std::string& arguments) {
  const test::TTempDir dir;
  // Both outputs in the order written.
#ifdef _WIN32
  const test::TCommandRun run =
      test::RunCommand("cmd /c \"" + std::string(OSTREL_TOOL) + " " + arguments + " 2>&1\"", dir);
#else
  // The redirection sends the error output into standard output, so Out alone holds all the text.
  const test::TCommandRun run = test::RunCommand("{ " + std::string(OSTREL_TOOL) + " " + arguments + " 2>&1; }", dir);
#endif
  return {run.Status, run.Out};
}

TEST_F(SignatureTest, KeygenSignVerifyOnTheCommandLine) {
  const std::string key = FDir / "key", key2 = FDir / "key2", a = FDir / "a", b = FDir / "b";
  TToolRun run = Tool("keygen " + key);
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_TRUE(run.Output.starts_with("public key ")) << run.Output;
  if (test::SystemKeepsAccessLists()) EXPECT_TRUE(test::IsPrivate(key, 0600));
  ASSERT_EQ(Tool("keygen " + key2).Status, 0);

  test::WriteTextFile(a, "program a");
  test::WriteTextFile(b, "program b");
  run = Tool("verify " + a);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Output, a + ": not valid: the file carries no signature block\n");
  const std::string keyHex = KeyHex(ReadKeyFile(key).Public);
  // The option may stand after the two files, and the sequence is repeated in the output.
  run = Tool("sign " + key + " " + a + " --sequence 3");
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(run.Output, a + ": signed by " + keyHex + ", sequence 3\n");
  // b gets the second key, so it is valid by itself but not signed by the signer of a.
  ASSERT_EQ(Tool("sign " + key2 + " " + b).Status, 0);
  run = Tool("verify " + a);
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(run.Output, a + ": valid, signed by " + keyHex + ", sequence 3\n");

  // --signer: would the program OTHER_EXE install this one?
  run = Tool("verify " + b + " --signer " + a);
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Output.find("not valid: signed by " + KeyHex(ReadKeyFile(key2).Public)), std::string::npos) << run.Output;
  // The program in a has sequence 3, and only a later one passes: none and 3 are refused, 4 is
  // accepted.
  const std::pair<std::string, std::string> sequences[] = {
      {"", b + ": not valid: no sequence is not later than " + a + "'s sequence 3\n"},
      {" --sequence 3", b + ": not valid: sequence 3 is not later than " + a + "'s sequence 3\n"},
      {" --sequence 4", b + ": valid, signed by " + keyHex + ", sequence 4\n"},
  };
  for (const auto& [option, output] : sequences) {
    // Signing with the first key replaces the block of the second, so from here on only the
    // sequence decides.
    ASSERT_EQ(Tool("sign " + key + " " + b + option).Status, 0);
    run = Tool("verify " + b + " --signer " + a);
    EXPECT_EQ(run.Status, output.find("not valid") == std::string::npos ? 0 : 1) << option;
    EXPECT_EQ(run.Output, output) << option;
  }

  // Writing the plain text again removes the signature of a. b is still valid with sequence 4, but
  // there is no signer to compare it with.
  test::WriteTextFile(a, "program a");
  run = Tool("verify " + b + " --signer " + a);
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Output.find("names no signer"), std::string::npos) << run.Output;

  // Wrong command lines give the command's usage and 2; failures name their file and give 1.
  const struct {
    std::string Arguments;
    int Status;
    std::string Output;
  } cases[] = {
      {"keygen", 2, "usage: ostrel keygen KEYFILE\n"},
      {"keygen -f " + key2, 2, "usage: ostrel keygen KEYFILE\n"},
      {"sign " + key, 2, "usage: ostrel sign KEYFILE EXE [--sequence N]\n"},
      {"sign " + key + " " + a + " " + b, 2, "usage: ostrel sign KEYFILE EXE [--sequence N]\n"},
      {"sign " + key + " " + a + " --sequence", 2, "usage: ostrel sign KEYFILE EXE [--sequence N]\n"},
      {"sign " + key + " " + a + " --sequence 0", 2, "usage: ostrel sign KEYFILE EXE [--sequence N]\n"},
      {"sign " + key + " " + a + " --sequence -1", 2, "usage: ostrel sign KEYFILE EXE [--sequence N]\n"},
      {"sign " + key + " " + a + " --sequence 2x", 2, "usage: ostrel sign KEYFILE EXE [--sequence N]\n"},
      {"sign " + key + " " + a + " --sequence 18446744073709551616", 2, "usage: ostrel sign KEYFILE EXE [--sequence N]\n"},
      {"sign " + key + " " + a + " --sequence 1 --sequence 2", 2, "usage: ostrel sign KEYFILE EXE [--sequence N]\n"},
      {"verify", 2, "usage: ostrel verify EXE [--signer OTHER_EXE]\n"},
      {"verify " + a + " --signer", 2, "usage: ostrel verify EXE [--signer OTHER_EXE]\n"},
      {"verify " + a + " --signr " + b, 2, "usage: ostrel verify EXE [--signer OTHER_EXE]\n"},
      {"keygen " + key, 1, "ostrel: Cannot create file \"" + key + "\". File exists\n"},
      {"sign " + FDir / "nokey " + a, 1, "ostrel: Cannot open file \"" + FDir / "nokey" + "\". " + test::MissingFileCause() + "\n"},
      {"sign " + a + " " + b, 1, "ostrel: \"" + a + "\" is not an ostrel signing key file\n"},
      {"verify " + FDir / "none", 1, FDir / "none" + ": not valid: the file can't be read: " + test::MissingFileCause() + "\n"},
  };
  // Taken before the loop, because one case runs keygen on this existing file.
  const std::string keyBefore = test::ReadTextFile(key);
  for (const auto& c : cases) {
    // A sequence must be a whole number from 1 up that fits 64 bits: 18446744073709551616 is 2^64,
    // one more than the largest. Giving the option twice is refused as well.
    run = Tool(c.Arguments);
    EXPECT_EQ(run.Status, c.Status) << c.Arguments;
    EXPECT_EQ(run.Output, c.Output) << c.Arguments;
  }
  EXPECT_EQ(test::ReadTextFile(key), keyBefore) << "an existing key is kept";
}

} // namespace
} // namespace ostrel
