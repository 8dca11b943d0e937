// The whole update with real processes: a signed stand-in for the player
// updates its own executable from nginx on loopback and starts the new copy.
// Failures are made real with folders, mounts and killed processes.
#include "update/Updater.h"

#include "base/Files.h"
#include "tests/support/Child.h"
#include "tests/support/Mounts.h"
#include "tests/support/Nginx.h"
#include "tests/support/TempDir.h"
#include "tests/update/UpdateTest.h"
#include "update/Signature.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

struct TRecord {
  std::string Program; // "build 1", "build 2" or "other"
  std::string Outcome;
  bool WindowOpen = false;
  bool operator==(const TRecord&) const = default;
};

void PrintTo(const TRecord& r, std::ostream* os) { *os << "{" << r.Program << ", " << r.Outcome << ", " << r.WindowOpen << "}"; }

// A file's bytes, or what stands there instead.
std::string Content(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return "<folder>";
  if (!fs::exists(fs::symlink_status(path, ec))) return "<missing>";
  return ReadFile(path);
}

constexpr const char* Missing = "<missing>";

class UpdaterTest : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(FApp);
    fs::create_directories(FWork);
    FBuild1 = SignedBuild("build 1", FKey);
    FBuild2 = SignedBuild("build 2", FKey);
    Install(FBuild1);
    FServer.Put("_flashers_/OstrelGamePlayer.new", FBuild2);
    Publish("2.0\r\n" + BuildAddress() + "\r\n");
  }

  void TearDown() override { FMounts.UnmountAll(); }

  std::string BuildAddress() const { return FServer.Address("/_flashers_/OstrelGamePlayer.new"); }

  // The stand-in's program with a tag of its own, signed by `key`.
  std::string SignedBuild(const std::string& tag, const TKeyPair& key) {
    const std::string path = FDir / "signing";
    WriteTextFile(path, UnsignedBuild(tag));
    SignFile(path, key);
    return ReadFile(path);
  }
  static std::string UnsignedBuild(const std::string& tag) { return ReadFile(OSTREL_UPDATE_DRIVER) + "\n" + tag + "\n"; }

  void Install(const std::string& bytes) {
    WriteTextFile(FExe, bytes);
    fs::permissions(FExe, fs::perms(0755));
  }
  void Publish(const std::string& versionFile) {
    FRemote = versionFile;
    FServer.Put("_flashers_/version.txt", versionFile);
  }
  void SetLocalVersion(const std::string& bytes) {
    FLocal = bytes;
    WriteTextFile(FWork + "version.txt", bytes);
  }

  TChild Start(int pauseAt) {
    std::vector<std::string> env = {"OSTREL_TEST_CONTENT_BASE=" + FServer.Address("/_flashers_/"),
                                    "OSTREL_TEST_RECORD=" + FRecord};
    if (pauseAt >= 0) env.push_back("OSTREL_TEST_PAUSE_AT=" + std::to_string(pauseAt));
    return TChild(FExe, FWork, env);
  }

  // One start of the installed program; when it starts a new copy, that
  // copy's run too.
  std::vector<TRecord> Run() {
    TChild child = Start(-1);
    child.CloseInput();
    child.CloseOutput();
    const int status = child.Wait();
    EXPECT_EQ(status, 0) << "status " << status;
    std::vector<TRecord> records = Records();
    if (!records.empty() && records.back().Outcome == "started") WaitForAdoptedChild();
    return Records();
  }

  // A running stand-in that stopped at a step of its update; a line on its
  // input lets it go on.
  TChild RunPausedAt(TUpdateStep step) {
    TChild paused = Start(static_cast<int>(step));
    const std::string line = paused.ReadLine();
    paused.CloseOutput();
    EXPECT_EQ(line, "paused") << "the program did not reach step " << static_cast<int>(step);
    return paused;
  }
  static void Resume(TChild& paused) {
    EXPECT_TRUE(paused.Write("\n"));
    paused.CloseInput();
    paused.Wait();
  }
  static void Kill(TChild& paused) {
    paused.Kill();
    paused.CloseInput();
  }

  // The copy an updated program started belongs to this process, which
  // adopts orphans.
  static void WaitForAdoptedChild() {
    if (!WaitForAnyChild(std::chrono::seconds(30))) ADD_FAILURE() << "the started copy did not end";
  }

  std::vector<TRecord> Records() const {
    std::vector<TRecord> records;
    const std::string text = Content(FRecord);
    if (text == Missing) return records;
    const std::string hash1 = std::to_string(std::hash<std::string>{}(FBuild1));
    const std::string hash2 = std::to_string(std::hash<std::string>{}(FBuild2));
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      const size_t a = line.find('|'), b = line.rfind('|');
      const std::string hash = line.substr(0, a);
      records.push_back({hash == hash1 ? "build 1" : hash == hash2 ? "build 2" : "other", line.substr(a + 1, b - a - 1),
                         line.substr(b + 1) == "1"});
    }
    return records;
  }

  int BuildRequests() const {
    int n = 0;
    for (const TAccess& a : FServer.Log())
      if (a.Request.find("OstrelGamePlayer.new") != std::string::npos) ++n;
    return n;
  }

  // After a failure or a refusal: the running program, no previous or next
  // executable, the local version file as it was.
  void ExpectUntouched(const std::string& context) {
    EXPECT_TRUE(Content(FExe) == FBuild1) << context << ": the executable path changed";
    EXPECT_EQ(Content(FOld), Missing) << context;
    EXPECT_EQ(Content(FNew), Missing) << context;
    EXPECT_EQ(Content(FWork + "version.txt"), FLocal) << context;
  }

  TTempDir FDir;
  const std::string FApp = FDir / "app/", FWork = FDir / "work/", FRecord = FDir / "ran.txt";
  const std::string FExe = FApp + "OstrelGamePlayer", FOld = FApp + "OstrelGamePlayer.old", FNew = FApp + "OstrelGamePlayer.new";
  TNginx FServer;
  TKeyPair FKey = GenerateKeyPair();
  std::string FBuild1, FBuild2, FRemote, FLocal = Missing;
  TMounts FMounts;
};

