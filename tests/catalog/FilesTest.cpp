// The thumbnail cache's folder: the user's own, never a shared one.
#include "catalog/Files.h"

#include "catalog/Errors.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace ostrel {
namespace {

// Sets variables for one test and puts back what was there.
class TEnvironment {
public:
  // Runs however the test ends, by a return or an exception, so later tests in the same process
  // see the variables as they were.
  ~TEnvironment() {
    for (const auto& [name, value] : FSaved)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }
  void Set(const std::string& name, const char* value) {
    // Only the first Set of a name saves. XDG_CACHE_HOME is set three times below, and saving
    // again would put back a test's value, not the original.
    if (!FSaved.count(name)) {
      const char* old = std::getenv(name.c_str());
      // The text is copied because a later setenv may invalidate getenv's pointer. An empty
      // optional means the variable was unset, which differs from set to "".
      FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
  }

private:
  std::map<std::string, std::optional<std::string>> FSaved;
};

// Permission bits without the file type. If stat fails, the zeroed struct gives 0, which matches
// none of the modes expected below.
mode_t Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(CacheFolder, TheUsersOwnMadePrivateWhenMissing) {
  test::TTempDir home, xdg;
  TEnvironment env;
  env.Set("HOME", home.Path().c_str());
  env.Set("TMPDIR", "/tmp");

  env.Set("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(CacheFolder(), home / ".cache/OstrelGamePlayer/");
  EXPECT_EQ(Mode(home / ".cache"), 0700u);
  EXPECT_EQ(Mode(home / ".cache/OstrelGamePlayer"), 0700u);

  // Neither "deeper" nor "cache" exists yet, so the parents have to be made too.
  env.Set("XDG_CACHE_HOME", (xdg / "deeper/cache").c_str());
  EXPECT_EQ(CacheFolder(), xdg / "deeper/cache/OstrelGamePlayer/");
  EXPECT_EQ(Mode(xdg / "deeper/cache/OstrelGamePlayer"), 0700u);

  // A relative XDG_CACHE_HOME is ignored.
  env.Set("XDG_CACHE_HOME", "relative");
  EXPECT_EQ(CacheFolder(), home / ".cache/OstrelGamePlayer/");

  // A folder that is there is taken as it is.
  ::chmod((home / ".cache/OstrelGamePlayer").c_str(), 0750);
  EXPECT_EQ(CacheFolder(), home / ".cache/OstrelGamePlayer/");
  // 0750 differs from the 0700 of a new folder, so a mode reset on the second call would show.
  EXPECT_EQ(Mode(home / ".cache/OstrelGamePlayer"), 0750u);
}

TEST(CacheFolder, AFileInTheWayIsAnError) {
  test::TTempDir xdg;
  TEnvironment env;
  env.Set("XDG_CACHE_HOME", xdg.Path().c_str());
  test::WriteTextFile(xdg / "OstrelGamePlayer", "");
  try {
    CacheFolder();
    ADD_FAILURE() << "a file was taken for the cache folder";
  } catch (const EFileError& e) {
    // The / binds tighter than +, so the path is joined before the message is put together around
    // it.
    EXPECT_EQ(std::string(e.what()), "Cannot create folder \"" + xdg / "OstrelGamePlayer" + "\". Not a directory");
  }
}

} // namespace
} // namespace ostrel
