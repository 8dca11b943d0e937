// The whole update with real processes: a signed stand-in for the player
// updates its own executable from nginx on loopback and starts the new copy.
// Failures are made real with folders, mounts and killed processes.
#include "update/Updater.h"

#include "base/Files.h"
#include "base/Path.h"
#include "tests/support/Child.h"
#include "tests/support/Mounts.h"
#include "tests/support/Nginx.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"
#include "tests/update/UpdateTest.h"
#include "update/Signature.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#ifndef _WIN32
#endif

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
  if (fs::is_directory(FileSystemPath(path), ec)) return "<folder>";
  if (!fs::exists(fs::symlink_status(FileSystemPath(path), ec))) return "<missing>";
  return ReadFile(path);
}

void Remove(const std::string& path) {
  std::error_code ec;
  fs::remove(FileSystemPath(path), ec);
}

constexpr const char* Missing = "<missing>";

// A running stand-in that stopped at a step of its update; a line on its
// input lets it go on.
using TPaused = std::optional<TChild>;

class UpdaterTest : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(FileSystemPath(FApp));
    fs::create_directories(FileSystemPath(FWork));
    FBuild1 = SignedBuild("build 1", FKey, 1);
    FBuild2 = SignedBuild("build 2", FKey, 2);
    Install(FBuild1);
    FServer.Put("_flashers_/OstrelGamePlayer.new", FBuild2);
    Publish("2.0\r\n" + BuildAddress() + "\r\n");
  }

  void TearDown() override { FMounts.UnmountAll(); }

  std::string BuildAddress() const { return FServer.Address("/_flashers_/OstrelGamePlayer.new"); }

  // The stand-in's program with a tag of its own, signed by `key`.
  std::string SignedBuild(const std::string& tag, const TKeyPair& key, std::uint64_t sequence) {
    const std::string path = FDir / "signing";
    WriteTextFile(path, UnsignedBuild(tag));
    SignFile(path, key, sequence);
    return ReadFile(path);
  }
  static std::string UnsignedBuild(const std::string& tag) { return ReadFile(OSTREL_UPDATE_DRIVER) + "\n" + tag + "\n"; }

  void Install(const std::string& bytes) {
    WriteTextFile(FExe, bytes);
    fs::permissions(FileSystemPath(FExe), fs::perms(0755));
  }
  void Publish(const std::string& versionFile) {
    FRemote = versionFile;
    FServer.Put("_flashers_/version.txt", versionFile);
  }
  void SetLocalVersion(const std::string& bytes) {
    FLocal = bytes;
    WriteTextFile(FWork + "version.txt", bytes);
  }

  void Mount(const std::string& cause) { ASSERT_EQ(cause, ""); }

  // The installed program started in the working directory, its standard
  // error appended to the error log.
  TChild Spawn(int pauseAt) {
    std::vector<std::string> env = {"OSTREL_TEST_CONTENT_BASE=" + FServer.Address("/_flashers_/"),
                                    "OSTREL_TEST_RECORD=" + FRecord,
#ifdef _WIN32
                                    // The cache's base is the user's temporary folder there.
                                    "TMP=" + FCache};
#else
                                    "XDG_CACHE_HOME=" + FCache};
