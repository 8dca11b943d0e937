/*
 * Changes environment variables through one helper for both platforms, which the guard object also
 * uses to restore them.
 */
#include "tests/support/Environment.h"

#include <cstdlib>

namespace ostrel::test {

void SetEnvironment(const std::string& name, const char* value) {
#ifdef _WIN32
  // An empty value removes it there.
  ::_putenv_s(name.c_str(), value ? value : "");
#else
  value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
#endif
}

TEnvironment::~TEnvironment() {
  for (const auto& [name, value] : FSaved) SetEnvironment(name, value ? value->c_str() : nullptr);
}

void TEnvironment::Set(const std::string& name, const char* value) {
  // Only the first Set of a name saves: after "a", then "b", the value from before "a" comes back.
  if (!FSaved.count(name)) {
    const char* old = std::getenv(name.c_str());
    FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  SetEnvironment(name, value);
}

} // namespace ostrel::test
