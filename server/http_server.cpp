/*
 * Serves HTTP/1.1 with an accepting loop on the thread that calls run() and one or more workers,
 * each an event loop on its own thread. An accepted socket goes to the next worker in turn and
 * stays there while its connection reads, parses, calls the handler, writes the reply and starts
 * over. Connection state therefore needs no lock; the address quota and the log sink are shared,
 * each behind a mutex. A Responder keeps the connection alive during handling and brings the
 * answer back to its thread. bind() must succeed before run().
 */
#include "http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace dravenka::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t readChunk = 4096;
// How often each worker looks for connections past their deadline.
constexpr auto sweepInterval = 100ms;
// After running out of file descriptors, accepting again at once would only spin.
constexpr auto acceptPause = 100ms;
// Log lines a worker keeps while another writes before it waits its turn.
constexpr std::size_t logFlushBytes = 64 * 1024;

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded, a malformed one kept as sent; '+' is a space only in a query.
std::string percentDecoded(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits have to lie inside the text, so a trailing "%4" is copied as it stands. For
    // "%2F" the digits give 2 * 16 + 15 = 47, a slash, and the loop skips past them.
    if (c == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += plusIsSpace && c == '+' ? ' ' : c;
  }
  return out;
}

bool isResourceShortage(const beast::error_code& error) {
  return error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
         error == asio::error::no_memory || error == std::errc::too_many_files_open_in_system;
}

int statusForParseError(const beast::error_code& error) {
  if (error == http::error::header_limit) return 431;
  if (error == http::error::body_limit) return 413;
  return 400;
}

// How many connections each client address holds, shared by the acceptor and the workers.
class AddressQuota {
 public:
  explicit AddressQuota(int perAddress) : perAddress_(perAddress) {}

  // An unknown address starts at 0. With a limit of 64 the 65th connection is turned away and the
  // count stays at 64, so give() belongs only to a take() that returned true.
  bool take(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& held = held_[address];
    if (held >= perAddress_) return false;
    ++held;
    return true;
  }

  void give(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto it = held_.find(address);
    if (it != held_.end() && --it->second <= 0) held_.erase(it);
  }

 private:
  const int perAddress_;
  std::mutex mutex_;
  std::unordered_map<std::string, int> held_;
};

}  // namespace

// Cuts one pair after another off the front of `rest`. For key "b" in "a=1&b=x+y" the first pass
// drops "a=1&", the second finds '=' at 1 and returns "x y". Names are decoded before the
// comparison, and a pair without '=' counts as having an empty value.
std::string HttpRequest::param(std::string_view key) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    const auto end = std::min(rest.find('&'), rest.size());
    const std::string_view pair = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const auto equals = std::min(pair.find('='), pair.size());
    if (percentDecoded(pair.substr(0, equals), true) == key) {
      return percentDecoded(pair.substr(std::min(equals + 1, pair.size())), true);
    }
  }
  return "";
}

struct Worker;

struct HttpServer::Impl {
  Impl(HttpLimits limits, Handler handler, LineFormat format, LogSink log);

  void accept();
  void onAccepted(Worker& worker, const beast::error_code& error, tcp::socket socket);
  void beginStop();

  const HttpLimits limits;
  // The workers call `handler` and `format` from their own threads, possibly at the same time, so
  // both must tolerate that; only `log` is serialized, by `logMutex`.
  const Handler handler;
  const LineFormat format;
  const LogSink log;
  std::mutex logMutex;
  AddressQuota quota;

  asio::io_context acceptLoop{1};
  tcp::acceptor acceptor{acceptLoop};
  asio::steady_timer acceptRetry{acceptLoop};
  std::vector<std::unique_ptr<Worker>> workers;
  std::size_t nextWorker = 0;
  bool stopping = false;  // on the accepting thread
  std::atomic<bool> stopRequested{false};
};

class HttpConnection;

// One event loop on its own thread and the connections it serves.
struct Worker {
  explicit Worker(HttpServer::Impl& server) : server(server) {}

  void run() {
    sweep();
    loop.run();
    flushLog(true);
  }

  void sweep();
  void beginStop();
  // The last connection to leave during a stop releases the work guard, which lets run() return.
  // Without a stop an empty worker keeps waiting for new sockets.
  void forget(std::list<HttpConnection*>::iterator entry) {
    connections.erase(entry);
    if (stopping && connections.empty()) keepRunning.reset();
  }

  void log(const AnsweredRequest& request) {
    if (!server.log) return;
    server.format(logLines, request);
    if (!flushPosted) {
      // Runs after the handlers already queued: one write for the lines of a whole turn.
      flushPosted = true;
      asio::post(loop, [this] {
        flushPosted = false;
        flushLog(false);
      });
    }
  }

