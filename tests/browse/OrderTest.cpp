/*
 * Sorts small catalogs in place with SortByName and checks the result through both Lines and
 * RowNames, which must agree index by index. RestoreSerialOrder then has to undo the sort, given
 * the original text again. The remaining cases cover lines that have no name, a catalog without
 * lines and the header caption.
 */
#include "browse/Order.h"

#include "catalog/Catalog.h"
#include "tests/support/CatalogText.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::CatalogFromText;

TEST(OrderTest, SortsByNameAloneWithTiesInCatalogOrder) {
  // Names that a whole-line sort would order otherwise: a prefix of another
  // name ("=" against " "), names equal up to case, hyphens and apostrophes.
  const TCatalog serial = CatalogFromText("Tank Wars - b.swf\r\n"
                                          "tank - c.swf\r\n"
                                          "Tank - a.swf\r\n"
                                          "Apple - z.swf\r\n"
                                          "re-play - r1.swf\r\n"
                                          "replay - r2.swf\r\n"
                                          "TANK - d.swf\r\n"
                                          "it's - i1.swf\r\n"
                                          "its - i2.swf\r\n");
  // SortByName reorders its argument, so the untouched copy in serial stays as the expected result
  // of the restore.
  TCatalog info = serial;
  SortByName(info);
  // The three spellings of "tank" tie and keep their loaded order c, a, d; "Tank Wars" follows
  // them because it is longer.
  EXPECT_EQ(info.Lines(), (std::vector<std::string>{"Apple=z.swf", "it's=i1.swf", "its=i2.swf", "re-play=r1.swf",
                                                    "replay=r2.swf", "tank=c.swf", "Tank=a.swf", "TANK=d.swf",
                                                    "Tank Wars=b.swf"}));

  // Row = catalog index: every row names its line, and each row's name
  // sorts no later than the next one's.
  const std::vector<std::string> rows = RowNames(info);
  // The loop below indexes rows by catalog line, so a wrong size has to stop the test here.
  ASSERT_EQ(rows.size(), 9u);
  for (int i = 0; i < info.Count(); ++i) EXPECT_EQ(rows[static_cast<size_t>(i)], info.Name(i));
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(TNameCollator::Instance().Compare(rows[i - 1], rows[i]), 0) << i;

  RestoreSerialOrder(info, "Tank Wars - b.swf\r\ntank - c.swf\r\nTank - a.swf\r\nApple - z.swf\r\nre-play - r1.swf\r\n"
                           "replay - r2.swf\r\nTANK - d.swf\r\nit's - i1.swf\r\nits - i2.swf\r\n");
  EXPECT_EQ(info.Lines(), serial.Lines());
}

TEST(OrderTest, LinesWithoutANameAndAnEmptyCatalog) {
  TCatalog info = CatalogFromText("Zed - z.swf\r\nno separator\r\n - empty.swf\r\nAce - a.swf\r\n");
  SortByName(info);
  // Both "no separator" and "=empty.swf" have an empty name, so they tie, stay in loaded order and
  // come before "Ace".
  EXPECT_EQ(info.Lines(), (std::vector<std::string>{"no separator", "=empty.swf", "Ace=a.swf", "Zed=z.swf"}));
  EXPECT_EQ(RowNames(info), (std::vector<std::string>{"", "", "Ace", "Zed"}));
  TCatalog empty;
  SortByName(empty);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_TRUE(RowNames(empty).empty());
}

TEST(OrderTest, HeaderNamesTheOrderAClickSwitchesTo) {
  EXPECT_STREQ(OrderHeaderText(false), "Alphabetical");
  EXPECT_STREQ(OrderHeaderText(true), "Serial");
}

} // namespace
} // namespace ostrel
