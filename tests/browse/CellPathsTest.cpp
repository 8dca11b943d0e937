/*
 * Checks how list cells map to picture paths and how many of those paths are remembered. A path is
 * worked out from the catalog on first request and then repeated, even if the catalog changes,
 * until the cells are cleared.
 */
#include "browse/CellPaths.h"

#include "catalog/Catalog.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(CellPathsTest, EachCellsPathIsThatOfTheFirstLineWithItsName) {
  TCatalog info;
  info.Load("Puzzle - new/puzzle.swf\r\nTank - tank.swf 640 480\r\npuzzle - other.swf\r\n");
  TCellPaths cells;
  EXPECT_EQ(cells.Path(info, "/cache/", 0), "/cache/puzzle.jpg");
  EXPECT_EQ(cells.Path(info, "/cache/", 1), "/cache/tank.jpg");
  // The match ignores case, so this line gets puzzle.jpg although its own file is other.swf.
  EXPECT_EQ(cells.Path(info, "/cache/", 2), "/cache/puzzle.jpg"); // by name: the first "Puzzle"'s
  EXPECT_EQ(cells.Known(), 3u);

  // Kept until cleared: another order gives other cells.
  info.SetLines({"Tank=tank.swf", "Puzzle=new/puzzle.swf"});
  EXPECT_EQ(cells.Path(info, "/cache/", 0), "/cache/puzzle.jpg");
  cells.Clear();
  EXPECT_EQ(cells.Path(info, "/cache/", 0), "/cache/tank.jpg");
  // Only cell 0 was asked for since clearing.
  EXPECT_EQ(cells.Known(), 1u);
}

TEST(CellPathsTest, AHugeCatalogKeepsAtMostSoManyCells) {
  std::string catalog;
  // Three times the limit, so walking the cells in order must make the cache drop some.
  for (int i = 0; i < 3 * static_cast<int>(TCellPaths::MaxKnown); ++i)
    catalog += "Game " + std::to_string(i) + " - g" + std::to_string(i) + ".swf\r\n";
  TCatalog info;
  info.Load(catalog);
  TCellPaths cells;
  for (int i = 0; i < info.Count(); ++i) {
    ASSERT_EQ(cells.Path(info, "/c/", i), "/c/g" + std::to_string(i) + ".jpg");
    ASSERT_LE(cells.Known(), TCellPaths::MaxKnown);
  }
  EXPECT_EQ(cells.Path(info, "/c/", 5), "/c/g5.jpg"); // forgotten, and worked out again
}

} // namespace
} // namespace ostrel