  // While another worker writes, a small buffer waits for this worker's next turn or
  // the next sweep rather than for the other's write.
  void flushLog(bool evenIfBusy) {
    if (logLines.empty()) return;
    std::unique_lock lock(server.logMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      if (!evenIfBusy && logLines.size() < logFlushBytes) return;
      lock.lock();
    }
    server.log(logLines);
    logLines.clear();
  }

  HttpServer::Impl& server;
  asio::io_context loop{1};
  // A request being answered on another thread has no operation pending in this loop. Without the
  // guard the loop could end during a stop, once the sweeper is cancelled, before that reply came
  // back.
  asio::executor_work_guard<asio::io_context::executor_type> keepRunning{loop.get_executor()};
  asio::steady_timer sweeper{loop};
  std::list<HttpConnection*> connections;
  std::string logLines;
  bool flushPosted = false;
  bool stopping = false;
  std::thread thread;
};

// One client connection, owned by the handlers of its pending operation (or by a Responder
// while its request is being handled) and touched only on its worker's thread.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(Worker& worker, tcp::socket socket, std::string client)
      : worker_(worker),
        limits_(worker.server.limits),
        socket_(std::move(socket)),
        client_(std::move(client)),
        buffer_(limits_.headerBytes + readChunk),
        entry_(worker_.connections.insert(worker_.connections.end(), this)) {}

  // Has to run on the worker's thread, since the list it leaves has no lock.
  ~HttpConnection() {
    worker_.server.quota.give(client_);
    worker_.forget(entry_);
  }

  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  void start() {
    beast::error_code ignored;
    // Replies leave in one write; nothing is gained by waiting for the client's ack.
    socket_.set_option(tcp::no_delay(true), ignored);
    waitFor(Phase::idle, limits_.idleTimeout);
    read();
  }

  asio::any_io_executor executor() { return socket_.get_executor(); }

  void send(const HttpResponse& response) {
    if (phase_ != Phase::handling) return;
    const auto& message = parser_->get();
    write(response, view(message.method_string()), view(message.target()));
  }

  // A deadline counts while waiting for the client, never while the server works.
  void closeIfOverdue(Clock::time_point now) {
    if (phase_ != Phase::handling && now >= deadline_) close();
  }

  void closeIfWaitingForClient() {
    if (phase_ == Phase::idle || phase_ == Phase::reading) close();
  }

 private:
  // The usual cycle is idle, reading, handling, writing and back to idle; with a pipelined request
  // waiting it goes from writing straight to reading.
  enum class Phase { idle, reading, handling, writing };

  void waitFor(Phase phase, std::chrono::milliseconds limit) {
    phase_ = phase;
    deadline_ = Clock::now() + limit;
  }

  void read() {
    const std::size_t room = buffer_.max_size() - buffer_.size();
    // The buffer holds at most headerBytes + readChunk, by default 16384 + 4096 = 20480 bytes. If
    // it is full of bytes the parser could not use yet, no further read could help.
    if (room == 0) return refuse(431);
    socket_.async_read_some(buffer_.prepare(std::min(readChunk, room)),
                            [self = shared_from_this()](const beast::error_code& error, std::size_t bytes) {
                              self->onRead(error, bytes);
                            });
  }

  void onRead(const beast::error_code& error, std::size_t bytes) {
    if (error) return close();
    buffer_.commit(bytes);
    // Set at the first byte only. Later reads leave the deadline alone, so a client that trickles
    // bytes cannot stretch the time for one request.
    if (phase_ == Phase::idle) waitFor(Phase::reading, limits_.requestTimeout);
    parse();
  }

  // Feeds the buffer to the parser, which is kept between calls, until the request is complete,
  // broken or short of data. Bytes beyond a finished request stay in the buffer for onWritten().
  void parse() {
    if (!parser_) {
      parser_.emplace();
      parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
      parser_->body_limit(limits_.bodyBytes);
    }
    while (buffer_.size() > 0 && !parser_->is_done()) {
      beast::error_code error;
      const std::size_t used = parser_->put(buffer_.data(), error);
      buffer_.consume(used);
      // need_more is no failure: the unused part stays in the buffer and is offered again together
      // with the next bytes.
      if (error == http::error::need_more || (!error && used == 0)) break;
      if (error) return refuse(statusForParseError(error));
    }
    if (parser_->is_done()) return handle();
    read();
  }

  void handle() {
    // Set before the handler is called, which may answer at once: send() ignores an answer in any
    // other phase.
    phase_ = Phase::handling;
    const auto& message = parser_->get();
    const std::string_view target = view(message.target());
    const auto mark = target.find('?');
    // These views point into the parser's message, which stays until onWritten() resets the
    // parser.
    request_.method = view(message.method_string());
    request_.target = target;
    request_.path = percentDecoded(target.substr(0, mark), false);
    request_.query = mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
    request_.clientAddress = client_;
    keepAlive_ = message.keep_alive();
    // Beast gives the version as a number, 11 for HTTP/1.1 and 10 for 1.0. The older one closes by
    // default, so write() has to state a keep-alive.
    oldVersion_ = message.version() < 11;
    headOnly_ = message.method() == http::verb::head;
    try {
      // No read is pending during handling, so the Responder takes over as owner. If the handler
      // drops it unused, the connection is destroyed and its socket closed without a reply.
      worker_.server.handler(request_, Responder(shared_from_this()));
    } catch (const std::exception&) {
      // The details stay in the server; the client only learns that it failed.
      send({500, "server error", "text/plain; charset=utf-8", {}, {}});
    }
  }

  // Ends the connection after the reply, because past a bad request it is unknown where the next
  // one would begin. Method and target are logged only if the whole header was parsed.
  void refuse(int status) {
    keepAlive_ = false;
    headOnly_ = false;
    const bool started = parser_->is_header_done();
    const auto& message = parser_->get();
    write({status, "refused", "text/plain; charset=utf-8", {}, {}},
          started ? view(message.method_string()) : std::string_view{},
          started ? view(message.target()) : std::string_view{});
  }

  // Builds the reply in out_, a member because async_write() reads from it after this method has
  // returned. The answer is logged when the write starts, whether or not it arrives.
  void write(const HttpResponse& response, std::string_view method, std::string_view target) {
    const bool keepOpen = keepAlive_ && !worker_.stopping;
    const std::string_view reason = view(http::obsolete_reason(http::int_to_status(response.status)));
    out_.clear();
    out_.append("HTTP/1.1 ").append(std::to_string(response.status)).append(" ").append(reason).append("\r\n");
    if (!response.contentType.empty()) out_.append("Content-Type: ").append(response.contentType).append("\r\n");
    out_.append("Content-Length: ").append(std::to_string(response.body.size())).append("\r\n");
    if (!response.cacheControl.empty()) out_.append("Cache-Control: ").append(response.cacheControl).append("\r\n");
    if (!response.location.empty()) out_.append("Location: ").append(response.location).append("\r\n");
    if (!keepOpen) {
      out_.append("Connection: close\r\n");
    } else if (oldVersion_) {
      out_.append("Connection: keep-alive\r\n");
    }
    out_.append("\r\n");
    if (!headOnly_) out_.append(response.body);
    closeAfterWrite_ = !keepOpen;
    worker_.log({client_, method, target, response.status});
    waitFor(Phase::writing, limits_.writeTimeout);
    asio::async_write(socket_, asio::buffer(out_),
                      [self = shared_from_this()](const beast::error_code& error, std::size_t) {
                        self->onWritten(error);
                      });
  }

  void onWritten(const beast::error_code& error) {
    if (error || closeAfterWrite_ || worker_.stopping) return close();
    parser_.reset();
    if (buffer_.size() > 0) {
      // The next request came with this one (pipelining).
      waitFor(Phase::reading, limits_.requestTimeout);
      parse();
    } else {
      waitFor(Phase::idle, limits_.idleTimeout);
      read();
    }
  }

  // A pending read or write then completes with an error, and its handler calls this again
  // harmlessly. The object itself goes when its last owner lets go.
  void close() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  Worker& worker_;
  const HttpLimits& limits_;
  tcp::socket socket_;
  const std::string client_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  std::string out_;
  Phase phase_ = Phase::idle;
  Clock::time_point deadline_;
  bool keepAlive_ = false;
  bool oldVersion_ = false;
  bool headOnly_ = false;
  bool closeAfterWrite_ = false;
  const std::list<HttpConnection*>::iterator entry_;
};

