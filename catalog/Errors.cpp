#include "catalog/Errors.h"

namespace ostrel {

std::string ErrorBoxText(const std::string& message) {
  // Any byte of a multi-byte UTF-8 character is above ".", as the character is.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

} // namespace ostrel
