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

TEST(Catalog, IndexFollowsNewLines) {
  TCatalog info = CatalogFromText("a=1\nb=2\n");
  EXPECT_EQ(info.Value("b"), "2");
  info.SetLines({"b=3", "a=4", "B=5"});
  EXPECT_EQ(info.Value("B"), "3");
  EXPECT_EQ(info.IndexOfName("a"), 1);
  info.Clear();
  EXPECT_EQ(info.Count(), 0);
  EXPECT_EQ(info.Value("a"), "");
}

} // namespace
} // namespace ostrel
