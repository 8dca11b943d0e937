/*
 * Checks where FileNameStart cuts a path, with forward slashes only, and which characters are
 * separators.
 */
#include "base/Path.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ostrel {
namespace {

TEST(Path, TheFileNameStartsAfterTheLastSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/ostrel/OstrelGamePlayer", "OstrelGamePlayer"},
      {"/opt/ostrel.d/player.bin", "player.bin"},
      {"relative/name", "name"},
      {"name", "name"},
      {"/", ""},
      {"folder/", ""},
      {"", ""},
  };
  // For "folder/" the start is 7, the path's size, where substr gives an empty name; a start past
  // the size would throw.
  for (const auto& [path, name] : cases) EXPECT_EQ(path.substr(FileNameStart(path)), name) << path;
  EXPECT_TRUE(IsPathSeparator('/'));
  EXPECT_TRUE(IsPathSeparator(PathSeparator()));
  EXPECT_FALSE(IsPathSeparator('.'));
  EXPECT_FALSE(IsPathSeparator(':'));
}

} // namespace
} // namespace ostrel