#endif
    if (FMaxDownload) env.push_back("OSTREL_TEST_MAX_DOWNLOAD=" + std::to_string(FMaxDownload));
    if (pauseAt >= 0) env.push_back("OSTREL_TEST_PAUSE_AT=" + std::to_string(pauseAt));
    TChild child(FExe, FWork, env, FErrorLog);
    EXPECT_TRUE(child.Started()) << FExe;
    return child;
  }

  // One start of the installed program; when it starts a new copy, that
  // copy's run too.
  std::vector<TRecord> Run() {
    TChild child = Spawn(-1);
    child.CloseInput();
    child.CloseOutput();
    const int status = child.Wait();
    EXPECT_EQ(status, 0) << "status " << status;
    std::vector<TRecord> records = Records();
    if (!records.empty() && records.back().Outcome == "started") WaitForAdoptedChild();
    return Records();
  }

  TPaused RunPausedAt(TUpdateStep step) {
    TPaused paused(Spawn(static_cast<int>(step)));
    const std::string line = paused->ReadLine();
    paused->CloseOutput();
    EXPECT_EQ(line, "paused") << "the program did not reach step " << static_cast<int>(step);
    return paused;
  }
  void Resume(TPaused& paused) {
    EXPECT_TRUE(paused->Write("\n"));
    paused->CloseInput();
    paused->Wait();
  }
  static void Kill(TPaused& paused) { paused->Kill(); }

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

  // The lines the programs wrote to standard error, and forgets them.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> lines;
    const std::string text = Content(FErrorLog);
    if (text == Missing) return lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
      // A program's standard error ends its lines in CR LF on Windows.
      if (lines.back().ends_with('\r')) lines.back().pop_back();
    }
    Remove(FErrorLog);
    return lines;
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

  // A path as the program names it: its own path comes from the system,
  // with "\\" on Windows.
  static std::string Native(std::string path) {
#ifdef _WIN32
    for (char& c : path)
      if (c == '/') c = '\\';
#endif
    return path;
  }

  TTempDir FDir;
  const std::string FApp = Native(FDir / "app/"), FWork = FDir / "work/", FRecord = FDir / "ran.txt";
  const std::string FCache = FDir / "cache", FErrorLog = FDir / "stderr.txt";
  const std::string FRefusalFile = FCache + "/OstrelGamePlayer/" + RefusalFileName;
  std::uint64_t FMaxDownload = 0; // 0: the build's bound
#ifdef _WIN32
  const std::string FExe = FApp + "OstrelGamePlayer.exe", FOld = FApp + "OstrelGamePlayer.old", FNew = FApp + "OstrelGamePlayer.new";
#else
  const std::string FExe = FApp + "OstrelGamePlayer", FOld = FApp + "OstrelGamePlayer.old", FNew = FApp + "OstrelGamePlayer.new";
#endif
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
#ifndef _WIN32
  EXPECT_EQ(fs::status(FExe).permissions() & fs::perms::all, fs::perms(0755));
#endif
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
    Remove(FRecord);
    Remove(FWork + "version.txt");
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
      {"signed by another key", SignedBuild("build 2", other, 2)},
      {"a flipped byte", flipped},
      {"a block without its program", FBuild2.substr(FBuild2.size() - SignatureBlockSize)},
  };
  int n = 0;
  for (const auto& [name, bytes] : downloads) {
    Remove(FRecord);
    FServer.Put("_flashers_/OstrelGamePlayer.new", bytes);
    Publish("2." + std::to_string(++n) + "\r\n" + BuildAddress() + "\r\n"); // each a version of its own
    const std::vector<TRecord> records = Run();
    ASSERT_EQ(records.size(), 1u) << name;
    EXPECT_TRUE(records[0].Outcome.starts_with("refused the download ")) << name << ": " << records[0].Outcome;
    EXPECT_TRUE(records[0].Outcome.ends_with(" from " + BuildAddress())) << name << ": " << records[0].Outcome;
    EXPECT_FALSE(records[0].WindowOpen) << name;
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u) << name;
    EXPECT_TRUE(log[0].starts_with("OstrelGamePlayer: GET " + BuildAddress() + ": The new version was refused: the download "))
        << log[0];
    ExpectUntouched(name);
  }
  EXPECT_EQ(BuildRequests(), n);
}

