/*
 * Walks a catalog once and turns each broken rule into a warning sentence. A row is first judged
 * alone, by its name, game file and page layout, then against earlier rows through two maps that
 * keep the first row seen for a key. One row can give several warnings, and a clash is reported on
 * the later row.
 */
#include "tools/CatalogRules.h"

#include "catalog/Catalog.h"
#include "catalog/Entry.h"
#include "play/PageLayout.h"

#include <exception>
#include <map>
#include <unordered_map>

namespace ostrel::tools {

namespace {

bool HasName(const TCatalog& info, int row) { return info.Line(row).find('=') != std::string::npos; }

// Any panel will do: the layout fails on a size token whatever the panel.
constexpr TPanelSize AnyPanel{1000, 700};

} // namespace

std::string RowName(const TCatalog& info, int row) {
  return "row " + std::to_string(row) + " \"" + std::string(info.Name(row)) + "\"";
}

std::vector<TCatalogWarning> CatalogWarnings(const TCatalog& info) {
  std::vector<TCatalogWarning> warnings;
  std::map<std::string, int> firstByKey;
  // cache file -> the first row whose thumbnail it holds
  std::unordered_map<std::string, int> cacheOwner;
  for (int row = 0; row < info.Count(); ++row) {
    const std::string name(info.Name(row));
    // Looked up by name, not by row: with "Snake=a" before "snake=b", row 1 is judged by the value
    // a.
    const std::string value = info.Value(name);
    const std::vector<std::string> tokens = EntryTokens(value);
    const std::string entry = RowName(info, row);

    if (!HasName(info, row))
      warnings.push_back({row, TCatalogWarning::EAbout::Entry, "", "row " + std::to_string(row) + " has no name (no \" - \" or \"=\")"});
    if (tokens.empty() || tokens[0].empty())
      warnings.push_back({row, TCatalogWarning::EAbout::Entry, "", entry + " names no game file: its page is the content folder itself"});
    // Only whether the layout throws matters; its result is dropped. Catching per row lets the
    // remaining checks and rows go on.
    try {
      TBrowserLayout layout;
      LayoutBrowser(tokens, AnyPanel, layout);
    } catch (const std::exception& e) {
      warnings.push_back({row, TCatalogWarning::EAbout::Entry, "", entry + ": a game start fails: " + e.what()});
    }

    const std::string thumbnail = ThumbnailName(value);
    const std::string cacheFile = CacheFileName(thumbnail);
    // An existing owner stays in place, so later rows are compared with the first one, not with
    // the previous one.
    const auto [owner, first] = cacheOwner.try_emplace(cacheFile, row);
    if (!first) {
      const std::string ownerThumbnail = ThumbnailName(info.Value(info.Name(owner->second)));
      if (ownerThumbnail != thumbnail)
        warnings.push_back({row, TCatalogWarning::EAbout::Thumbnail, thumbnail,
                            entry + " shares the cache file " + cacheFile + " with " + RowName(info, owner->second) +
                                " (thumbnail " + ownerThumbnail + "): one of them shows the other's picture"});
    }

    // Comes after the thumbnail check, which covers nameless rows too; only named rows enter
    // firstByKey.
    if (!HasName(info, row)) continue; // names nothing, warned above
    // For Snake, SNAKE and snake in rows 0 to 2, rows 1 and 2 both point to row 0.
    const auto [same, inserted] = firstByKey.try_emplace(TNameCollator::Instance().Key(name), row);
    if (!inserted)
      warnings.push_back({row, TCatalogWarning::EAbout::Entry, "",
                          entry + " equals " + RowName(info, same->second) + " up to letter case and uses that row's value"});
  }
  return warnings;
}

} // namespace ostrel::tools
