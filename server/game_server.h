#pragma once

#include "kill_store.h"
#include "rate_limiter.h"

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace dravenka::server {

struct ServiceSettings {
  std::string secret;                // appended to the count before hashing; never logged
  std::int64_t cap = 1000;           // largest count in one upload
  int burst = 5;                     // uploads per client address at once
  double rate = 1.0;                 // uploads per second regained
  std::int64_t latestVersion = 104;  // answered by the version check
  std::filesystem::path playDir;     // the browser build, served under /play/
};

// Receives one finished log line (no newline) per request, from any worker thread,
// one call at a time.
using LogSink = std::function<void(const std::string& line)>;

// The game's HTTP server: kill total and upload, version check, store and web pages,
// and the game itself for browsers.
class GameServer {
 public:
  // Opens the database; throws StoreError when it cannot.
  GameServer(const std::string& dbPath, ServiceSettings settings, LogSink log);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds the listening socket; port 0 picks a free port. Returns the bound port, or
  // -1 when the address or port cannot be used.
  int bind(const std::string& address, int port);

  // Serves requests on a thread pool until stop(); false when it could not listen.
  bool run();

  // Makes run() return; callable from any thread except a request handler, any time.
  void stop();

 private:
  void addRoutes();
  void handleKills(const httplib::Request& request, httplib::Response& response);
  void handleUpload(const httplib::Request& request, httplib::Response& response, std::string_view query);
  void logRequest(const httplib::Request& request, const httplib::Response& response);

  ServiceSettings settings_;
  KillStore store_;
  RateLimiter limiter_;
  LogSink log_;
  std::mutex logMutex_;
  httplib::Server http_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> inRun_{false};
  std::atomic<bool> stopSent_{false};
};

}  // namespace dravenka::server
