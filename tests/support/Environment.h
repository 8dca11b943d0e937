#pragma once

#include <map>
#include <optional>
#include <string>

namespace ostrel::test {

// Sets environment variables for as long as the object lives, then puts
// back what was there.
class TEnvironment {
public:
  TEnvironment() = default;
  ~TEnvironment();
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

  // A null value removes the variable.
  void Set(const std::string& name, const char* value);

private:
  std::map<std::string, std::optional<std::string>> FSaved;
};

// Sets (or, for a null value, removes) a variable for the rest of the run.
void SetEnvironment(const std::string& name, const char* value);

} // namespace ostrel::test