TEST_F(UpdaterTest, OnlyALaterBuildOfTheSameSignerIsInstalled) {
  struct TCase {
    std::uint64_t Running, Download;
    bool Installed;
  };
  const TCase cases[] = {
      {NoSequence, 1, true},           // signed before sequences: the first build with one is later
      {NoSequence, NoSequence, false}, // neither is later
      {1, NoSequence, false},          // a build from before sequences can't come back
      {5, 4, false},                   // an older build
      {5, 5, false},                   // the same build again
      {5, 6, true},
      {5, 20261225, true}, // a date-based number after a counted one
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string context = "running " + std::to_string(c.Running) + ", download " + std::to_string(c.Download);
    FBuild1 = SignedBuild("build 1", FKey, c.Running);
    FBuild2 = SignedBuild("build 2", FKey, c.Download);
    Install(FBuild1);
    FServer.Put("_flashers_/OstrelGamePlayer.new", FBuild2);
    Remove(FRecord);
    // The version texts only say whether to look: an older one is fetched and checked too.
    SetLocalVersion("1.1\r\n");
    Publish("0.9." + std::to_string(++n) + "\r\n" + BuildAddress() + "\r\n");
    const std::vector<TRecord> records = Run();
    if (c.Installed) {
      const std::vector<TRecord> expected = {{"build 1", "started", false}, {"build 2", "current", false}};
      EXPECT_EQ(records, expected) << context;
      EXPECT_TRUE(Content(FExe) == FBuild2) << context;
      EXPECT_EQ(Content(FWork + "version.txt"), FRemote) << context;
    } else {
      ASSERT_EQ(records.size(), 1u) << context;
      EXPECT_EQ(records[0].Outcome, "refused the download is no later build than the running program (sequence " +
                                        std::to_string(c.Download) + ", the running program's " +
                                        std::to_string(c.Running) + ") from " + BuildAddress())
          << context;
      ExpectUntouched(context);
    }
    TakeLog();
  }
  EXPECT_EQ(BuildRequests(), n) << "every different version file is looked at";
}

TEST_F(UpdaterTest, ARefusedDownloadIsNotFetchedAgainUntilTheVersionFileChanges) {
  FServer.Put("_flashers_/OstrelGamePlayer.new", SignedBuild("build 2", GenerateKeyPair(), 2));
  SetLocalVersion("1.0\r\n");
  std::vector<TRecord> records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome, "refused the download is signed by another key from " + BuildAddress());
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"OstrelGamePlayer: GET " + BuildAddress() +
                                                ": The new version was refused: the download is signed by another key"});
  EXPECT_TRUE(FileExists(FRefusalFile)) << "remembered in the user's cache folder";

  const std::string line = "The new version at " + BuildAddress() +
                           " was refused at an earlier start and is not fetched again until the server's version file changes";
  for (int start = 2; start <= 3; ++start) {
    Remove(FRecord);
    records = Run();
    ASSERT_EQ(records.size(), 1u) << "start " << start;
    EXPECT_EQ(records[0].Outcome, "refused " + line) << "start " << start;
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"OstrelGamePlayer: " + line}) << "start " << start;
  }
  EXPECT_EQ(BuildRequests(), 1) << "the refused download was fetched once";
  ExpectUntouched("refused before");

  // A version file that changed anywhere, here in a line the program never
  // reads, is tried afresh, and this time the download passes.
  FServer.Put("_flashers_/OstrelGamePlayer.new", FBuild2);
  Publish("2.0\r\n" + BuildAddress() + "\r\nsigned again\r\n");
  Remove(FRecord);
  const std::vector<TRecord> expected = {{"build 1", "started", false}, {"build 2", "current", false}};
  EXPECT_EQ(Run(), expected);
  EXPECT_EQ(BuildRequests(), 2);
  EXPECT_TRUE(Content(FExe) == FBuild2);
}

