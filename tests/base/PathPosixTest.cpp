#include "base/Path.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// On POSIX systems "\" is a character like any other in a name.
TEST(Path, ABackslashIsPartOfAName) {
  EXPECT_FALSE(IsPathSeparator('\\'));
  EXPECT_EQ(FileNameStart("/opt/a\\b.exe"), 5u);
}

// ext4 counts a name's bytes.
TEST(Path, FileNamesAreMeasuredInBytes) {
  EXPECT_EQ(MaxFileNameLength(), 255u);
  EXPECT_EQ(FileNameLength("a.jpg"), 5u);
  EXPECT_EQ(FileNameLength("\xD0\x98\xE6\xBC\xA2\xF0\x9F\x8E\xAE"), 9u);
}

} // namespace
} // namespace ostrel
