#pragma once

#include "game_server.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dravenka::server::test {

// The secret every test server uses.
inline constexpr const char* testSecret = "Qzx7Wv";

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path(const std::string& name) const { return root_ / name; }

 private:
  std::filesystem::path root_;
};

struct Reply {
  int status = -1;  // -1 when no answer came
  std::string body;
  std::string contentType;
};

// GET (or HEAD) on 127.0.0.1:port, bounded to a few seconds; the target is sent as is.
Reply fetch(int port, const std::string& target, const std::string& method = "GET");

// The query of a well-formed upload of `count` signed with `secret`.
std::string uploadTarget(const std::string& count, const std::string& secret = testSecret);

// A plain TCP client on loopback, from a chosen source address (any of 127.0.0.0/8),
// for what an HTTP client library hides: slow senders, pipelining, raw bytes.
class RawClient {
 public:
  RawClient(const std::string& fromAddress, int port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(std::string_view bytes);
  // Waits up to `timeout` for `count` whole responses; `heads[i]` marks a reply to a
  // HEAD, which has no body whatever its Content-Length says. Fewer when the server
  // closed the connection or the time ran out.
  std::vector<Reply> replies(std::size_t count, std::chrono::milliseconds timeout, std::vector<bool> heads = {});
  // True once the server has closed the connection (end of stream or reset), waiting
  // at most `timeout`; bytes it sent before are skipped.
  bool closedByServer(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  std::string received_;
};

// A GameServer serving on a free loopback port on its own thread.
class RunningServer {
 public:
  RunningServer(const std::filesystem::path& db, ServiceSettings settings);
  ~RunningServer();
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  Reply get(const std::string& target) const { return fetch(port_, target); }
  std::string total() const { return get("/vrazdy.php").body; }
  int port() const { return port_; }

 private:
  GameServer server_;
  int port_;
  std::thread thread_;
};

// Settings with the test secret and no practical rate limit.
ServiceSettings unlimitedSettings();

}  // namespace dravenka::server::test
