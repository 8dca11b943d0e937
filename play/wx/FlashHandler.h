#pragma once

#include <functional>
#include <string>
#include <string_view>

class wxWebView;

namespace ostrel {

// Serves the program's own scheme in `browser` (the Flash wrapper page,
// Ruffle's files, the swf of a catalog game from `contentBase`). Register
// before the browser's first page load.
void RegisterFlashHandler(wxWebView& browser, const std::string& contentBase,
                          std::function<bool(std::string_view gameFile)> isGameFile);

} // namespace ostrel
