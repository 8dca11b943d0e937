#include "net/TrustStore.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace ostrel {

// OpenSSL's own default: the distribution's bundle and folder, or what
// SSL_CERT_FILE and SSL_CERT_DIR name instead.
void UseSystemTrustStore(SSL_CTX* context) {
  SSL_CTX_set_default_verify_paths(context);
  ERR_clear_error(); // a missing bundle is no error: the folder may do
}

} // namespace ostrel
