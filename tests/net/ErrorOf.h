#pragma once

#include "base/Errors.h"
#include "net/Http.h"

#include <string>

namespace ostrel::test {

// The text of the error that `Get` raises, or "" when it succeeds.
inline std::string ErrorOf(THttpClient& client, const std::string& address, std::string* body = nullptr) {
  std::string sink;
  try {
    client.Get(address, body ? *body : sink);
  } catch (const EOstrelError& e) {
    return e.what();
  }
  return "";
}

} // namespace ostrel::test
