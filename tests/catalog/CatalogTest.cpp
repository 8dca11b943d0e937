#include "catalog/Catalog.h"

#include "tests/support/CatalogText.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::CatalogFromText;

TEST(Catalog, LinesNamesAndValues) {
  const TCatalog info = CatalogFromText("Game One - game1.swf 800 600\r\n"
                                        "Red - Blue - rb.swf\n"
                                        "A - B - C\r"
                                        "no separator\r\n"
                                        "Direct=x.swf - y\r\n"
                                        " -  - \r\n"
                                        "a -- b - c\r\n");
  const std::vector<std::string> lines = {"Game One=game1.swf 800 600", "Red=Blue=rb.swf", "A=B=C", "no separator",
                                          "Direct=x.swf=y", "==", "a -- b=c"};
  EXPECT_EQ(info.Lines(), lines);
  EXPECT_EQ(info.Name(0), "Game One");
  EXPECT_EQ(info.Value("Game One"), "game1.swf 800 600");
  EXPECT_EQ(info.Value("Red"), "Blue=rb.swf");
  EXPECT_EQ(info.Value("A"), "B=C");
  EXPECT_EQ(info.Name(3), "");
  EXPECT_EQ(info.Name(5), "");
  EXPECT_EQ(info.Value(""), "="); // the first line that begins with "="
}

// Bytes that decoding changes (a mark, the code page, a NUL) are decoded
// before the separators are replaced; plain UTF-8 is read as it stands.
TEST(Catalog, SeparatorsAreReplacedInTheDecodedText) {
  using namespace std::string_literals;
  const struct {
    std::string Bytes;
    std::vector<std::string> Lines;
  } cases[] = {
      {"\xEF\xBB\xBF\xD0\x9A\xD0\xBE\xD1\x82 - a.swf\r\n", {"Кот=a.swf"}},
      {"\xCA\xEE\xF2 - b.swf\r\n\xCA\xE8\xF2 - c.swf", {"Кот=b.swf", "Кит=c.swf"}},
      {"A - a\r\n\0B - b\r\n"s, {"A=a"}},
      {"\xD0\x9A\xD0\xBE\xD1\x82 - d.swf", {"Кот=d.swf"}},
  };
  for (const auto& c : cases) {
    TCatalog info;
    info.Load(c.Bytes, "windows-1251");
    EXPECT_EQ(info.Lines(), c.Lines) << testing::PrintToString(c.Bytes);
  }
}

TEST(Catalog, FirstLineWhoseNameEqualsIgnoringCase) {
  const TCatalog info = CatalogFromText("Snake=first.swf\nSNAKE=second.swf\nno value line\nÄrger=umlaut.swf\nnull=\n");
  const std::pair<std::string, std::string> cases[] = {
      {"Snake", "first.swf"}, {"snake", "first.swf"}, {"SNAKE", "first.swf"}, {"sNaKe", "first.swf"},
      {"ärger", "umlaut.swf"}, {"ÄRGER", "umlaut.swf"},
      {"Arger", ""},  // accents count
      {"Snake ", ""}, // nothing is trimmed
      {"missing", ""}, {"null", ""},
      {"", ""}, // no line begins with "=", and a line without "=" names nothing
  };
  for (const auto& [name, value] : cases) EXPECT_EQ(info.Value(name), value) << name;
  EXPECT_EQ(info.IndexOfName("snake"), 0);
  EXPECT_EQ(info.IndexOfName("NULL"), 4);
  EXPECT_EQ(info.IndexOfName("no value line"), std::nullopt);
}

// Start-up looks every line's name up in catalog order; repeated names,
// lines without a name and jumps back must still find the first line.
TEST(Catalog, LookupsInAnyOrderFindTheFirstLine) {
  const TCatalog info = CatalogFromText("a=1\nB=2\nno value line\nb=3\nc=4\nA=5\nd=6\n");
  const std::pair<const char*, int> lookups[] = {{"a", 0}, {"B", 1}, {"b", 1}, {"c", 4}, {"A", 0}, {"d", 6},
                                                 {"c", 4}, {"d", 6}, {"e", -1}, {"a", 0}, {"b", 1}, {"B", 1}};
  for (const auto& [name, line] : lookups) EXPECT_EQ(info.IndexOfName(name).value_or(-1), line) << name;
}

// The index is made in pieces of a couple of thousand lines; a name's first
// line and a later one that equals it may lie in different pieces.
TEST(Catalog, EveryLinesNamedValueIsThatOfItsNamesFirstLine) {
  std::vector<std::string> lines;
  for (int i = 0; i < 7000; ++i) lines.push_back("Game " + std::to_string(i) + "=g" + std::to_string(i) + ".swf");
  const std::pair<int, std::string> changed[] = {
      {2047, "no value line"}, // a line without "=" names the empty name...
      {2048, "=empty.swf"},    // ...whose first line comes after it
      {4500, "GAME 7=late.swf"},
      {6999, "game 2047=last.swf"}, // its first line names nothing: this one is the first
      {5000, "=again.swf"},
  };
  for (const auto& [line, text] : changed) lines[static_cast<size_t>(line)] = text;
  TCatalog info;
  info.SetLines(lines);
  const std::pair<int, std::string> expected[] = {
      {0, "g0.swf"},        {7, "g7.swf"},        {4500, "g7.swf"},     {2047, "empty.swf"},
      {2048, "empty.swf"},  {5000, "empty.swf"},  {6999, "last.swf"},   {6998, "g6998.swf"},
  };
  for (const auto& [line, value] : expected) EXPECT_EQ(info.NamedValue(line), value) << "line " << line;
  for (int i = 0; i < info.Count(); ++i)
    ASSERT_EQ(info.NamedValue(i), info.Value(info.Name(i))) << "line " << i;
}

TEST(Catalog, IndexFollowsNewLines) {
  TCatalog info = CatalogFromText("a=1\nb=2\n");
  EXPECT_EQ(info.Value("b"), "2");
  info.SetLines({"b=3", "a=4", "B=5"});
  EXPECT_EQ(info.Value("B"), "3");
  EXPECT_EQ(info.IndexOfName("a"), 1);
  EXPECT_EQ(info.NamedValue(2), "3");
  info.Clear();
  EXPECT_EQ(info.Count(), 0);
  EXPECT_EQ(info.Value("a"), "");
}

} // namespace
} // namespace ostrel
