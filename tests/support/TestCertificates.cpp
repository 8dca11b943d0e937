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

TTestCertificates::~TTestCertificates() {
  if (!FTrusted) return;
  if (FSavedCertFile)
    ::setenv("SSL_CERT_FILE", FSavedCertFile->c_str(), 1);
  else
    ::unsetenv("SSL_CERT_FILE");
}

void TTestCertificates::Trust() {
  if (!FTrusted) {
    if (const char* saved = std::getenv("SSL_CERT_FILE")) FSavedCertFile = saved;
    FTrusted = true;
  }
  ::setenv("SSL_CERT_FILE", CaFile().c_str(), 1);
}

} // namespace ostrel::test
