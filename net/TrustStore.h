#pragma once

// Where the certificates of trusted roots come from differs between systems:
// one implementation file per system (TrustStorePosix.cpp, ...).

typedef struct ssl_ctx_st SSL_CTX;

namespace ostrel {

// Makes `context` trust the roots the system trusts, and no others.
void UseSystemTrustStore(SSL_CTX* context);

} // namespace ostrel
