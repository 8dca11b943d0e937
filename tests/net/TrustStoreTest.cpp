// Which roots the client trusts: the folder SSL_CERT_DIR names, and on
// Windows the system's own store.
#include "net/Http.h"
#include "net/TrustStore.h"

#include "tests/support/Environment.h"
#include "tests/support/Nginx.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>
// wincrypt.h before OpenSSL's headers, which take back the names it defines.
#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#endif
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace ostrel {
namespace {

using TX509 = std::unique_ptr<X509, decltype(&X509_free)>;

TX509 ReadCertificate(const std::string& path) {
  const std::string pem = test::ReadTextFile(path);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  TX509 x509(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!x509) throw std::runtime_error("no certificate in " + path);
  return x509;
}

// What the client makes of one request: "" or the error's text.
std::string Fetch(const std::string& address) {
  THttpClient client;
  try {
    return client.GetText(address) == "x" ? "" : "another body";
  } catch (const EOstrelError& e) {
    return e.what();
  }
}

const std::string Untrusted = "SSL certificate problem: unable to get local issuer certificate";

class TrustStoreTest : public testing::Test {
protected:
  TrustStoreTest() : FNginx("", FCertificates.ForNginx("good")) {
    FNginx.Put("_flashers_/x.txt", "x");
    FEnvironment.Set("SSL_CERT_FILE", nullptr);
    FEnvironment.Set("SSL_CERT_DIR", nullptr);
  }
  test::TTestCertificates FCertificates;
  test::TNginx FNginx;
  test::TEnvironment FEnvironment;
};

// A folder of roots under their hash names, as OpenSSL's c_rehash leaves it.
TEST_F(TrustStoreTest, TheFolderThatSslCertDirNames) {
  test::TTempDir withCa, empty;
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(ReadCertificate(FCertificates.CaFile()).get()));
  test::WriteTextFile(withCa / name, test::ReadTextFile(FCertificates.CaFile()));
  test::WriteTextFile(empty / "unrelated.pem", test::ReadTextFile(FCertificates.CaFile()));
  struct TCase {
    const test::TTempDir& Dir;
    std::string Error;
  };
  for (const TCase& c : {TCase{withCa, ""}, TCase{empty, Untrusted}}) {
    FEnvironment.Set("SSL_CERT_DIR", c.Dir.Path().c_str());
    EXPECT_EQ(Fetch(FNginx.Address("/_flashers_/x.txt")), c.Error) << c.Dir.Path();
  }
}

#ifdef _WIN32
// The DER bytes of every certificate in a context's store.
std::set<std::string> CertificatesOf(SSL_CTX* context) {
  std::set<std::string> certificates;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(context));
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    if (X509* x509 = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i))) {
      unsigned char* der = nullptr;
      const int size = i2d_X509(x509, &der);
      certificates.emplace(reinterpret_cast<const char*>(der), size);
      OPENSSL_free(der);
    }
  }
  return certificates;
}

// OpenSSL 3.0 does not read the system's store by itself. (Windows asks the
// user before a root joins the store, and wine's store is the build
// machine's bundle, so the test compares what the context holds instead of
// trusting a root of its own.)
TEST_F(TrustStoreTest, TheSystemStoreOnWindows) {
  std::set<std::string> roots;
  HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
  ASSERT_TRUE(store);
  for (PCCERT_CONTEXT c = nullptr; (c = ::CertEnumCertificatesInStore(store, c));)
    roots.emplace(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded);
  ::CertCloseStore(store, 0);
  ASSERT_FALSE(roots.empty()) << "no roots in the system's store";

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  UseSystemTrustStore(context.get());
  EXPECT_EQ(CertificatesOf(context.get()), roots);

  // The variables stand in for the store where they are set: the bundle
  // alone, and a folder that OpenSSL reads only when it looks a name up.
  FEnvironment.Set("SSL_CERT_FILE", FCertificates.CaFile().c_str());
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> withFile(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  UseSystemTrustStore(withFile.get());
  unsigned char* ca = nullptr;
  const int size = i2d_X509(ReadCertificate(FCertificates.CaFile()).get(), &ca);
  EXPECT_EQ(CertificatesOf(withFile.get()), std::set<std::string>{std::string(reinterpret_cast<const char*>(ca), size)});
  OPENSSL_free(ca);
  test::TTempDir empty;
  FEnvironment.Set("SSL_CERT_FILE", nullptr);
  FEnvironment.Set("SSL_CERT_DIR", empty.Path().c_str());
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> withDir(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  UseSystemTrustStore(withDir.get());
  EXPECT_TRUE(CertificatesOf(withDir.get()).empty());
}
#endif

} // namespace
} // namespace ostrel
