#include "catalog/Errors.h"

#include "catalog/Text.h"

namespace ostrel {

std::string ErrorBoxText(const std::string& message) {
  // A server's reason phrase or a path may hold bytes that are no UTF-8;
  // the box shows them as U+FFFD rather than showing nothing.
  std::string text = ToValidUtf8(message);
  // Any byte of a multi-byte UTF-8 character is above ".", as the character is.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

} // namespace ostrel
