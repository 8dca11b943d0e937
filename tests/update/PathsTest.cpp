/*
 * Checks the file names an update works with and the scale of its progress bar. The old and the
 * new program lie beside the executable under its name with another extension, so the path of the
 * running program must be complete and exact. The scale has to be given a total with Begin before
 * positions are asked of it, and each Begin replaces the total before it.
 */
#include "base/Executable.h"
#include "base/FileSystem.h"
#include "update/Paths.h"

#include "update/ProgressScale.h"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(UpdatePaths, ExtensionReplacedOrAppended) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/ostrel/OstrelGamePlayer", "/opt/ostrel/OstrelGamePlayer.old"},
      {"/opt/ostrel/OstrelGamePlayer.exe", "/opt/ostrel/OstrelGamePlayer.old"},
      {"/opt/ostrel.d/OstrelGamePlayer", "/opt/ostrel.d/OstrelGamePlayer.old"}, // a folder's "." is not the file's
      {"/opt/a.b/player.bin.x", "/opt/a.b/player.bin.old"},
      {"/opt/game.v2:beta", "/opt/game.v2:beta.old"}, // ":" ends an extension, as "\" does
      {"OstrelGamePlayer", "OstrelGamePlayer.old"},
  };
  // Only the part after the last "." of the file name goes: "player.bin.x" becomes
  // "player.bin.old".
  for (const auto& [executable, previous] : cases) EXPECT_EQ(ReplaceExtension(executable, ".old"), previous) << executable;
  const TUpdatePaths paths = UpdatePathsFor("/usr/games/OstrelGamePlayer");
  EXPECT_EQ(paths.Executable, "/usr/games/OstrelGamePlayer");
  EXPECT_EQ(paths.Previous, "/usr/games/OstrelGamePlayer.old");
  EXPECT_EQ(paths.Next, "/usr/games/OstrelGamePlayer.new");
}

TEST(UpdatePaths, TheRunningExecutableIsThisTestProgram) {
#ifdef _WIN32
  // A full path with its drive, as GetModuleFileNameW names the file.
  const std::string exe = RunningExecutable();
  EXPECT_EQ(exe.substr(1, 2), ":\\") << exe;
  EXPECT_TRUE(exe.ends_with("\\update_tests.exe")) << exe;
  EXPECT_TRUE(FileExists(exe)) << exe;
#else
  // /proc/self/exe is a link to the running program, and canonical follows it to the real path.
  EXPECT_EQ(RunningExecutable(), std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_TRUE(RunningExecutable().ends_with("/update_tests"));
#endif
}

TEST(ProgressScale, FitsAnyByteCountOnTheBar) {
  TProgressScale scale;
  scale.Begin(1000);
  EXPECT_EQ(scale.Range(), 1000);
  EXPECT_EQ(scale.Position(0), 0);
  EXPECT_EQ(scale.Position(500), 500);
  // 5000 of 1000 bytes is held at 1000, so the bar never passes its end.
  EXPECT_EQ(scale.Position(5000), 1000) << "more than announced stays at the end";

  const std::int64_t huge = std::int64_t{6} << 40; // 6 TiB
  scale.Begin(huge);
  // 6 TiB is 3072 times 2^31, so the count must be scaled down to fit an int. The lower bound
  // keeps the scale from giving away more precision than that needs.
  EXPECT_LE(scale.Range(), INT_MAX);
  EXPECT_GT(scale.Range(), INT_MAX / 2);
  EXPECT_EQ(scale.Position(huge / 2), scale.Range() / 2);
  EXPECT_EQ(scale.Position(huge), scale.Range());

  scale.Begin(0); // no Content-Length
  EXPECT_EQ(scale.Range(), 0);
  // With no total there is nothing to divide by, so every position is 0.
  EXPECT_EQ(scale.Position(123456), 0);
}

} // namespace
} // namespace ostrel
