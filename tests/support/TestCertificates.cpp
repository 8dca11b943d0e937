#include "tests/support/TestCertificates.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

namespace ostrel::test {

TTestCertificates::TTestCertificates() {
  const std::string command = std::string("'") + OSTREL_MAKE_TEST_CERTS + "' '" + FDir.Path() + "'";
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("cannot make the test certificates with " OSTREL_MAKE_TEST_CERTS);
}

void TTestCertificates::Trust() { FEnvironment.Set("SSL_CERT_FILE", CaFile().c_str()); }

} // namespace ostrel::test