TEST_F(UpdaterTest, InstallsTheNewVersionAndStartsIt) {
  // In UTF-8 with its mark, and a line the program never reads: written back as read.
  Publish("\xEF\xBB\xBF" "2.0 \xC3\xA9t\xC3\xA9\r\n" + BuildAddress() + "\r\nnotes\r\n");
  const std::vector<TRecord> expected = {{"build 1", "started", false}, {"build 2", "current", false}};
  EXPECT_EQ(Run(), expected);
  EXPECT_TRUE(Content(FExe) == FBuild2);
  EXPECT_EQ(fs::status(FExe).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(Content(FOld), Missing) << "the new copy deletes the previous executable at its start";
  EXPECT_EQ(Content(FNew), Missing);
  EXPECT_EQ(Content(FWork + "version.txt"), FRemote);
  EXPECT_EQ(BuildRequests(), 1);
}

TEST_F(UpdaterTest, LineOneIsComparedExactly) {
  struct TCase {
    std::string Local; // "" for no local file
    std::string Remote;
    bool Update;
  };
  const TCase cases[] = {
      {"2.0\r\n", "2.0", false}, {"2.0\r\nold address\r\n", "2.0", false}, {"2.0", "2.0 ", true},
      {"2.0 \r\n", "2.0", true}, {"Beta\r\n", "beta", true},             {"", "2.0", true},
  };
  int downloads = 0;
  for (const TCase& c : cases) {
    const std::string context = "local " + testing::PrintToString(c.Local) + ", remote " + c.Remote;
    Install(FBuild1);
    fs::remove(FRecord);
    fs::remove(FWork + "version.txt");
    FLocal = Missing;
    if (!c.Local.empty()) SetLocalVersion(c.Local);
    Publish(c.Remote + "\r\n" + BuildAddress() + "\r\n");
    const std::vector<TRecord> records = Run();
    ASSERT_FALSE(records.empty()) << context;
    EXPECT_EQ(records[0].Outcome, c.Update ? "started" : "current") << context;
    if (c.Update) {
      ++downloads;
      EXPECT_TRUE(Content(FExe) == FBuild2) << context;
      EXPECT_EQ(Content(FWork + "version.txt"), FRemote) << context;
    } else {
      ExpectUntouched(context);
    }
    EXPECT_EQ(BuildRequests(), downloads) << context;
  }
}

TEST_F(UpdaterTest, ADownloadWithoutTheRunningProgramsSignatureIsRefused) {
  TKeyPair other = GenerateKeyPair();
  std::string flipped = FBuild2;
  flipped[flipped.size() / 2] ^= 0x01;
  std::string unsignedBuild = UnsignedBuild("build 2");
  const std::pair<std::string, std::string> downloads[] = {
      {"unsigned", unsignedBuild},
      {"signed by another key", SignedBuild("build 2", other)},
      {"a flipped byte", flipped},
      {"a block without its program", FBuild2.substr(FBuild2.size() - SignatureBlockSize)},
  };
  for (const auto& [name, bytes] : downloads) {
    fs::remove(FRecord);
    FServer.Put("_flashers_/OstrelGamePlayer.new", bytes);
    const std::vector<TRecord> records = Run();
    ASSERT_EQ(records.size(), 1u) << name;
    EXPECT_TRUE(records[0].Outcome.starts_with("refused the download ")) << name << ": " << records[0].Outcome;
    EXPECT_TRUE(records[0].Outcome.ends_with(" from " + BuildAddress())) << name << ": " << records[0].Outcome;
    EXPECT_FALSE(records[0].WindowOpen) << name;
    ExpectUntouched(name);
  }
}

TEST_F(UpdaterTest, AnUnsignedRunningProgramAcceptsNoUpdate) {
  const std::string unsignedBuild = UnsignedBuild("build 1");
  Install(unsignedBuild);
  const std::vector<TRecord> records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome, "refused the running program carries no valid signature: the file carries no signature block");
  EXPECT_TRUE(Content(FExe) == unsignedBuild);
  EXPECT_EQ(Content(FNew), Missing);
  EXPECT_EQ(Content(FWork + "version.txt"), Missing);
  EXPECT_EQ(BuildRequests(), 0) << "nothing can pass, so nothing is downloaded";
}