// dispatch runs the lambda at once on the worker's own thread and queues it from any other. Moving
// connection_ out leaves it null, which makes a second call return early; the executor must be
// fetched before that move.
void Responder::send(HttpResponse response) {
  if (!connection_) return;
  // The connection travels with the response, so that it ends on its own thread.
  const auto executor = connection_->executor();
  asio::dispatch(executor, [connection = std::move(connection_), response = std::move(response)] {
    connection->send(response);
  });
}

// Arms a timer that calls this again after each round, so a deadline is noticed up to about 100 ms
// late: an idle limit of 2000 ms closes the connection after roughly 2000 to 2100 ms.
void Worker::sweep() {
  sweeper.expires_after(sweepInterval);
  sweeper.async_wait([this](const beast::error_code& error) {
    // A sweep already due when the stop cancelled the timer still runs; armed again, it
    // would keep the loop from ever running out of work.
    if (error || stopping) return;
    // Closing only cancels the pending operation; no connection goes away in this loop.
    const auto now = Clock::now();
    for (HttpConnection* connection : connections) connection->closeIfOverdue(now);
    flushLog(true);
    sweep();
  });
}

// `stopping` comes first, so that replies written from now on announce the close. With no
// connections left, forget() will not be called again and the guard has to be released here.
void Worker::beginStop() {
  stopping = true;
  sweeper.cancel();
  for (HttpConnection* connection : connections) connection->closeIfWaitingForClient();
  if (connections.empty()) keepRunning.reset();
}