TEST_F(UpdaterTest, ADownloadOverTheBoundFailsWithNothingLeft) {
  SetLocalVersion("1.0\r\n");
  // The bound is the largest download that is installed: nginx sends its length.
  FMaxDownload = FBuild2.size() - 1;
  std::vector<TRecord> records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome, "error Response too large (GET " + BuildAddress() + ")");
  EXPECT_FALSE(records[0].WindowOpen);
  ExpectUntouched("one byte over");

  // Servers that don't stop: the bound ends the body as it grows.
  FMaxDownload = 256 * 1024;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::pair<std::string, TScriptStep> cases[] = {
      // It never sends the body: reading any of it would wait for the read time-out.
      {"a Content-Length over the bound",
       {ok + "Content-Length: " + std::to_string(FMaxDownload + 1) + "\r\n\r\n", false, "", true}},
      {"an endless body up to the end of the connection", {ok + "\r\n", false, std::string(64 * 1024, 'x')}},
      {"an endless chunked body",
       {ok + "Transfer-Encoding: chunked\r\n\r\n", false, "4000\r\n" + std::string(0x4000, 'x') + "\r\n"}},
  };
  for (const auto& [name, step] : cases) {
    TScriptedServer server({step});
    const std::string address = server.Address("/OstrelGamePlayer.new");
    Publish("2.0\r\n" + address + "\r\n");
    Remove(FRecord);
    records = Run();
    ASSERT_EQ(records.size(), 1u) << name;
    EXPECT_EQ(records[0].Outcome, "error Response too large (GET " + address + ")") << name;
    EXPECT_FALSE(records[0].WindowOpen) << name;
    ExpectUntouched(name);
  }

  FMaxDownload = FBuild2.size();
  Publish("2.0\r\n" + BuildAddress() + "\r\n");
  Remove(FRecord);
  const std::vector<TRecord> expected = {{"build 1", "started", false}, {"build 2", "current", false}};
  EXPECT_EQ(Run(), expected) << "exactly the bound";
}

TEST_F(UpdaterTest, AFolderThatCantTakeTheNewProgramGetsNoDownload) {
  SetLocalVersion("1.0\r\n");
  std::string cause;
  bool unwritable = false;
#ifdef _WIN32
  GTEST_SKIP() << "no folder is unwritable for this user under wine, which keeps no access lists";
#else
  if (CanMount()) {
    Mount(FMounts.BindReadOnly(FApp)); // holds for root as well
    cause = "Read-only file system";
  } else if (::geteuid() != 0) {
    fs::permissions(FApp, fs::perms(0555));
    unwritable = true;
    cause = "Permission denied";
  } else {
    GTEST_SKIP() << "root without a mount namespace: no folder is unwritable for it";
  }
#endif
  const std::string line = "The new version is not fetched: the program's folder \"" + FApp.substr(0, FApp.size() - 1) +
                           "\" can't take it (" + cause + ")";
  for (int start = 1; start <= 2; ++start) {
    Remove(FRecord);
    const std::vector<TRecord> records = Run();
    ASSERT_EQ(records.size(), 1u) << "start " << start;
    EXPECT_EQ(records[0].Outcome, "refused " + line) << "start " << start;
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"OstrelGamePlayer: " + line}) << "start " << start;
  }
  if (unwritable) fs::permissions(FApp, fs::perms(0755));
  EXPECT_EQ(BuildRequests(), 0);
  ExpectUntouched("unwritable");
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
      {"a folder where the next executable goes", [&] { fs::create_directories(FileSystemPath(FNew + "/keep")); },
       "error Cannot create file \"" + FNew + "\". " + test::NameTakenCause()},
  };
  for (const TCase& c : cases) {
    Remove(FRecord);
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

TEST_F(UpdaterTest, AFullFilesystemForTheNextExecutable) {
  if (!CanMount()) GTEST_SKIP() << "needs root to mount";
  SetLocalVersion("1.0\r\n");
  // Room for the running program and little more: the download can't fit.
  Mount(FMounts.SmallFileSystem(FApp, FBuild1.size() + 256 * 1024));
  Install(FBuild1);
  const std::vector<TRecord> records = Run();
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
  Mount(FMounts.Bind(FExe, FExe));
  std::vector<TRecord> records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome, "error Cannot create file \"" + FOld + "\". Invalid cross-device link");
  ExpectUntouched("link");
  FMounts.UnmountAll();

  // Once the previous executable exists, the executable path becomes a mount
  // point, which no rename can replace.
  Remove(FRecord);
  TPaused paused = RunPausedAt(TUpdateStep::Kept);
  EXPECT_TRUE(Content(FOld) == FBuild1);
  Mount(FMounts.Bind(FExe, FExe));
  Resume(paused);
  records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome,
            "error Cannot rename file \"" + FNew + "\" to \"" + FExe + "\". Device or resource busy");
  ExpectUntouched("rename");
}

