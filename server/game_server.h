#pragma once

#include "build_settings.h"
#include "http_server.h"
#include "kill_store.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace dravenka::server {

struct ServiceSettings {
  std::string secret;                // appended to the count before hashing; never logged
  std::int64_t cap = buildSettings::uploadCap;  // largest count in one upload
  int burst = 5;                     // uploads per client address at once
  double rate = 1.0;                 // uploads per second regained
  std::int64_t latestVersion = 104;  // answered by the version check
  std::filesystem::path playDir;     // the browser build, served under /play/
  int databaseConnections = 4;       // kept open to a PostgreSQL database
  HttpLimits http;                   // connections per address, deadlines, sizes
};

// The game's HTTP server: kill total and upload, version check, store and web pages,
// and the game itself for browsers.
class GameServer {
 public:
  // Opens the database, an SQLite file or a postgresql:// URI; throws StoreError when it
  // cannot. `log` may be empty.
  GameServer(const std::string& db, ServiceSettings settings, LogSink log);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds the listening socket; port 0 picks a free port. Returns the bound port, or
  // -1 when the address or port cannot be used.
  int bind(const std::string& address, int port);

  // Serves requests until stop(); false when it could not listen.
  bool run();

  // Makes run() return; callable from any thread, any time.
  void stop();

 private:
  void route(const HttpRequest& request, Responder reply);
  void answerKills(const HttpRequest& request, Responder reply);
  void answerUpload(const HttpRequest& request, Responder reply);
  void answerVersion(const HttpRequest& request, Responder reply);
  void answerStore(const HttpRequest& request, Responder reply);
  void answerWebsite(const HttpRequest& request, Responder reply);
  void answerVideo(const HttpRequest& request, Responder reply);
  void answerShare(const HttpRequest& request, Responder reply);
  void answerWebRedirect(const HttpRequest& request, Responder reply);
  void answerPlayFile(const HttpRequest& request, Responder reply);
  void answerPlayRedirect(const HttpRequest& request, Responder reply);
  StoreSettings storeSettings();
  void writeLog(std::string_view lines);

  ServiceSettings settings_;
  // The HTTP server's workers and the store's threads both write to it, one at a time.
  LogSink log_;
  std::mutex logMutex_;
  // Declared before the HTTP server, so that it outlives every request waiting on it.
  std::unique_ptr<KillStore> store_;
  HttpServer http_;
};

}  // namespace dravenka::server
