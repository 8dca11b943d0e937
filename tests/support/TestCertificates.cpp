/*
 * Fills the object's own folder with certificates by running the OSTREL_MAKE_TEST_CERTS script on
 * it, and throws when that does not succeed. The POSIX build waits for the script's exit status;
 * the Windows build has the host run it and watches for a mark file.
 */
#include "tests/support/TestCertificates.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#ifdef _WIN32
#include "base/Path.h"
#include "tests/support/HostProgram.h"

#include <chrono>
#include <filesystem>
#include <thread>
#else
#include <sys/wait.h>
#endif

namespace ostrel::test {

#ifdef _WIN32
// Under wine the build machine's script makes them; a mark file says it is done.
TTestCertificates::TTestCertificates() {
  const std::string hostDir = HostPath(FDir.Path());
  const std::string mark = FDir / "made";
  const auto made = [&] {
    std::error_code ec;
    return std::filesystem::exists(FileSystemPath(mark), ec);
  };
  // sh gets the script as $0 and the folder as $1, so spaces in either do no harm. The && makes
  // the mark only after the script succeeded, so a failing script shows up as the timeout below.
  if (hostDir.empty() ||
      !StartHostProgram("/bin/sh", {"-c", "\"$0\" \"$1\" && : >\"$1/made\"", OSTREL_MAKE_TEST_CERTS, hostDir}))
    throw std::runtime_error("cannot make the test certificates with " OSTREL_MAKE_TEST_CERTS);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!made()) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("cannot make the test certificates with " OSTREL_MAKE_TEST_CERTS);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
#else
TTestCertificates::TTestCertificates() {
  const std::string command = std::string("'") + OSTREL_MAKE_TEST_CERTS + "' '" + FDir.Path() + "'";
  const int status = std::system(command.c_str());
  // WEXITSTATUS means something only once WIFEXITED holds, hence the order.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("cannot make the test certificates with " OSTREL_MAKE_TEST_CERTS);
}
#endif

void TTestCertificates::Trust() { FEnvironment.Set("SSL_CERT_FILE", CaFile().c_str()); }

} // namespace ostrel::test
