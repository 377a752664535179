#pragma once

#include "game_server.h"

#include <filesystem>
#include <string>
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
