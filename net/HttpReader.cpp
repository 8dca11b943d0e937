#include "net/HttpReader.h"

#include "base/Text.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>
#include <vector>

namespace ostrel {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

constexpr const char* BadChunk = "Invalid HTTP response: bad chunk in chunked body";

// "HTTP/1.1 404" and nothing more: a status line without a reason phrase.
bool LacksReason(std::string_view line) {
  const auto digit = [&](size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  return line.size() == 12 && line.starts_with("HTTP/") && digit(5) && line[6] == '.' && digit(7) && line[8] == ' ' &&
         digit(9) && digit(10) && digit(11);
}

// Only "chunked", once and last, or no coding at all: the body of any other
// coding would be taken as it came, still coded.
void CheckTransferEncoding(const http::response_header<>& header) {
  std::vector<std::string> codings;
  bool present = false;
  for (const auto& field : header) {
    if (field.name() != http::field::transfer_encoding) continue;
    present = true;
    const std::string_view value = field.value();
    for (size_t start = 0; start <= value.size();) {
      const size_t comma = std::min(value.find(',', start), value.size());
      if (const std::string_view coding = Trim(value.substr(start, comma - start)); !coding.empty())
        codings.emplace_back(coding);
      start = comma + 1;
    }
  }
  if (!present) return;
  if (codings.size() != 1 || Lower(codings[0]) != "chunked")
    throw EHttpProtocolError("Invalid HTTP response: unsupported Transfer-Encoding");
}

// The size at the start of a chunk-size line; its extensions mean nothing here.
std::uint64_t ChunkSize(std::string_view line) {
  std::uint64_t size = 0;
  size_t i = 0;
  for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
    if (size > (std::numeric_limits<std::uint64_t>::max() >> 4)) throw EHttpProtocolError(BadChunk);
    const char c = Lower(line[i]);
    size = size * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  const std::string_view rest = Trim(line.substr(i));
  if (i == 0 || (!rest.empty() && rest.front() != ';')) throw EHttpProtocolError(BadChunk);
  return size;
}

std::string ProtocolErrorText(const error_code& ec) {
  switch (static_cast<http::error>(ec.value())) {
  case http::error::bad_version:
  case http::error::bad_status:
  case http::error::bad_reason:
    return "Invalid HTTP response: malformed status line";
  case http::error::bad_field:
  case http::error::bad_value:
  case http::error::bad_obs_fold:
  case http::error::bad_line_ending:
    return "Invalid HTTP response: malformed header line";
  case http::error::bad_content_length:
  case http::error::multiple_content_length:
    return "Invalid HTTP response: bad Content-Length";
  case http::error::bad_transfer_encoding:
    return "Invalid HTTP response: unsupported Transfer-Encoding";
  case http::error::bad_chunk:
  case http::error::bad_chunk_extension:
    return BadChunk;
  case http::error::header_limit:
    return "Invalid HTTP response: header too large";
  default:
    return "Invalid HTTP response: " + ec.message();
  }
}

bool IsEndOfStream(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof ||
         ec == asio::ssl::error::stream_truncated;
}

// Plaintext per TLS record: the most a record holds.
constexpr size_t TlsRecordSize = 16384;

} // namespace

ESocketError SocketError(const error_code& ec) { return ESocketError(ec.value(), SocketErrorDescription(ec)); }

bool TTimedSocket::Ready(TSocketWait what, const char* expiredText, error_code& ec) {
  if (what == TSocketWait::Read && Idle && *Idle && ostrel::IsQuiet(FSocket)) (*Idle)();
  const auto deadline = std::chrono::steady_clock::now() + FTimeouts.Read;
  for (;;) {
    // The session's bytes still due to the server go out while we wait for
    // its answer, which may well wait for them.
    const bool flushing = what == TSocketWait::Read && FTls && !FTls->Outgoing().empty();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const bool hasHook = Waiting && *Waiting;
    const auto wait = hasHook ? std::min(left, std::chrono::milliseconds(WaitingInterval)) : left;
    const TWaitResult result = WaitForSocket(FSocket, flushing ? TSocketWait::ReadOrWrite : what,
                                             std::max(wait, std::chrono::milliseconds(0)), ec);
    if (result == TWaitResult::Ready) {
      if (!flushing) return true;
      FlushWithoutWaiting();
      if (!ostrel::IsQuiet(FSocket)) return true;
      continue;
    }
    if (result == TWaitResult::Failed) return false;
    if (wait < left) {
      (*Waiting)();
      continue;
    }
    Expired = expiredText;
    ec = asio::error::timed_out;
    return false;
  }
}

size_t TTimedSocket::SendSome(std::string_view bytes) {
  if (!FTls) {
    bool reset = false;
    const size_t sent = SendWithoutWaiting(FSocket, bytes, reset);
    if (reset) ResetOnWrite = true;
    return sent;
  }
  // A record at a time while the socket takes them all: at most one is
  // left over, for the waits of the next read.
  size_t taken = 0;
  FlushWithoutWaiting();
  while (FTls->Outgoing().empty() && taken < bytes.size()) {
    const size_t n = std::min<size_t>(bytes.size() - taken, TlsRecordSize);
    FTls->Write(bytes.substr(taken, n));
    taken += n;
    FlushWithoutWaiting();
  }
  return taken;
}

bool TTimedSocket::StartTls(const TTlsContext& context, const std::string& host, error_code& ec) {
  FTls = std::make_unique<TTlsSession>(context, host);
  for (;;) {
    const TTlsStep step = FTls->Handshake();
    if (step == TTlsStep::Failed) {
      TlsFailure = FTls->FailureText();
      FlushWithoutWaiting(); // the alert that tells the server why, if it still listens
      ec = asio::error::connection_aborted;
      return false;
    }
    if (!Flush(ec)) return false;
    if (step == TTlsStep::Done) return true;
    if (step == TTlsStep::NeedInput && ReadIntoSession(ec)) continue;
    if (step == TTlsStep::Closed || ec == asio::ssl::error::stream_truncated) {
      TlsFailure = "SSL handshake failed: the server closed the connection";
      ec = asio::error::connection_aborted;
    }
    return false;
  }
}

void TTimedSocket::EndTls() {
  FTls.reset();
  TlsFailure.clear();
}

size_t TTimedSocket::TlsRead(char* data, size_t size, error_code& ec) {
  if (size == 0) return 0;
  for (;;) {
    size_t got = 0;
    const TTlsStep step = FTls->Read(data, size, got);
    FlushWithoutWaiting();
    switch (step) {
    case TTlsStep::Done:
      return got;
    case TTlsStep::Closed:
      ec = asio::error::eof; // the server's own end of the session
      return 0;
    case TTlsStep::Failed:
      TlsFailure = FTls->FailureText();
      ec = asio::error::connection_aborted;
      return 0;
    case TTlsStep::NeedInput:
      if (!ReadIntoSession(ec)) return 0;
    }
  }
}

size_t TTimedSocket::TlsWrite(const char* data, size_t size, error_code& ec) {
  if (!Flush(ec)) return 0; // what is due from before goes first
  const size_t n = std::min<size_t>(size, TlsRecordSize);
  FTls->Write({data, n});
  return Flush(ec) ? n : 0;
}

// The next bytes from the server into the session.
bool TTimedSocket::ReadIntoSession(error_code& ec) {
  if (!Ready(TSocketWait::Read, "Read timed out.", ec)) return false;
  char chunk[TlsRecordSize + 1024];
  const size_t n = FSocket.read_some(asio::buffer(chunk), ec);
  // A close without the session's end may be a cut made on the way, so it
  // ends no body that runs to the end of the connection.
  if (ec == asio::error::eof) ec = asio::ssl::error::stream_truncated;
  if (ec) return false;
  FTls->PutInput(chunk, n);
  return true;
}

// All of the session's bytes for the server, waiting as a write waits.
bool TTimedSocket::Flush(error_code& ec) {
  std::string& out = FTls->Outgoing();
  while (!out.empty()) {
    if (!Ready(TSocketWait::Write, "Write timed out.", ec)) return false;
    const size_t n = FSocket.write_some(asio::buffer(out), ec);
    if (ec) return false;
    out.erase(0, n);
  }
  return true;
}

void TTimedSocket::FlushWithoutWaiting() {
  std::string& out = FTls->Outgoing();
  if (out.empty()) return;
  bool reset = false;
  out.erase(0, SendWithoutWaiting(FSocket, out, reset));
  if (reset) ResetOnWrite = true;
}

// Takes in what has arrived, without waiting: a session ticket or a key
// update leaves the connection quiet; plaintext or the session's end does not.
TTimedSocket::TPeer TTimedSocket::PeekSession() {
  for (;;) {
    // What came with the last answer's bytes is looked at first.
    const TTlsStep step = FTls->HasInput() || FTls->Ended() ? FTls->Peek() : TTlsStep::NeedInput;
    FlushWithoutWaiting();
    if (step == TTlsStep::Done) return TPeer::Data;
    if (step != TTlsStep::NeedInput) return TPeer::Closed;
    // Part of a record is something all the same.
    if (ostrel::IsQuiet(FSocket)) return FTls->HasInput() ? TPeer::Data : TPeer::Quiet;
    char chunk[TlsRecordSize + 1024];
    error_code ec;
    const size_t n = FSocket.read_some(asio::buffer(chunk), ec);
    if (ec) return TPeer::Closed;
    FTls->PutInput(chunk, n);
  }
}

bool TTimedSocket::IsQuiet() { return FTls ? PeekSession() == TPeer::Quiet : ostrel::IsQuiet(FSocket); }

bool TTimedSocket::HasMore() {
  if (FTls) return PeekSession() == TPeer::Data;
  error_code ec;
  return FSocket.available(ec) > 0;
}

THttpReader::THttpReader(TTimedSocket& stream) : FStream(stream) {
  FBuffer.reserve(ReadSize); // room for a whole small response per read, instead of the default 512 bytes
}

void THttpReader::Fail(const error_code& ec) {
  if (std::string failure = std::exchange(FStream.TlsFailure, {}); !failure.empty()) throw ETlsError(failure);
  const char* expired = std::exchange(FStream.Expired, nullptr);
  const bool reset = std::exchange(FStream.ResetOnWrite, false);
  if (expired) throw ETimedOut(expired);
  if (reset && IsEndOfStream(ec)) throw SocketError(asio::error::connection_reset);
  if (IsEndOfStream(ec)) throw EConnectionClosed();
  if (ec.category() == http::make_error_code(http::error::end_of_stream).category())
    throw EHttpProtocolError(ProtocolErrorText(ec));
  throw SocketError(ec);
}

THttpAnswer THttpReader::Read(const THttpClient::TBodySink& sink, std::uint64_t maxBody, const TTransferEvents& events,
                              const std::function<void(const THeader&)>& header) {
  for (int interim = 0;; ++interim) {
    // A server that sends nothing but interim answers would keep the request busy for good.
    if (interim > MaxInterimAnswers) throw EHttpProtocolError("Invalid HTTP response: too many interim responses");
    TParser parser;
    THttpAnswer answer;
    answer.StatusLine = ReadHeader(parser);
    answer.Status = parser.get().result_int();
    if (answer.Status >= 100 && answer.Status < 200 && answer.Status != 101) continue; // interim: the real one follows
    CheckTransferEncoding(parser.get());
    if (header) header(parser.get());
    const bool success = answer.Status >= 200 && answer.Status < 300;
    try {
      ReadBody(parser, success ? &sink : nullptr, maxBody, events);
    } catch (const EResponseTooLarge&) {
      if (success) throw;
      answer.Whole = false; // the rest of a body that is dropped anyway is not worth the wait
      return answer;
    }
    answer.KeepAlive = parser.keep_alive();
    return answer;
  }
}

// Reads the status line and the header into `parser` and returns the status
// line as received, for the error text.
std::string THttpReader::ReadHeader(TParser& parser) {
  parser.header_limit(HeaderLimit);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max()); // the caller's maximum is counted as the body comes
  const std::string statusLine = ReadStatusLine();
  error_code ec;
  http::read_header(FStream, FBuffer, parser, ec);
  if (ec) Fail(ec);
  return statusLine;
}

