#pragma once

#include "net/Http.h"
#include "net/Socket.h"
#include "net/Tls.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

// What the client holds of a response besides its body: the status line and
// header, a chunk-size line, a trailer; the read buffer takes one of them and
// one read more.
constexpr size_t HeaderLimit = 64 * 1024;
constexpr size_t ChunkLineLimit = 64 * 1024;
constexpr size_t TrailerLimit = 64 * 1024;
constexpr size_t ReadSize = 64 * 1024;
constexpr size_t ReadBufferLimit = HeaderLimit + ReadSize;
// Interim (1xx) answers passed over in a row before the final one; a server
// needs one or two.
constexpr int MaxInterimAnswers = 32;

// "Socket Error # ..." for a failed socket call.
ESocketError SocketError(const boost::system::error_code& ec);

// The socket as reads and writes see it (a stream for Beast): each first
// waits for the socket to be ready, at most the read time-out, so a silent
// server can't hold the client for ever. Over TLS the same waits carry the
// session's bytes, and the reads and writes are of plaintext.
class TTimedSocket {
public:
  using executor_type = boost::asio::ip::tcp::socket::executor_type;
  TTimedSocket(boost::asio::ip::tcp::socket& socket, const THttpTimeouts& timeouts) : FSocket(socket), FTimeouts(timeouts) {}
  executor_type get_executor() { return FSocket.get_executor(); }

  // The error text of the wait that ran out, if one did.
  const char* Expired = nullptr;
  // Why TLS failed, if it did.
  std::string TlsFailure;
  // A reset that a write ahead of the reads took: the system reports it
  // once, and the read after it sees a plain end of the stream.
  bool ResetOnWrite = false;
  // Called between parts of a long wait; set for the time of a request.
  const std::function<void()>* Waiting = nullptr;
  const std::function<void()>* Idle = nullptr;

  // From here on over TLS with `host`: false with `ec` set when the
  // handshake or the certificate check failed.
  bool StartTls(const TTlsContext& context, const std::string& host, boost::system::error_code& ec);
  // The connection was closed: its session goes with it.
  void EndTls();

  template <class TBuffers> size_t read_some(const TBuffers& buffers, boost::system::error_code& ec) {
    if (FTls) {
      const boost::asio::mutable_buffer b = FirstBuffer<boost::asio::mutable_buffer>(buffers);
      return TlsRead(static_cast<char*>(b.data()), b.size(), ec);
    }
    return Ready(TSocketWait::Read, "Read timed out.", ec) ? FSocket.read_some(buffers, ec) : 0;
  }
  template <class TBuffers> size_t write_some(const TBuffers& buffers, boost::system::error_code& ec) {
    if (FTls) {
      const boost::asio::const_buffer b = FirstBuffer<boost::asio::const_buffer>(buffers);
      return TlsWrite(static_cast<const char*>(b.data()), b.size(), ec);
    }
    return Ready(TSocketWait::Write, "Write timed out.", ec) ? FSocket.write_some(buffers, ec) : 0;
  }
  template <class TBuffers> size_t read_some(const TBuffers& buffers) {
    return OrThrow([&](boost::system::error_code& ec) { return read_some(buffers, ec); });
  }
  template <class TBuffers> size_t write_some(const TBuffers& buffers) {
    return OrThrow([&](boost::system::error_code& ec) { return write_some(buffers, ec); });
  }

  // Writes what the socket takes without waiting; a request that can't go
  // yet goes later. Errors show in the next read, a reset through
  // ResetOnWrite.
  size_t SendSome(std::string_view bytes);
  // Nothing has arrived on the idle connection, neither bytes nor the
  // server's close. Never waits.
  bool IsQuiet();
  // Bytes of a response have arrived that no read has taken yet (over TLS:
  // plaintext, not the session's own messages or its end). Never waits.
  bool HasMore();

private:
  enum class TPeer { Quiet, Data, Closed };
  bool Ready(TSocketWait what, const char* expiredText, boost::system::error_code& ec);
  size_t TlsRead(char* data, size_t size, boost::system::error_code& ec);
  size_t TlsWrite(const char* data, size_t size, boost::system::error_code& ec);
  bool ReadIntoSession(boost::system::error_code& ec);
  bool Flush(boost::system::error_code& ec);
  void FlushWithoutWaiting();
  TPeer PeekSession();
  template <class TBuffer, class TBuffers> static TBuffer FirstBuffer(const TBuffers& buffers) {
    for (auto i = boost::asio::buffer_sequence_begin(buffers); i != boost::asio::buffer_sequence_end(buffers); ++i)
      if (TBuffer(*i).size() > 0) return TBuffer(*i);
    return {};
  }
  template <class TOp> size_t OrThrow(TOp op) {
    boost::system::error_code ec;
    const size_t n = op(ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  boost::asio::ip::tcp::socket& FSocket;
  const THttpTimeouts& FTimeouts;
  std::unique_ptr<TTlsSession> FTls;
};

// A response read whole, as far as its connection needs to know.
struct THttpAnswer {
  int Status = 0;
  std::string StatusLine; // as received, for the error text
  bool KeepAlive = true;  // the server keeps the connection open after it
  bool Whole = true;      // false: a dropped body was given up half read
};

// Reads the responses that arrive on one connection: the status line, the
// header, and the body by its Content-Length, in chunks with a trailer, or
// up to the end of the connection. Failures raise the client's errors and
// leave the closing of the connection to the caller.
class THttpReader {
public:
  explicit THttpReader(TTimedSocket& stream);

  using THeader = boost::beast::http::response_header<>;
  // One response, up to MaxInterimAnswers interim (1xx) answers passed over
  // before it. `header` sees the final
  // header before the body is read; the body goes to `sink` when the status
  // is 2xx and is dropped otherwise. A 2xx body over `maxBody` raises
  // EResponseTooLarge; a dropped one that long is given up.
  THttpAnswer Read(const THttpClient::TBodySink& sink, std::uint64_t maxBody, const TTransferEvents& events,
                   const std::function<void(const THeader&)>& header);
  // Waits for the first byte of the next response; an error when the
  // connection ended before it.
  boost::system::error_code AwaitAnswer();
  // Bytes that came after the responses read so far.
  size_t Buffered() const { return FBuffer.size(); }
  // The connection was closed: what was left of it is gone too.
  void Clear() { FBuffer.clear(); }
  // Raises the client's error for a read or write that failed with `ec`.
  [[noreturn]] void Fail(const boost::system::error_code& ec);

private:
  using TParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;
  using TTake = std::function<void(std::string_view)>;

  std::string ReadHeader(TParser& parser);
  std::string ReadStatusLine();
  void ReadBody(TParser& parser, const THttpClient::TBodySink* destination, std::uint64_t maxBody,
                const TTransferEvents& events);
  void ReadBodyChunks(TParser& parser, const THttpClient::TBodySink* destination, std::uint64_t maxBody,
                      const TTransferEvents& events);
  void ReadPlainBody(TParser& parser, const TTake& take);
  void ReadChunkedBody(const TTake& take);
  std::string ReadLine(size_t limit, const std::string& tooLong);
  size_t FindLineEnd(size_t limit, const std::string& tooLong);
  void ReadMore();
  std::string_view BufferText() const;

  TTimedSocket& FStream;
  boost::beast::flat_buffer FBuffer{ReadBufferLimit};
};

} // namespace ostrel
