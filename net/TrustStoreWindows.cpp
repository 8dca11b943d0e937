#include "net/TrustStore.h"

// wincrypt.h before OpenSSL's headers, which take back the names it defines.
#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace ostrel {

namespace {

// OpenSSL reads these variables with getenv too.
const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

} // namespace

// The roots of the system's own store (what the browser and the system
// trust): OpenSSL 3.0 does not read it by itself. SSL_CERT_FILE and
// SSL_CERT_DIR, where set, name the bundle and the folder (its certificates
// under their hash names) to trust instead, as they do for OpenSSL
// elsewhere.
void UseSystemTrustStore(SSL_CTX* context) {
  const char* file = Variable("SSL_CERT_FILE");
  const char* dir = Variable("SSL_CERT_DIR");
  if (file || dir) {
    SSL_CTX_load_verify_locations(context, file, dir);
    ERR_clear_error(); // a bundle that can't be read trusts nothing: the handshake says so
    return;
  }
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  if (HCERTSTORE roots = ::CertOpenSystemStoreW(0, L"ROOT")) {
    for (PCCERT_CONTEXT certificate = nullptr; (certificate = ::CertEnumCertificatesInStore(roots, certificate));) {
      const unsigned char* der = certificate->pbCertEncoded;
      if (X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(certificate->cbCertEncoded))) {
        X509_STORE_add_cert(store, x509); // a root already there is no error
        X509_free(x509);
      }
    }
    ::CertCloseStore(roots, 0);
  }
  ERR_clear_error();
}

} // namespace ostrel