// The status line, left in the buffer for the parser. One without a reason
// phrase gets the space that the parser wants, so that it reads with an
// empty reason, as browsers read it.
std::string THttpReader::ReadStatusLine() {
  const size_t end = FindLineEnd(HeaderLimit, ProtocolErrorText(http::error::header_limit));
  std::string line(BufferText().substr(0, end));
  if (line.ends_with('\r')) line.pop_back();
  if (LacksReason(line)) {
    std::string text(BufferText());
    // One char inserted: GCC 12 at -O3 warns falsely about inserting a text here.
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(line.size()), ' ');
    FBuffer.consume(FBuffer.size());
    FBuffer.commit(asio::buffer_copy(FBuffer.prepare(text.size()), asio::buffer(text)));
  }
  return line;
}

std::string_view THttpReader::BufferText() const {
  return {static_cast<const char*>(FBuffer.data().data()), FBuffer.size()};
}

// More of the response into the buffer; the end of the stream is a response
// cut short.
void THttpReader::ReadMore() {
  error_code ec;
  const size_t n = FStream.read_some(FBuffer.prepare(std::min(ReadSize, ReadBufferLimit - FBuffer.size())), ec);
  FBuffer.commit(n);
  if (ec) Fail(ec);
}

// Where the line at the start of the buffer ends (its line feed), reading
// until it has come; a line longer than `limit` fails with `tooLong`.
size_t THttpReader::FindLineEnd(size_t limit, const std::string& tooLong) {
  for (size_t searched = 0;;) {
    const size_t end = BufferText().find('\n', searched);
    if (end != std::string_view::npos && end <= limit) return end;
    if (FBuffer.size() > limit) throw EHttpProtocolError(tooLong);
    searched = FBuffer.size();
    ReadMore();
  }
}

