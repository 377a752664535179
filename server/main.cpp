// dravenka-server: the game's own HTTP server (kill counter, version check, store and
// web pages, the game for browsers). Everything but the command line and the signals lives in
// the core library.

#include "game_server.h"
#include "server_options.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <string_view>
#include <thread>

#ifndef DRAVENKA_DEFAULT_SECRET_FILE
#define DRAVENKA_DEFAULT_SECRET_FILE "upload_secret.txt"
#endif
#ifndef DRAVENKA_DEFAULT_PORT
#define DRAVENKA_DEFAULT_PORT 8765
#endif
#ifndef DRAVENKA_DEFAULT_PLAY_DIR
#define DRAVENKA_DEFAULT_PLAY_DIR "play"
#endif

namespace {

using namespace dravenka::server;

constexpr const char* about =
    "Usage: dravenka-server [OPTION]...\n"
    "\n"
    "Runs the game's server on its own: the world-wide kill counter (/vrazdy.php),\n"
    "the version check (/DRV1verze.php), a stand-in store page (/store/apps/details),\n"
    "the game's web pages (/web/) and, once it is built, the game for browsers (/play/).\n"
    "Build it with the project (the game may be left out with -DDRAVENKA_BUILD_GAME=OFF),\n"
    "then start it from any folder:\n"
    "\n"
    "    build/server/dravenka-server --db /var/tmp/dravenka.sqlite\n"
    "\n"
    "It reads the upload secret that the build generated for the game, keeps the total\n"
    "in the SQLite file, logs one line per request on standard error, prints\n"
    "\"listening on http://ADDR:PORT\" once it accepts connections, and stops cleanly on\n"
    "Ctrl+C or SIGTERM. A game built with the default settings finds it at once.\n"
    "\n"
    "Several servers, on several machines, share one total through PostgreSQL:\n"
    "\n"
    "    build/server/dravenka-server --db postgresql://USER@HOST/DATABASE\n"
    "\n"
    "The password comes from the URI, PGPASSWORD or a password file (PGPASSFILE,\n"
    "~/.pgpass); the per-address upload limit then holds across all of them.\n"
    "\n"
    "Options:\n";

ServerOptions defaults() {
  ServerOptions options;
  options.port = DRAVENKA_DEFAULT_PORT;
  options.secretFile = DRAVENKA_DEFAULT_SECRET_FILE;
  options.playDir = DRAVENKA_DEFAULT_PLAY_DIR;
  return options;
}

void logToStderr(std::string_view lines) { std::fwrite(lines.data(), 1, lines.size(), stderr); }

// Every connection is a descriptor; the soft limit is often far below what the
// system allows this process.
void allowManyConnections() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

// Signals are blocked in every thread and taken by one waiting thread, which stops the
// server from ordinary code rather than from a signal handler.
sigset_t blockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return stopSignals;
}

int serve(const ServerOptions& options, const std::string& secret) {
  const sigset_t stopSignals = blockStopSignals();
  allowManyConnections();
  ServiceSettings settings{secret,         options.cap,     options.burst, options.rate, options.latestVersion,
                           options.playDir, options.databaseConnections, {}};
  settings.http.connectionsPerAddress = options.connectionsPerAddress;
  GameServer server(options.db, std::move(settings), logToStderr);
  const int port = server.bind(options.address, options.port);
  if (port < 0) {
    std::cerr << "dravenka-server: cannot listen on " << options.address << ":" << options.port << "\n";
    return 1;
  }
  std::thread signalWaiter([&] {
    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    server.stop();
  });
  const bool ipv6 = options.address.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + options.address + "]" : options.address;
  std::cout << "listening on http://" << host << ":" << port << std::endl;
  const bool ok = server.run();
  // Wakes the waiter if the server ended on its own; harmless after a real signal.
  pthread_kill(signalWaiter.native_handle(), SIGTERM);
  signalWaiter.join();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const ServerOptions fallback = defaults();
  const ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc), fallback);
  if (!parsed.options) {
    std::cerr << "dravenka-server: " << parsed.error << " (see --help)\n";
    return 2;
  }
  const ServerOptions& options = *parsed.options;
  if (options.help) {
    std::cout << about << flagHelp(fallback);
    return 0;
  }
  std::string error;
  const std::string secret = loadSecret(options.secretFile, error);
  if (secret.empty()) {
    std::cerr << "dravenka-server: " << error << "\n";
    return 1;
  }
  try {
    return serve(options, secret);
  } catch (const std::exception& failure) {
    std::cerr << "dravenka-server: " << failure.what() << "\n";
    return 1;
  }
}
