#pragma once

#include "tests/support/Environment.h"
#include "tests/support/Nginx.h"
#include "tests/support/TempDir.h"

#include <string>

namespace ostrel::test {

// A test CA and server certificates made for one test in a folder of its own
// (make-test-certs names them: "good", "stranger", "other-host", "expired").
class TTestCertificates {
public:
  TTestCertificates();
  TTestCertificates(const TTestCertificates&) = delete;
  TTestCertificates& operator=(const TTestCertificates&) = delete;

  std::string CaFile() const { return FDir / "ca.pem"; }
  std::string Certificate(const std::string& name) const { return FDir / (name + ".pem"); }
  TNginxTls ForNginx(const std::string& name) const { return {Certificate(name), FDir / (name + ".key")}; }

  // From now on OpenSSL in this process and its children reads the test CA
  // in place of the system's bundle (SSL_CERT_FILE; the system's folder of
  // certificates still counts), until the object goes.
  void Trust();

private:
  TTempDir FDir;
  TEnvironment FEnvironment;
};

} // namespace ostrel::test
