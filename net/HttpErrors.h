#pragma once

#include "base/Errors.h"

#include <string>

namespace ostrel {

// A response whose status is not 2xx; the text is the status line.
class EHttpStatusError : public EOstrelError {
public:
  EHttpStatusError(const std::string& statusLine, int status) : EOstrelError(statusLine), FStatus(status) {}
  int Status() const { return FStatus; }

private:
  int FStatus;
};

// "Socket Error # <number>", a line break, the description.
class ESocketError : public EOstrelError {
public:
  ESocketError(int number, const std::string& description)
      : EOstrelError("Socket Error # " + std::to_string(number) + "\n" + description), FNumber(number) {}
  int Number() const { return FNumber; }

private:
  int FNumber;
};

// The server closed the connection before the response was complete.
class EConnectionClosed : public EOstrelError {
public:
  EConnectionClosed() : EOstrelError("Connection Closed Gracefully.") {}
};

// A TLS handshake, certificate check or session that failed; the text names
// the cause: "SSL certificate problem: unable to get local issuer certificate".
class ETlsError : public EOstrelError {
public:
  using EOstrelError::EOstrelError;
};

// A response that is not HTTP as it must be, or an address we can't request.
class EHttpProtocolError : public EOstrelError {
public:
  using EOstrelError::EOstrelError;
};

// Bytes after the last answer of a pipelined run: an answer came that no
// request asked for, so each answer after it was taken for the request
// before its own.
class EUnaskedAnswer : public EHttpProtocolError {
public:
  EUnaskedAnswer() : EHttpProtocolError("Invalid HTTP response: more answers than requests") {}
};

// A server that kept the client waiting: "Connect timed out.", "Read timed
// out." (no byte of the response for the read time-out) or "Write timed out."
// (a server that takes none of the request for as long).
class ETimedOut : public EOstrelError {
public:
  using EOstrelError::EOstrelError;
};

// A body over the caller's maximum; nothing of it is kept.
class EResponseTooLarge : public EOstrelError {
public:
  EResponseTooLarge() : EOstrelError("Response too large") {}
};

} // namespace ostrel
