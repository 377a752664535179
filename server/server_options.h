#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"

namespace dravenka::server {

struct ServerOptions {
  std::string db = "dravenka.sqlite";  // an SQLite file, or a postgresql:// URI
  int port = 8765;
  std::string address = "127.0.0.1";
  std::string secretFile;
  std::int64_t cap = buildSettings::uploadCap;  // largest count accepted in one upload, as the game sends
  int burst = 5;                  // uploads a client may make at once
  double rate = 1.0;              // upload tokens a client regains per second
  std::int64_t latestVersion = 104;
  int connectionsPerAddress = 64;  // connections one client address may hold at once
  std::string playDir;            // the browser build served under /play/
  int databaseConnections = 4;     // kept open to a PostgreSQL database
  bool help = false;
};

struct ParsedOptions {
  std::optional<ServerOptions> options;  // empty when the command line is wrong
  std::string error;
};

// Reads "--name value" or "--name=value" flags on top of `defaults`.
ParsedOptions parseOptions(const std::vector<std::string>& args, ServerOptions defaults);

// One line per flag with its meaning and default.
std::string flagHelp(const ServerOptions& defaults);

// The upload secret: the file's text without surrounding white space. Empty on any
// failure, with `error` saying what went wrong (never the secret itself).
std::string loadSecret(const std::string& path, std::string& error);

}  // namespace dravenka::server
