#include "play/Devices.h"

#include "base/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::test {
namespace {

// A display device alone is no render node; a folder of that name does not
// count either. Plain files stand for the device nodes.
TEST(DevicesTest, ARenderNodeIsANodeNamedRenderD) {
  const struct {
    std::vector<std::string> Files;
    std::vector<std::string> Folders;
    bool Expected;
  } cases[] = {
      {{}, {}, false},
      {{"card0"}, {"by-path"}, false},
      {{"card0"}, {"renderD128"}, false},
      {{"card0", "renderD128"}, {"by-path"}, true},
      {{"renderD129"}, {}, true},
  };
  for (const auto& c : cases) {
    const TTempDir dir;
    for (const std::string& file : c.Files) WriteTextFile(dir / file, "");
    for (const std::string& folder : c.Folders) ASSERT_FALSE(MakePrivateFolders(dir / folder));
    EXPECT_EQ(HasRenderNode(dir.Path()), c.Expected) << testing::PrintToString(c.Files);
  }
  EXPECT_FALSE(HasRenderNode(TTempDir() / "no-such-folder"));
}

} // namespace
} // namespace ostrel::test