TEST_F(UpdaterTest, AnUnwritableLocalVersionFileEndsWithoutStartingTheNewCopy) {
  // A folder in the way, then a read-only working directory.
  fs::create_directories(FileSystemPath(FWork + "version.txt"));
  std::vector<TRecord> records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome, "replaced, error Cannot create file \"version.txt\". " + test::FolderInTheWayCause());
  EXPECT_TRUE(Content(FExe) == FBuild2) << "the new program is in place";
  EXPECT_TRUE(Content(FOld) == FBuild1) << "no new copy started to delete it";
  EXPECT_EQ(Content(FNew), Missing);
  EXPECT_EQ(Content(FWork + "version.txt"), "<folder>");

  if (!CanMount()) GTEST_SKIP() << "needs root to mount";
  Remove(FWork + "version.txt");
  Remove(FRecord);
  SetLocalVersion("1.0\r\n");
  Install(FBuild1);
  Mount(FMounts.BindReadOnly(FWork));
  records = Run();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Outcome, "replaced, error Cannot create file \"version.txt\". Read-only file system");
  EXPECT_TRUE(Content(FExe) == FBuild2);
  EXPECT_EQ(Content(FWork + "version.txt"), "1.0\r\n");
}

TEST_F(UpdaterTest, AnEmptyVersionFileOnEitherSideStopsBeforeTheWindow) {
  const std::pair<std::string, std::string> cases[] = {{"", "2.0\r\n"}, {"2.0\r\n", ""}};
  for (const auto& [remote, local] : cases) {
    Remove(FRecord);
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
                               TUpdateStep::Kept,        TUpdateStep::Replaced, TUpdateStep::Synced,
                               TUpdateStep::Recorded};
  // A download larger than one read, so the first step comes with the file incomplete.
  FBuild2 = SignedBuild("build 2" + std::string(4 << 20, 'x'), FKey, 2);
  FServer.Put("_flashers_/OstrelGamePlayer.new", FBuild2);
  for (const TUpdateStep step : steps) {
    const std::string context = "step " + std::to_string(static_cast<int>(step));
    Install(FBuild1);
    Remove(FOld);
    Remove(FRecord);
    Remove(FWork + "version.txt");
    TPaused paused = RunPausedAt(step);
    Kill(paused);
#ifdef _WIN32
    if (step == TUpdateStep::Kept) {
      // Between the two renames the executable path names nothing: the
      // running program is the previous executable, the next one waits
      // beside it, and no start can find a program there.
      EXPECT_EQ(Content(FExe), Missing) << context;
      EXPECT_TRUE(Content(FOld) == FBuild1) << context;
      EXPECT_TRUE(Content(FNew) == FBuild2) << context;
      continue;
    }
#endif
    const bool replaced = step >= TUpdateStep::Replaced;
    EXPECT_TRUE(Content(FExe) == (replaced ? FBuild2 : FBuild1)) << context;
    const TSignatureCheck check = CheckSignature(FExe);
    EXPECT_TRUE(check.Valid()) << context << ": " << check.Reason;
    EXPECT_EQ(check.Signer, FKey.Public) << context;

    // And it runs: the next start finishes what was left. Once the new
    // program is in place but not yet recorded, it refuses itself as the
    // download (no later build) and stays.
    const std::vector<TRecord> records = Run();
    ASSERT_FALSE(records.empty()) << context;
    const bool unrecorded = replaced && step != TUpdateStep::Recorded;
    if (unrecorded)
      EXPECT_TRUE(records.back().Outcome.starts_with("refused the download is no later build")) << context;
    else
      EXPECT_EQ(records.back().Outcome, "current") << context;
    EXPECT_TRUE(Content(FExe) == FBuild2) << context;
    EXPECT_EQ(Content(FWork + "version.txt"), unrecorded ? Missing : FRemote) << context;
    Remove(FRefusalFile);
  }
}

} // namespace
} // namespace ostrel::test
