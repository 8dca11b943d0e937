#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The one place that decides which page a game opens: the address Start
// navigates the browser to, from the entry's name and tokens. An entry
// without tokens has an empty game file.
std::string GamePageAddress(const std::string& contentBase, std::string_view name,
                            const std::vector<std::string>& tokens);

// A page's request for a new window opens only these: "http" or "https"
// before the first ":", letters in any case.
bool IsWebAddress(std::string_view address);

} // namespace ostrel