// The next line of a chunked body, without its line break.
std::string THttpReader::ReadLine(size_t limit, const std::string& tooLong) {
  const size_t end = FindLineEnd(limit, tooLong);
  std::string line(BufferText().substr(0, end));
  FBuffer.consume(end + 1);
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

void THttpReader::ReadBody(TParser& parser, const THttpClient::TBodySink* destination, std::uint64_t maxBody,
                           const TTransferEvents& events) {
  try {
    const auto length = parser.content_length();
    const auto expected = std::min<std::uint64_t>(length.value_or(0), std::numeric_limits<std::int64_t>::max());
    if (events.WorkBegin) events.WorkBegin(static_cast<std::int64_t>(expected));
    if (length && *length > maxBody) throw EResponseTooLarge();
    ReadBodyChunks(parser, destination, maxBody, events);
  } catch (...) {
    if (events.WorkEnd) events.WorkEnd();
    throw;
  }
  if (events.WorkEnd) events.WorkEnd();
}

void THttpReader::ReadBodyChunks(TParser& parser, const THttpClient::TBodySink* destination, std::uint64_t maxBody,
                                 const TTransferEvents& events) {
  std::int64_t received = 0;
  const auto take = [&](std::string_view bytes) {
    if (static_cast<std::uint64_t>(received) + bytes.size() > maxBody) throw EResponseTooLarge();
    if (destination) (*destination)(bytes.data(), bytes.size());
    received += static_cast<std::int64_t>(bytes.size());
    if (events.Work) events.Work(received);
  };
  if (parser.is_done()) return;
  if (parser.chunked())
    ReadChunkedBody(take);
  else
    ReadPlainBody(parser, take);
}

// A body by its Content-Length or up to the end of the connection.
void THttpReader::ReadPlainBody(TParser& parser, const TTake& take) {
  char chunk[ReadSize];
  while (!parser.is_done()) {
    parser.get().body().data = chunk;
    parser.get().body().size = sizeof chunk;
    error_code ec;
    http::read(FStream, FBuffer, parser, ec);
    if (ec == http::error::need_buffer) ec = {};
    // What arrived before a failure still counts as received.
    if (const size_t n = sizeof chunk - parser.get().body().size; n > 0) take({chunk, n});
    if (ec) Fail(ec);
  }
}

// Decoded here rather than by the parser, which would add the trailer's
// fields to the header (a Content-Length there failing the response) and
// buffer a chunk-size line or a trailer of any length.
void THttpReader::ReadChunkedBody(const TTake& take) {
  for (;;) {
    std::uint64_t left = ChunkSize(ReadLine(ChunkLineLimit, "Invalid HTTP response: chunk-size line too long"));
    if (left == 0) break;
    while (left > 0) {
      if (FBuffer.size() == 0) ReadMore();
      const size_t n = static_cast<size_t>(std::min<std::uint64_t>(left, FBuffer.size()));
      take(BufferText().substr(0, n));
      FBuffer.consume(n);
      left -= n;
    }
    if (!ReadLine(ChunkLineLimit, BadChunk).empty()) throw EHttpProtocolError(BadChunk);
  }
  // The trailer's fields are read and ignored.
  const std::string tooLarge = "Invalid HTTP response: trailer too large";
  for (size_t trailer = 0;;) {
    const std::string line = ReadLine(TrailerLimit - trailer, tooLarge);
    if (line.empty()) return;
    trailer += line.size() + 2;
    if (trailer > TrailerLimit) throw EHttpProtocolError(tooLarge);
  }
}

error_code THttpReader::AwaitAnswer() {
  if (FBuffer.size() != 0) return {};
  error_code ec;
  FBuffer.commit(FStream.read_some(FBuffer.prepare(std::min(ReadSize, ReadBufferLimit - FBuffer.size())), ec));
  return FBuffer.size() != 0 ? error_code() : ec;
}

} // namespace ostrel
