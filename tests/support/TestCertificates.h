#pragma once

#include "tests/support/Nginx.h"
#include "tests/support/TempDir.h"

#include <optional>
#include <string>

namespace ostrel::test {

// A test CA and server certificates made for one test in a folder of its own
// (make-test-certs names them: "good", "stranger", "other-host", "expired").
class TTestCertificates {
public:
  TTestCertificates();
  ~TTestCertificates();
  TTestCertificates(const TTestCertificates&) = delete;
  TTestCertificates& operator=(const TTestCertificates&) = delete;

  std::string CaFile() const { return FDir / "ca.pem"; }
  std::string Certificate(const std::string& name) const { return FDir / (name + ".pem"); }
  TNginxTls ForNginx(const std::string& name) const { return {Certificate(name), FDir / (name + ".key")}; }

  // From now on OpenSSL in this process and its children trusts the test CA
  // besides the system's store (SSL_CERT_FILE), until the object goes.
  void Trust();

private:
  TTempDir FDir;
  std::optional<std::string> FSavedCertFile;
  bool FTrusted = false;
};

} // namespace ostrel::test
