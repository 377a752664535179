#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravenka::server {

// One parsed request. The views stay valid until its reply has been sent.
struct HttpRequest {
  std::string_view method;
  std::string_view target;  // path and query exactly as the client sent them
  std::string path;         // the path before '?', percent-decoded
  std::string_view query;   // what follows the first '?', as sent
  std::string_view clientAddress;
  std::vector<std::pair<std::string_view, std::string_view>> headers;  // name and value, as sent

  // The decoded value of the first `key=...` pair of the query; empty when none.
  std::string param(std::string_view key) const;
  // The value of the first header of that name, in any case; empty when none.
  std::string_view header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::string_view contentType;      // left out when empty
  std::string_view cacheControl;     // left out when empty
  std::string_view location;         // left out when empty
  // Headers that only some answers carry, so they may be left out of an initializer.
  std::string entityTag{};             // ETag, left out when empty
  std::string_view contentEncoding{};  // left out when empty
  std::string_view vary{};             // left out when empty
};

class HttpConnection;

// The way back to the client of one request. It may be moved, kept and used later
// from any thread. Only the first response counts: sending hands the connection back
// to its own thread, and this Responder holds nothing afterwards.
class Responder {
 public:
  explicit Responder(std::shared_ptr<HttpConnection> connection) : connection_(std::move(connection)) {}
  void send(HttpResponse response);

 private:
  std::shared_ptr<HttpConnection> connection_;
};

struct HttpLimits {
  int connectionsPerAddress = 64;                   // more from one address are closed at once
  std::chrono::milliseconds idleTimeout{2000};      // for the first byte of the next request
  std::chrono::milliseconds requestTimeout{5000};   // for the whole request, from its first byte
  std::chrono::milliseconds writeTimeout{5000};     // for the whole response, plus its size
  std::size_t slowestWriteBytesPerSecond = 64 * 1024;  // at this rate (the browser build is megabytes)
  std::size_t headerBytes = 16 * 1024;
  std::size_t bodyBytes = 8 * 1024;
};

// What the log learns of each answered request.
struct AnsweredRequest {
  std::string_view clientAddress;
  std::string_view method;
  std::string_view target;
  int status;
};

// Adds one finished line, newline included, to `lines` (a worker's buffer).
using LineFormat = std::function<void(std::string& lines, const AnsweredRequest& request)>;
// Receives whole lines, each ending in a newline, from any worker, one call at a time.
using LogSink = std::function<void(std::string_view lines)>;

// An HTTP/1.1 server on epoll: one event loop per core, keep-alive, pipelining, HEAD.
// Connections cost memory, not threads; each reply leaves in one write with Nagle off.
// The handler runs on a worker thread and must not block: work that waits answers later
// through its Responder.
class HttpServer {
 public:
  using Handler = std::function<void(const HttpRequest& request, Responder reply)>;

  HttpServer(HttpLimits limits, Handler handler, LineFormat format, LogSink log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket; port 0 picks a free port. Returns the bound port, or
  // -1 when the address or port cannot be used.
  int bind(const std::string& address, int port);

  // Serves until stop(); false when nothing is bound. Requests in progress are
  // answered before it returns; idle connections are closed.
  bool run();

  // Makes run() return soon; callable from any thread, any time.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace dravenka::server
