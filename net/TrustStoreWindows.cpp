#include "net/TrustStore.h"

// wincrypt.h before OpenSSL's headers, which take back the names it defines.
#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace ostrel {

// The roots of the system's own store (what the browser and the system
// trust), or, as OpenSSL does elsewhere, only the bundle SSL_CERT_FILE names.
void UseSystemTrustStore(SSL_CTX* context) {
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) {
    SSL_CTX_load_verify_locations(context, file, nullptr);
    ERR_clear_error();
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
