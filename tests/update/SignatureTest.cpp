#include "update/Signature.h"

#include "base/Errors.h"
#include "base/Files.h"
#include "tests/support/Command.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

class SignatureTest : public testing::Test {
protected:
  std::string Signed(const std::string& content, const TKeyPair& key) {
    test::WriteTextFile(FFile, content);
    SignFile(FFile, key);
    return ReadFile(FFile);
  }
  TSignatureCheck Check(const std::string& bytes) {
    test::WriteTextFile(FFile, bytes);
    return CheckSignature(FFile);
  }

  test::TTempDir FDir;
  const std::string FFile = FDir / "program";
  const TKeyPair FKey = GenerateKeyPair();
};

TEST_F(SignatureTest, ABlockIsAppendedAndReplacedNotStacked) {
  const std::string content = "\x7F" "ELF program bytes";
  const std::string once = Signed(content, FKey);
  ASSERT_EQ(once.size(), content.size() + SignatureBlockSize);
  EXPECT_EQ(once.substr(0, content.size()), content);
  const TSignatureCheck check = CheckSignature(FFile);
  EXPECT_TRUE(check.Valid()) << check.Reason;
  EXPECT_EQ(check.Signer, FKey.Public);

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
  auto flipped = [&](size_t at) {
    std::string b = good;
    b[at] ^= 0x20;
    return b;
  };
  const size_t block = good.size() - SignatureBlockSize;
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
  fs::remove(FFile);
  EXPECT_EQ(CheckSignature(FFile).Status, TSignatureStatus::Unreadable);
  fs::create_directory(FFile);
  EXPECT_EQ(CheckSignature(FFile).Status, TSignatureStatus::Unreadable);
}

TEST_F(SignatureTest, KeyFileIsPrivateAndNeverOverwritten) {
  const std::string path = FDir / "key";
  {
    const test::TCreationMask none(0);
    WriteKeyFile(path, FKey);
  }
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const TKeyPair read = ReadKeyFile(path);
  EXPECT_EQ(read.Public, FKey.Public);
  EXPECT_EQ(read.Secret, FKey.Secret);
  EXPECT_THROW(WriteKeyFile(path, GenerateKeyPair()), EFileError);
  EXPECT_EQ(ReadKeyFile(path).Public, FKey.Public);

  // A key file whose public half does not belong to its secret is no key.
  std::string text = ReadFile(path);
  const size_t at = text.find("public ") + 7;
  text[at] = text[at] == '0' ? '1' : '0';
  test::WriteTextFile(FDir / "bad", text);
  EXPECT_THROW(ReadKeyFile(FDir / "bad"), EFileError);
  test::WriteTextFile(FDir / "empty", "");
  EXPECT_THROW(ReadKeyFile(FDir / "empty"), EFileError);
}

// The command line a publisher uses.
struct TToolRun {
  int Status;
  std::string Output;
};

TToolRun Tool(const std::string& arguments) {
  const test::TTempDir dir;
  // Both outputs in the order written.
  const test::TCommandRun run = test::RunCommand("{ " + std::string(OSTREL_TOOL) + " " + arguments + " 2>&1; }", dir);
  return {run.Status, run.Out};
}

TEST_F(SignatureTest, KeygenSignVerifyOnTheCommandLine) {
  const std::string key = FDir / "key", key2 = FDir / "key2", a = FDir / "a", b = FDir / "b";
  TToolRun run = Tool("keygen " + key);
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_TRUE(run.Output.starts_with("public key ")) << run.Output;
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(Tool("keygen " + key2).Status, 0);

  test::WriteTextFile(a, "program a");
  test::WriteTextFile(b, "program b");
  run = Tool("verify " + a);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Output, a + ": not valid: the file carries no signature block\n");
  ASSERT_EQ(Tool("sign " + key + " " + a).Status, 0);
  ASSERT_EQ(Tool("sign " + key2 + " " + b).Status, 0);
  run = Tool("verify " + a);
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(run.Output, a + ": valid, signed by " + KeyHex(ReadKeyFile(key).Public) + "\n");

  run = Tool("verify " + b + " --signer " + a);
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Output.find("not valid: signed by " + KeyHex(ReadKeyFile(key2).Public)), std::string::npos) << run.Output;
  ASSERT_EQ(Tool("sign " + key + " " + b).Status, 0);
  run = Tool("verify " + b + " --signer " + a);
  EXPECT_EQ(run.Status, 0) << run.Output;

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
      {"sign " + key, 2, "usage: ostrel sign KEYFILE EXE\n"},
      {"sign " + key + " " + a + " " + b, 2, "usage: ostrel sign KEYFILE EXE\n"},
      {"verify", 2, "usage: ostrel verify EXE [--signer OTHER_EXE]\n"},
      {"verify " + a + " --signer", 2, "usage: ostrel verify EXE [--signer OTHER_EXE]\n"},
      {"verify " + a + " --signr " + b, 2, "usage: ostrel verify EXE [--signer OTHER_EXE]\n"},
      {"keygen " + key, 1, "ostrel: Cannot create file \"" + key + "\". File exists\n"},
      {"sign " + FDir / "nokey " + a, 1, "ostrel: Cannot open file \"" + FDir / "nokey" + "\". No such file or directory\n"},
      {"sign " + a + " " + b, 1, "ostrel: \"" + a + "\" is not an ostrel signing key file\n"},
      {"verify " + FDir / "none", 1, FDir / "none" + ": not valid: the file can't be read: No such file or directory\n"},
  };
  const std::string keyBefore = test::ReadTextFile(key);
  for (const auto& c : cases) {
    run = Tool(c.Arguments);
    EXPECT_EQ(run.Status, c.Status) << c.Arguments;
    EXPECT_EQ(run.Output, c.Output) << c.Arguments;
  }
  EXPECT_EQ(test::ReadTextFile(key), keyBefore) << "an existing key is kept";
}

} // namespace
} // namespace ostrel