HttpServer::Impl::Impl(HttpLimits limits, Handler handler, LineFormat format, LogSink log)
    : limits(limits),
      handler(std::move(handler)),
      format(std::move(format)),
      log(std::move(log)),
      quota(limits.connectionsPerAddress) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < cores; ++i) workers.push_back(std::make_unique<Worker>(*this));
}

// The new socket is tied to the chosen worker's loop, while the callback runs on the accepting
// thread. With 4 workers the sockets go to 0, 1, 2, 3, 0 and so on.
void HttpServer::Impl::accept() {
  Worker& worker = *workers[nextWorker++ % workers.size()];
  acceptor.async_accept(worker.loop, [this, &worker](const beast::error_code& error, tcp::socket socket) {
    onAccepted(worker, error, std::move(socket));
  });
}

// Each path starts the next accept, ends the chain for a stop, or leaves it to the retry timer. A
// connection over the quota is closed as its socket goes out of scope, and accepting goes on.
void HttpServer::Impl::onAccepted(Worker& worker, const beast::error_code& error, tcp::socket socket) {
  if (stopping || error == asio::error::operation_aborted) return;
  if (isResourceShortage(error)) {
    acceptRetry.expires_after(acceptPause);
    acceptRetry.async_wait([this](const beast::error_code& waited) {
      if (!waited) accept();
    });
    return;
  }
  beast::error_code failed = error;
  const tcp::endpoint remote = failed ? tcp::endpoint{} : socket.remote_endpoint(failed);
  if (!failed) {
    std::string client = remote.address().to_string();
    if (quota.take(client)) {
      asio::post(worker.loop, [&worker, socket = std::move(socket), client = std::move(client)]() mutable {
        if (worker.stopping) {
          // No connection was built whose destructor would return the place.
          worker.server.quota.give(client);
          return;
        }
        std::make_shared<HttpConnection>(worker, std::move(socket), std::move(client))->start();
      });
    }
  }
  accept();
}

// Closing the acceptor and cancelling the timer leaves acceptLoop without work, so run() can move
// on to joining the workers.
void HttpServer::Impl::beginStop() {
  if (stopping) return;
  stopping = true;
  beast::error_code ignored;
  acceptor.close(ignored);
  acceptRetry.cancel();
  for (auto& worker : workers) asio::post(worker->loop, [&worker = *worker] { worker.beginStop(); });
}

HttpServer::HttpServer(HttpLimits limits, Handler handler, LineFormat format, LogSink log)
    : impl_(std::make_unique<Impl>(limits, std::move(handler), std::move(format), std::move(log))) {}

HttpServer::~HttpServer() = default;

// Tries the resolved addresses in turn and keeps the first that listens. A failed attempt closes
// the acceptor again, since the next open() needs a closed one.
int HttpServer::bind(const std::string& address, int port) {
  beast::error_code error;
  tcp::resolver resolver(impl_->acceptLoop);
  const auto endpoints =
      resolver.resolve(address, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error) return -1;
  for (const auto& entry : endpoints) {
    tcp::acceptor& acceptor = impl_->acceptor;
    acceptor.open(entry.endpoint().protocol(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(entry.endpoint(), error);
    if (!error) acceptor.listen(tcp::socket::max_listen_connections, error);
    if (!error) return acceptor.local_endpoint().port();
    beast::error_code ignored;
    acceptor.close(ignored);
  }
  return -1;
}

bool HttpServer::run() {
  Impl& impl = *impl_;
  if (!impl.acceptor.is_open()) return false;
  if (impl.stopRequested) return true;
  for (auto& worker : impl.workers) worker->thread = std::thread([&worker = *worker] { worker.run(); });
  impl.accept();
  impl.acceptLoop.run();
  for (auto& worker : impl.workers) worker->thread.join();
  return true;
}

// The flag is set before the post: run() sees a stop() that came ahead of it, and one that comes
// later reaches the loop as a queued handler.
void HttpServer::stop() {
  impl_->stopRequested = true;
  asio::post(impl_->acceptLoop, [&impl = *impl_] { impl.beginStop(); });
}

}  // namespace dravenka::server
