/*
 * Checks how version files are decoded, written back and compared, and which errors a missing line
 * or file raises. The round trip runs once per encoding and compares bytes, so a lost mark or a
 * changed line ending shows up. The IsCurrentVersion tests share a fixture that moves the process
 * into a temporary directory, because that function takes only the text to compare.
 */
#include "update/Version.h"

#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::string_literals;

TEST(VersionFile, WrittenBackInTheEncodingItWasReadIn) {
  test::TTempDir dir;
  const std::vector<std::string> lines = {"2.0 beta", "http://example.com/OstrelGamePlayer.exe", "Grüße"};
  const std::pair<TEncoding, std::string> marks[] = {
      {TEncoding::Utf8, "\xEF\xBB\xBF"}, {TEncoding::Utf16LE, "\xFF\xFE"}, {TEncoding::Utf16BE, "\xFE\xFF"}, {TEncoding::Ansi, ""}};
  for (const auto& [encoding, mark] : marks) {
    const std::string remote = EncodeLines(lines, encoding, "ISO-8859-1");
    ASSERT_TRUE(remote.starts_with(mark));
    const TVersionFile read = ReadVersionFile(remote, "ISO-8859-1");
    EXPECT_EQ(read.Lines, lines);
    EXPECT_EQ(read.Encoding, encoding);

    // No encoding is passed here: the writer has to take it from the Encoding that the read
    // stored.
    WriteVersionFile(dir / "version.txt", read, "ISO-8859-1");
    EXPECT_EQ(test::ReadTextFile(dir / "version.txt"), remote);
  }
  // The s suffix keeps the zero bytes, at the first of which a plain literal would end. The
  // literal is split because \xFE1 would read as one escape.
  EXPECT_EQ(EncodeLines({"1"}, TEncoding::Utf16LE), "\xFF\xFE" "1\0\r\0\n\0"s);
  EXPECT_EQ(EncodeLines({"1.0", "x"}, TEncoding::Ansi, "ISO-8859-1"), "1.0\r\nx\r\n");
  // A character the charset lacks is written as '?'.
  EXPECT_EQ(EncodeLines({"5 €"}, TEncoding::Ansi, "ISO-8859-1"), "5 ?\r\n");
}

// IsCurrentVersion reads "version.txt" in the working directory.
class IsCurrentVersionTest : public testing::Test {
protected:
  void SetUp() override {
    FPrevious = std::filesystem::current_path();
    std::filesystem::current_path(FDir.Path());
  }
  // Runs before the fixture's members are destroyed, so the process has left FDir by then.
  void TearDown() override { std::filesystem::current_path(FPrevious); }
  test::TTempDir FDir;
  std::filesystem::path FPrevious;
};

TEST_F(IsCurrentVersionTest, LineOneMustEqualEveryCharacter) {
  struct TCase {
    std::string File;
    std::string Text;
    bool Current;
  };
  const TCase cases[] = {
      {"2.0\r\n", "2.0", true},
      {"2.0", "2.0", true},
      {"2.0\nhttp://x/\n", "2.0", true},
      {"\xEF\xBB\xBF" "2.0\r\n", "2.0", true}, // the mark is not part of the line
      {"2.0 \r\n", "2.0", false},
      {"2.0\r\n", "2.0 ", false},
      {" 2.0\r\n", "2.0", false},
      {"Beta\r\n", "beta", false},
      {"\r\n2.0\r\n", "", true},
  };
  for (const TCase& c : cases) {
    test::WriteTextFile(FDir / "version.txt", c.File);
    EXPECT_EQ(IsCurrentVersion(c.Text), c.Current) << testing::PrintToString(c.File) << " against " << c.Text;
  }
}

TEST_F(IsCurrentVersionTest, AnEmptyOrMissingFileRaises) {
  test::WriteTextFile(FDir / "version.txt", "");
  try {
    IsCurrentVersion("2.0");
    // Reached only if nothing was thrown; without it the test would pass silently.
    ADD_FAILURE() << "an empty file has no line 1";
  } catch (const EListIndexError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (0)");
  }
  // The relative name reaches the file in FDir, since SetUp made that the working directory.
  std::filesystem::remove("version.txt");
  EXPECT_THROW(IsCurrentVersion("2.0"), EFileError);
}

TEST(VersionFileLine, PastTheEndRaisesWithTheIndex) {
  const TVersionFile file = ReadVersionFile("2.0\r\n");
  // The closing line break starts no second line, so index 1 is already past the end.
  EXPECT_EQ(file.Line(0), "2.0");
  try {
    file.Line(1);
    ADD_FAILURE();
  } catch (const EListIndexError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
}

} // namespace
} // namespace ostrel
