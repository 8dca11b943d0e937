/*
 * Runs a TLS client session on two memory buffers. PutInput puts the server's bytes into FIn,
 * Handshake, Read and Peek let OpenSSL consume them, and TakeOutput moves what OpenSSL wrote from
 * FOut to FOutgoing for the caller to send. Step turns an unsuccessful result into NeedInput,
 * Closed or Failed and keeps the failure text; Write throws instead. OpenSSL's error queue belongs
 * to the thread, so each of these operations clears it first, or an old error could be taken for
 * its own.
 */
#include "net/Tls.h"

#include "net/HttpErrors.h"
#include "net/TrustStore.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>

#include <climits>

namespace ostrel {

namespace {

// The reason of the earliest error OpenSSL queued, the one that started it.
std::string QueuedReason() {
  const unsigned long first = ERR_get_error();
  ERR_clear_error();
  if (first == 0) return "";
  const char* reason = ERR_reason_error_string(first);
  return reason ? reason : "error " + std::to_string(ERR_GET_REASON(first));
}

bool IsIpAddress(const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

} // namespace

TTlsContext::TTlsContext() : FContext(SSL_CTX_new(TLS_client_method())) {
  if (!FContext) throw ETlsError("SSL error: " + QueuedReason());
  SSL_CTX_set_min_proto_version(FContext, TLS1_2_VERSION);
  UseSystemTrustStore(FContext);
  // A client's default is to carry on after a failed certificate check; with this flag the
  // handshake fails instead.
  SSL_CTX_set_verify(FContext, SSL_VERIFY_PEER, nullptr);
  // With renegotiation refused, a TLS 1.2 server can't start a second handshake once
  // FHandshakeDone is set.
  SSL_CTX_set_options(FContext, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
}

TTlsContext::~TTlsContext() { SSL_CTX_free(FContext); }

TTlsSession::TTlsSession(const TTlsContext& context, const std::string& host)
    : FSsl(SSL_new(context.Native())), FIn(BIO_new(BIO_s_mem())), FOut(BIO_new(BIO_s_mem())), FHost(host) {
  // The destructor doesn't run when a constructor throws, so whatever was allocated is freed here;
  // the three calls accept null.
  if (!FSsl || !FIn || !FOut) {
    SSL_free(FSsl);
    BIO_free(FIn);
    BIO_free(FOut);
    throw ETlsError("SSL error: " + QueuedReason());
  }
  // From here FSsl owns both buffers: SSL_free releases them, and a BIO_free of its own would free
  // them twice.
  SSL_set_bio(FSsl, FIn, FOut);
  SSL_set_connect_state(FSsl);
  if (IsIpAddress(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(FSsl), host.c_str()); // no SNI for an address: it names hosts only
  } else {
    SSL_set_tlsext_host_name(FSsl, host.c_str());
    // "*.example.com" may still match a host, "www*.example.com" may not.
    SSL_set_hostflags(FSsl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(FSsl, host.c_str());
  }
}

TTlsSession::~TTlsSession() { SSL_free(FSsl); }

TTlsStep TTlsSession::Handshake() {
  ERR_clear_error();
  const int result = SSL_do_handshake(FSsl);
  // Taken before the result is looked at, since a handshake that waits or fails can also leave
  // bytes to send: the first greeting, or an alert.
  TakeOutput();
  if (result == 1) {
    FHandshakeDone = true;
    return TTlsStep::Done;
  }
  return Step(result, true);
}

TTlsStep TTlsSession::Read(char* data, size_t size, size_t& got) {
  ERR_clear_error();
  const int result = SSL_read(FSsl, data, static_cast<int>(std::min<size_t>(size, INT_MAX)));
  TakeOutput(); // an alert, or the answer to a key update
  if (result > 0) {
    got = static_cast<size_t>(result);
    return TTlsStep::Done;
  }
  return Step(result, !FHandshakeDone);
}

void TTlsSession::Write(std::string_view plain) {
  // Memory buffers take any amount, so a write never stops half way.
  while (!plain.empty()) {
    ERR_clear_error();
    // 16384 bytes is the most one TLS record holds, so 40000 bytes go as 16384, 16384 and 7232.
    const int n = SSL_write(FSsl, plain.data(), static_cast<int>(std::min<size_t>(plain.size(), 16384)));
    TakeOutput();
    if (n <= 0) throw ETlsError("SSL error: " + QueuedReason());
    plain.remove_prefix(static_cast<size_t>(n));
  }
}

bool TTlsSession::HasInput() const { return BIO_ctrl_pending(FIn) > 0 || SSL_has_pending(FSsl) == 1; }

// The flag is set only when OpenSSL processes the server's closing message, so one still waiting
// in FIn doesn't show until a Read or Peek reaches it.
bool TTlsSession::Ended() const { return (SSL_get_shutdown(FSsl) & SSL_RECEIVED_SHUTDOWN) != 0; }

TTlsStep TTlsSession::Peek() {
  ERR_clear_error();
  char one;
  const int result = SSL_peek(FSsl, &one, 1);
  TakeOutput();
  return result > 0 ? TTlsStep::Done : Step(result, !FHandshakeDone);
}

void TTlsSession::PutInput(const char* data, size_t size) {
  while (size > 0) {
    const int n = BIO_write(FIn, data, static_cast<int>(std::min<size_t>(size, INT_MAX)));
    if (n <= 0) throw ETlsError("SSL error: out of memory");
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void TTlsSession::TakeOutput() {
  char chunk[16384];
  for (int n; (n = BIO_read(FOut, chunk, sizeof chunk)) > 0;) FOutgoing.append(chunk, static_cast<size_t>(n));
}

TTlsStep TTlsSession::Step(int result, bool handshake) {
  switch (SSL_get_error(FSsl, result)) {
  // An empty memory buffer reports "try again", not the end of the data, so running out of bytes
  // arrives here and not as a failure.
  case SSL_ERROR_WANT_READ:
    return TTlsStep::NeedInput;
  case SSL_ERROR_ZERO_RETURN:
    return TTlsStep::Closed;
  default:
    break;
  }
  const long verify = SSL_get_verify_result(FSsl);
  // The certificate's own result goes first, because the queue would only say that verification
  // failed, not why.
  if (handshake && verify != X509_V_OK) {
    FFailure = std::string("SSL certificate problem: ") + X509_verify_cert_error_string(verify);
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH)
      FFailure += " (the certificate is not for " + FHost + ")";
    ERR_clear_error();
  } else {
    std::string reason = QueuedReason();
    if (reason.empty()) reason = "unknown error";
    FFailure = (handshake ? "SSL handshake failed: " : "SSL error: ") + reason;
  }
  return TTlsStep::Failed;
}

} // namespace ostrel
