/*
 * The parts of the file layer that need no system call of their own: the error for a non-regular
 * file, and a read loop built on Read.
 */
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
  // Error codes compare categories by address, so one static instance keeps these codes equal.
  static const TNotRegularCategory category;
  return {1, category};
}

std::error_code TFile::ReadToEnd(std::string& bytes) {
  char buffer[65536];
  for (;;) {
    std::error_code error;
    const std::size_t n = Read(buffer, sizeof buffer, error);
    if (error) return error;
    if (n == 0) return {};
    bytes.append(buffer, n);
  }
}

} // namespace ostrel