TEST_F(UpdaterTest, FailuresOnceTheWindowIsOpenKeepTheRunningProgram) {
  struct TCase {
    std::string Name;
    std::function<void()> Arrange;
    std::string Outcome;
  };
  const TCase cases[] = {
      {"no line 2", [&] { Publish("2.0\r\n"); }, "error List index out of bounds (1)"},
      {"a missing download", [&] { Publish("2.0\r\n" + FServer.Address("/_flashers_/gone") + "\r\n"); },
       "error HTTP/1.1 404 Not Found (GET " + FServer.Address("/_flashers_/gone") + ")"},
      {"a folder where the next executable goes", [&] { fs::create_directories(FNew + "/keep"); },
       "error Cannot create file \"" + FNew + "\". File exists"},
  };
  for (const TCase& c : cases) {
    fs::remove(FRecord);
    SetLocalVersion("1.0\r\n");
    c.Arrange();
    const std::vector<TRecord> records = Run();
    ASSERT_EQ(records.size(), 1u) << c.Name;
    EXPECT_EQ(records[0].Outcome, c.Outcome) << c.Name;
    EXPECT_FALSE(records[0].WindowOpen) << c.Name;
    EXPECT_TRUE(Content(FExe) == FBuild1) << c.Name;
    EXPECT_EQ(Content(FOld), Missing) << c.Name;
    EXPECT_EQ(Content(FWork + "version.txt"), FLocal) << c.Name;
  }
  EXPECT_EQ(Content(FNew), "<folder>") << "a folder that was there stays";
}

TEST_F(UpdaterTest, AReadOnlyFolderOrAFullFilesystemForTheNextExecutable) {
  if (!CanMount()) GTEST_SKIP() << "needs root to mount";
  SetLocalVersion("1.0\r\n");
  ASSERT_EQ(FMounts.BindReadOnly(FApp), "") << FApp;
  std::vector<TRecord> records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome, "error Cannot create file \"" + FNew + "\". Read-only file system");
  ExpectUntouched("read-only");
  FMounts.UnmountAll();

  // Room for the running program and little more: the download can't fit.
  fs::remove(FRecord);
  ASSERT_EQ(FMounts.SmallFileSystem(FApp, FBuild1.size() + 256 * 1024), "") << FApp;
  Install(FBuild1);
  records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome,
            "error Cannot write file \"" + FNew + "\". No space left on device (GET " + BuildAddress() + ")");
  EXPECT_FALSE(records[0].WindowOpen);
  ExpectUntouched("full");
}

TEST_F(UpdaterTest, AFailedLinkOrRenameKeepsTheRunningProgram) {
  if (!CanMount()) GTEST_SKIP() << "needs root to mount";
  SetLocalVersion("1.0\r\n");
  // A mount point can get no second name from another mount.
  ASSERT_EQ(FMounts.Bind(FExe, FExe), "") << FExe;
  std::vector<TRecord> records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome, "error Cannot create file \"" + FOld + "\". Invalid cross-device link");
  ExpectUntouched("link");
  FMounts.UnmountAll();

  // Once the previous executable exists, the executable path becomes a mount
  // point, which no rename can replace.
  fs::remove(FRecord);
  TChild paused = RunPausedAt(TUpdateStep::Linked);
  EXPECT_TRUE(Content(FOld) == FBuild1);
  ASSERT_EQ(FMounts.Bind(FExe, FExe), "") << FExe;
  Resume(paused);
  records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome,
            "error Cannot rename file \"" + FNew + "\" to \"" + FExe + "\". Device or resource busy");
  ExpectUntouched("rename");
}

