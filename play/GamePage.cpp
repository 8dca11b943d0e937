#include "play/GamePage.h"

#include "base/Text.h"
#include "catalog/Entry.h"
#include "play/Flash.h"

namespace ostrel {

std::string GamePageAddress(const std::string& contentBase, std::string_view name,
                            const std::vector<std::string>& tokens) {
  const std::string_view gameFile = tokens.empty() ? std::string_view() : std::string_view(tokens[0]);
  // No browser plays Flash any more: those games go to our own Ruffle page.
  if (IsFlashGame(gameFile)) return FlashWrapperAddress(gameFile);
  return GameAddress(contentBase, name, gameFile);
}

bool IsWebAddress(std::string_view address) {
  const size_t colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = Lower(address.substr(0, colon));
  return scheme == "http" || scheme == "https";
}

} // namespace ostrel
