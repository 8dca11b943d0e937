#include "base/File.h"

namespace ostrel {

namespace {

class TNotRegularCategory : public std::error_category {
public:
  const char* name() const noexcept override { return "ostrel file"; }
  std::string message(int) const override { return "Not a regular file"; }
};

} // namespace

std::error_code NotRegularFile() {
  static const TNotRegularCategory category;
  return {1, category};
}

} // namespace ostrel