TEST_F(UpdaterTest, AnUnwritableLocalVersionFileEndsWithoutStartingTheNewCopy) {
  // A folder in the way, then a read-only working directory.
  fs::create_directories(FWork + "version.txt");
  std::vector<TRecord> records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome, "replaced, error Cannot create file \"version.txt\". Is a directory");
  EXPECT_TRUE(Content(FExe) == FBuild2) << "the new program is in place";
  EXPECT_TRUE(Content(FOld) == FBuild1) << "no new copy started to delete it";
  EXPECT_EQ(Content(FNew), Missing);
  EXPECT_EQ(Content(FWork + "version.txt"), "<folder>");

  if (!CanMount()) GTEST_SKIP() << "needs root to mount";
  fs::remove(FWork + "version.txt");
  fs::remove(FRecord);
  SetLocalVersion("1.0\r\n");
  Install(FBuild1);
  ASSERT_EQ(FMounts.BindReadOnly(FWork), "") << FWork;
  records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome, "replaced, error Cannot create file \"version.txt\". Read-only file system");
  EXPECT_TRUE(Content(FExe) == FBuild2);
  EXPECT_EQ(Content(FWork + "version.txt"), "1.0\r\n");
}

TEST_F(UpdaterTest, AnEmptyVersionFileOnEitherSideStopsBeforeTheWindow) {
  const std::pair<std::string, std::string> cases[] = {{"", "2.0\r\n"}, {"2.0\r\n", ""}};
  for (const auto& [remote, local] : cases) {
    fs::remove(FRecord);
    Publish(remote);
    SetLocalVersion(local);
    const std::vector<TRecord> records = Run();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Outcome, "error List index out of bounds (0)");
    ExpectUntouched("remote " + testing::PrintToString(remote) + ", local " + testing::PrintToString(local));
  }
  EXPECT_EQ(BuildRequests(), 0);
}

TEST_F(UpdaterTest, ALeftoverPreviousExecutableIsDeletedAtStart) {
  SetLocalVersion("2.0\r\n");
  WriteTextFile(FOld, "the program before");
  const std::vector<TRecord> expected = {{"build 1", "current", false}};
  EXPECT_EQ(Run(), expected);
  EXPECT_EQ(Content(FOld), Missing);
  EXPECT_EQ(BuildRequests(), 0);
}

TEST_F(UpdaterTest, KilledAtAnyStepTheExecutablePathHoldsACompleteSignedProgram) {
  const TUpdateStep steps[] = {TUpdateStep::Downloading, TUpdateStep::Written,  TUpdateStep::Verified,
                               TUpdateStep::Linked,      TUpdateStep::Replaced, TUpdateStep::Synced,
                               TUpdateStep::Recorded};
  // A download larger than one read, so the first step comes with the file incomplete.
  FBuild2 = SignedBuild("build 2" + std::string(4 << 20, 'x'), FKey);
  FServer.Put("_flashers_/OstrelGamePlayer.new", FBuild2);
  for (const TUpdateStep step : steps) {
    const std::string context = "step " + std::to_string(static_cast<int>(step));
    Install(FBuild1);
    fs::remove(FOld);
    fs::remove(FRecord);
    fs::remove(FWork + "version.txt");
    TChild paused = RunPausedAt(step);
    Kill(paused);
    const bool replaced = step >= TUpdateStep::Replaced;
    EXPECT_TRUE(Content(FExe) == (replaced ? FBuild2 : FBuild1)) << context;
    const TSignatureCheck check = CheckSignature(FExe);
    EXPECT_TRUE(check.Valid()) << context << ": " << check.Reason;
    EXPECT_EQ(check.Signer, FKey.Public) << context;

    // And it runs: the next start finishes what was left.
    const std::vector<TRecord> records = Run();
    ASSERT_FALSE(records.empty()) << context;
    EXPECT_EQ(records.back().Outcome, "current") << context;
    EXPECT_TRUE(Content(FExe) == FBuild2) << context;
    EXPECT_EQ(Content(FWork + "version.txt"), FRemote) << context;
  }
}

} // namespace
} // namespace ostrel::test
