#include "base/Path.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// On POSIX systems "\" is a character like any other in a name.
TEST(Path, ABackslashIsPartOfAName) {
  EXPECT_FALSE(IsPathSeparator('\\'));
  EXPECT_EQ(FileNameStart("/opt/a\\b.exe"), 5u);
}

} // namespace
} // namespace ostrel
