#pragma once

// TLS for https:// addresses: OpenSSL working on memory buffers only, so that
// every byte still goes through the client's timed socket with its
// deadlines, and pipelining can send what the socket takes without waiting.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace ostrel {

// What a client's TLS sessions share: TLS 1.2 or later, and the system's
// trust store (which OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR may replace).
// There is no way to turn the certificate check off.
class TTlsContext {
public:
  TTlsContext();
  ~TTlsContext();
  TTlsContext(const TTlsContext&) = delete;
  TTlsContext& operator=(const TTlsContext&) = delete;
  SSL_CTX* Native() const { return FContext; }

private:
  SSL_CTX* FContext;
};

enum class TTlsStep {
  Done,      // handshake finished, or plaintext bytes returned
  NeedInput, // more bytes from the server first
  Closed,    // the server ended the session (close_notify)
  Failed     // see FailureText()
};

// One client session of TLS: bytes from the server go in with PutInput,
// bytes for the server come out of Outgoing(). The certificate must chain to
// a trusted root and name `host` (a DNS name or an IP address, no brackets).
class TTlsSession {
public:
  TTlsSession(const TTlsContext& context, const std::string& host);
  ~TTlsSession();
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  TTlsStep Handshake();
  // Up to `size` plaintext bytes into `data`; `got` is set when Done.
  TTlsStep Read(char* data, size_t size, size_t& got);
  // Encrypts `plain` whole into Outgoing().
  void Write(std::string_view plain);
  // Bytes from the server that the session has not made sense of yet.
  bool HasInput() const;
  // Done when plaintext can be read, without taking any.
  TTlsStep Peek();
  // The server has ended the session: nothing more comes on it.
  bool Ended() const;

  void PutInput(const char* data, size_t size);
  // The bytes for the server; the caller erases what the socket took.
  std::string& Outgoing() { return FOutgoing; }

  // Why the last step Failed, in words a publisher can act on:
  // "SSL certificate problem: certificate has expired".
  const std::string& FailureText() const { return FFailure; }

private:
  TTlsStep Step(int result, bool handshake);
  void TakeOutput();

  SSL* FSsl;
  BIO* FIn;  // what the server sent, for the session to read (owned by FSsl)
  BIO* FOut; // what the session wrote for the server (owned by FSsl)
  std::string FOutgoing;
  std::string FFailure;
  std::string FHost;
  bool FHandshakeDone = false;
};

} // namespace ostrel
