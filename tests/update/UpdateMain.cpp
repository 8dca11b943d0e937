// The update tests' own entry: a private mount namespace, so that the
// read-only binds and small filesystems the tests mount go with the process,
// and the test process adopts the copies that updated programs start.
#include "tests/update/UpdateTest.h"

#include "tests/support/Child.h"
#include "tests/support/Mounts.h"

namespace ostrel::test {

bool& CanMount() {
  static bool can = false;
  return can;
}

} // namespace ostrel::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Before any thread exists: a process with threads can't leave its namespace.
  ostrel::test::CanMount() = ostrel::test::EnterPrivateMountNamespace();
  ostrel::test::AdoptOrphans();
  return RUN_ALL_TESTS();
}
