// Windows only: the layer's UTF-8 at the system's UTF-16 calls, its error
// texts, and the access list of what only its user may use.
#include "base/Wide.h"

#include "base/File.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

TEST(Wide, Utf8AndUtf16BothWays) {
  // Cyrillic (a windows-1251 catalog's names), CJK, and one character of two UTF-16 units.
  const std::string names[] = {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0.jpg", "\xE6\xBC\xA2\xE5\xAD\x97", "\xF0\x9F\x8E\xAE", ""};
  for (const std::string& name : names) EXPECT_EQ(Narrow(Widen(name)), name);
  EXPECT_EQ(Widen("\xF0\x9F\x8E\xAE").size(), 2u);
  EXPECT_EQ(Widen("\xD0\x98").size(), 1u);
  EXPECT_EQ(Widen("a\xFF" "b"), L"a\xFFFD" L"b") << "an invalid byte becomes U+FFFD";
}

// NTFS counts UTF-16 units: one for a character of up to three UTF-8
// bytes, two for one of four.
TEST(Wide, FileNamesAreMeasuredInUtf16Units) {
  EXPECT_EQ(MaxFileNameLength(), 255u);
  EXPECT_EQ(FileNameLength("a.jpg"), 5u);
  EXPECT_EQ(FileNameLength("\xD0\x98\xE6\xBC\xA2\xF0\x9F\x8E\xAE"), 4u);
  const std::string name = "\xD0\x98\xE6\xBC\xA2\xF0\x9F\x8E\xAE";
  EXPECT_EQ(FileNameLength(name), Widen(name).size());
}

TEST(Wide, SystemPathsTakeEitherSeparatorAndAnyLength) {
  EXPECT_EQ(SystemPath("C:/a/b.jpg"), L"C:\\a\\b.jpg");
  EXPECT_EQ(SystemPath("relative/x"), L"relative\\x");
  const std::string longPath = "C:/" + std::string(300, 'a');
  EXPECT_EQ(SystemPath(longPath), L"\\\\?\\C:\\" + std::wstring(300, L'a'));
}

TEST(Wide, FilesWithNamesBeyondTheCodePage) {
  test::TTempDir dir;
  const std::string path = dir / "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0-\xE6\xBC\xA2.jpg";
  std::error_code error;
  TFile file = TFile::CreateNew(path, TFileAccess::Shared, error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_FALSE(file.Write("picture", 7));
  file.Close();
  EXPECT_TRUE(FileExists(path));
  std::vector<std::string> names;
  ASSERT_TRUE(ForEachFileIn(dir.Path(), [&](std::string_view name) {
    names.emplace_back(name);
    return true;
  }));
  EXPECT_EQ(names, std::vector<std::string>{"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0-\xE6\xBC\xA2.jpg"});
  EXPECT_FALSE(RemoveFile(path));
  EXPECT_FALSE(FileExists(path));
}

TEST(Wide, ErrorTextsAreTheSystemsWithoutTheFullStop) {
  const std::string text = SystemError(ERROR_FILE_NOT_FOUND).message();
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '.');
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(SystemError(ERROR_FILE_NOT_FOUND), std::errc::no_such_file_or_directory);
  EXPECT_EQ(SystemError(ERROR_ACCESS_DENIED), std::errc::permission_denied);
}

// The list itself, as the system reads it back: wine keeps none on disk, so
// this is where it is checked there.
TEST(Wide, PrivateSecurityGrantsThisUserAloneAndInheritsNothing) {
  const std::wstring sid = CurrentUserSid();
  ASSERT_TRUE(sid.starts_with(L"S-1-")) << Narrow(sid);
  for (const bool folder : {false, true}) {
    TPrivateSecurity security(folder);
    ASSERT_TRUE(security.Attributes());
    EXPECT_FALSE(security.Attributes()->bInheritHandle);
    wchar_t* text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(security.Attributes()->lpSecurityDescriptor,
                                                                       SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                       &text, nullptr));
    const std::wstring dacl = text;
    ::LocalFree(text);
    EXPECT_EQ(dacl, L"D:P(A;" + std::wstring(folder ? L"OICI" : L"") + L";FA;;;" + sid + L")") << folder;
  }
}

} // namespace
} // namespace ostrel
