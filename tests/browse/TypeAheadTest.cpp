#include "browse/TypeAhead.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ostrel {
namespace {

TEST(NameBeginsWithTest, ComparesAsTheListsNamesDo) {
  const struct {
    const char *Name, *Prefix;
    bool Begins;
  } cases[] = {
      {"Tank Wars", "t", true},  {"Tank Wars", "TANK W", true}, {"tank", "Tank", true}, {"Tank", "Tanks", false},
      {"Äpfel", "ä", true},      {"Äpfel", "a", false}, // accents count, as in the list's order
      {"Zebra", "", true},       {"", "a", false},      {"Über", "üb", true},
  };
  for (const auto& c : cases) EXPECT_EQ(NameBeginsWith(c.Name, c.Prefix), c.Begins) << c.Name << " / " << c.Prefix;
}

class TypeAheadTest : public testing::Test {
protected:
  std::vector<std::string> FRows{"Apple", "tank", "Tank Wars", "Target", "apricot", "Zebra"};
  TTypeAhead FTypeAhead;
  int FSelected = 0;
  // Types `letters` one every `gapMs`, starting at `timeMs`, selecting as it goes.
  int Type(const std::string& letters, std::uint32_t timeMs, std::uint32_t gapMs = 100) {
    for (const char c : letters) {
      const int row = FTypeAhead.Type(std::string(1, c), timeMs, static_cast<int>(FRows.size()), FSelected,
                                      [&](int i) { return FRows[static_cast<size_t>(i)]; });
      if (row >= 0) FSelected = row;
      timeMs += gapMs;
    }
    return FSelected;
  }
};

TEST_F(TypeAheadTest, LettersTypedTogetherFindTheNextRowThatBeginsWithThem) {
  EXPECT_EQ(Type("t", 1000), 1);      // the next row after the selected one
  EXPECT_EQ(Type("ar", 1100), 3);     // "tar": from the selected row on
  EXPECT_EQ(Type("T", 5000), 1);      // after a pause: a new search, wrapping around the end
  EXPECT_EQ(Type("T", 6500), 2);      // the same letter again goes on to the next such row
  EXPECT_EQ(Type("ank", 6600), 2);    // "Tank" still matches the selected row: it stays
  EXPECT_EQ(Type("q", 9000), 2);      // nothing begins with it: the selection stays
  EXPECT_EQ(Type("ap", 12000), 4);    // "ap": past "Apple", the next from row 2 on
  EXPECT_EQ(Type("tank w", 20000), 2);
  EXPECT_EQ(FTypeAhead.Typed(), "tank w");
}

TEST_F(TypeAheadTest, APauseEndsTheSearch) {
  EXPECT_EQ(Type("z", 1000), 5);
  EXPECT_EQ(Type("a", 1000 + TypeAheadPauseMs), 5); // "za": within the pause, nothing
  EXPECT_EQ(Type("a", 1000 + 2 * TypeAheadPauseMs + 1), 0); // a new search for "a"
  // Across the time stamp's wrap.
  EXPECT_EQ(Type("t", 0xFFFFFFF0u), 1);
  EXPECT_EQ(Type("ar", 0x10u), 3);
}

TEST_F(TypeAheadTest, NoRowsOrNoSelection) {
  FSelected = -1;
  EXPECT_EQ(Type("a", 1000), 0); // from the first row on
  FRows.clear();
  FSelected = -1;
  EXPECT_EQ(Type("a", 5000), -1);
}

} // namespace
} // namespace ostrel
