#include "tests/support/Mounts.h"

// Windows has no mount namespaces: the tests that mount are Linux's own.
namespace ostrel::test {

namespace {

const char* NoMounts = "this system has no mount namespaces";

} // namespace

bool EnterPrivateMountNamespace() { return false; }

std::string TMounts::Bind(const std::string&, const std::string&) { return NoMounts; }

std::string TMounts::BindReadOnly(const std::string&) { return NoMounts; }

std::string TMounts::SmallFileSystem(const std::string&, std::size_t) { return NoMounts; }

void TMounts::UnmountAll() { FMounted.clear(); }

} // namespace ostrel::test
