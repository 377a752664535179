// Puts the real dravenka-server under load on loopback and checks that no upload is
// lost, then kills it mid-load and checks that every answered upload survived.
//   build/server/bench/dravenka_server_load [--threads N] [--seconds S] [--server PATH]

#include <httplib.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#ifndef DRAVENKA_SERVER_BINARY
#define DRAVENKA_SERVER_BINARY "dravenka-server"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Wide enough that the per-address limit never answers 429: every client here is 127.0.0.1.
constexpr const char* openBurst = "1000000000";
constexpr const char* openRate = "1000000000";
constexpr int largestCount = 20;
constexpr int downloadOneIn = 4;
// Keeps a client bounded in count as well as in time.
constexpr long maxRequestsPerClient = 2'000'000;

struct Settings {
  int threads = 32;
  double seconds = 5.0;
  std::string server = DRAVENKA_SERVER_BINARY;
};

// ---------------------------------------------------------------- command line

void printUsage() {
  std::cout << "Usage: dravenka_server_load [--threads N] [--seconds S] [--server PATH]\n"
               "  --threads N    concurrent clients, 1 to 512 (default 32)\n"
               "  --seconds S    length of each load run, 0.2 to 120 (default 5)\n"
               "  --server PATH  the dravenka-server program (default: the one built with this)\n";
}

std::optional<Settings> parseArgs(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help") {
      printUsage();
      std::exit(0);
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    try {
      if (flag == "--threads") {
        settings.threads = std::stoi(value);
        if (settings.threads < 1 || settings.threads > 512) return std::nullopt;
      } else if (flag == "--seconds") {
        settings.seconds = std::stod(value);
        if (!(settings.seconds >= 0.2 && settings.seconds <= 120)) return std::nullopt;
      } else if (flag == "--server") {
        settings.server = value;
      } else {
        return std::nullopt;
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return settings;
}

// ---------------------------------------------------------------- files and digests

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "dravenka-load-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  fs::path path(const std::string& name) const { return root_ / name; }

 private:
  fs::path root_;
};

std::string randomSecret() {
  std::random_device entropy;
  std::uniform_int_distribution<int> letter(0, 25);
  std::string secret;
  for (int i = 0; i < 6; ++i) secret += static_cast<char>('a' + letter(entropy));
  return secret;
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::string readTail(const fs::path& path, std::size_t length) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  return all.size() > length ? all.substr(all.size() - length) : all;
}

std::string sha1Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 failed");
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xf];
  }
  return out;
}

std::string uploadTarget(int count, const std::string& secret) {
  const std::string digits = std::to_string(count);
  return "/vrazdy.php?vrazd=" + digits + "&hash=" + sha1Hex(digits + secret);
}

// ---------------------------------------------------------------- the server process

// One run of dravenka-server: its standard output on a pipe (for the listening line),
// its per-request log in a file. Killed when it goes out of scope.
class ServerChild {
 public:
  ServerChild(const std::string& program, const std::vector<std::string>& args, const fs::path& logPath)
      : logPath_(logPath) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = out[0];
    if (failed != 0) {
      close(stdout_);
      throw std::runtime_error("cannot start " + program);
    }
  }

  ~ServerChild() {
    if (running()) killNow();
    close(stdout_);
  }
  ServerChild(const ServerChild&) = delete;
  ServerChild& operator=(const ServerChild&) = delete;

  // The port from the "listening on http://ADDR:PORT" line, or -1 if none came in time.
  int waitForPort(std::chrono::milliseconds timeout) {
    std::string text;
    const auto deadline = Clock::now() + timeout;
    while (text.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd ready{stdout_, POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return -1;
      char buffer[256];
      const ssize_t got = read(stdout_, buffer, sizeof buffer);
      if (got <= 0) return -1;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string prefix = "listening on http://";
    const std::string line = text.substr(0, text.find('\n'));
    const auto colon = line.rfind(':');
    if (line.rfind(prefix, 0) != 0 || colon == std::string::npos || colon < prefix.size()) return -1;
    try {
      return std::stoi(line.substr(colon + 1));
    } catch (const std::exception&) {
      return -1;
    }
  }

  // SIGKILL: no handler runs, nothing is flushed or closed by the server itself.
  void killNow() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // SIGTERM and a bounded wait for a clean exit; true when it exited with 0.
  bool stopCleanly() {
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::this_thread::sleep_for(5ms);
    }
    killNow();
    return false;
  }

  bool running() const { return pid_ > 0; }
  std::string logTail() const { return readTail(logPath_, 400); }

 private:
  fs::path logPath_;
  pid_t pid_ = -1;
  int stdout_ = -1;
};

std::vector<std::string> serverArgs(const fs::path& db, const fs::path& secretFile) {
  return {"--port", "0", "--address", "127.0.0.1", "--db", db.string(), "--secret-file", secretFile.string(),
          "--burst", openBurst, "--rate", openRate};
}

// Starts the server and waits for its port; throws with the end of its log if it fails.
int startServer(std::optional<ServerChild>& child, const Settings& settings, const TempFolder& folder,
                const fs::path& db, const std::string& logName) {
  child.emplace(settings.server, serverArgs(db, folder.path("secret.txt")), folder.path(logName));
  const int port = child->waitForPort(10s);
  if (port <= 0) throw std::runtime_error("the server did not start: " + child->logTail());
  return port;
}

// ---------------------------------------------------------------- clients

struct Answer {
  int status = -1;  // -1 when no answer came
  std::string body;
  bool sent = true;  // false when not even the connection was made
};

Answer get(httplib::Client& client, const std::string& target) {
  const auto result = client.Get(target.c_str());
  if (!result) return {-1, "", result.error() != httplib::Error::Connection};
  return {result->status, result->body, true};
}

// Loopback requests answer in well under a second; a slow one counts as an error.
httplib::Client makeClient(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_url_encode(false);
  client.set_connection_timeout(2s);
  client.set_read_timeout(5s);
  client.set_write_timeout(5s);
  return client;
}

struct ClientTally {
  std::vector<double> uploadMs;
  std::vector<double> downloadMs;
  long errors = 0;              // refused or failed while the server was up
  long long acceptedSum = 0;    // counts of uploads answered 200 with a new total
  long long unansweredSum = 0;  // counts of uploads sent to a live server but never answered
  long unansweredUploads = 0;
};

struct LoadSignals {
  std::atomic<bool> stop{false};
  std::atomic<bool> killing{false};     // set just before the server is killed
  std::atomic<bool> serverGone{false};  // set once it is dead: later requests cannot reach it
};

// What a request saw of the server: sent while it lived, and whether it ended before
// the kill (so that a failure is the server's fault, not the kill's).
struct Timing {
  bool sentWhileAlive;
  bool endedBeforeKill;
};

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void recordUpload(ClientTally& tally, int count, const Answer& answer, double ms, Timing timing) {
  if (answer.status == 200) {
    tally.uploadMs.push_back(ms);
    tally.acceptedSum += count;
    return;
  }
  if (answer.status < 0 && answer.sent && timing.sentWhileAlive) {
    // May or may not have reached the database before the server went away.
    tally.unansweredSum += count;
    ++tally.unansweredUploads;
  }
  if (answer.status >= 0 || timing.endedBeforeKill) ++tally.errors;
}

void recordDownload(ClientTally& tally, const Answer& answer, double ms, Timing timing) {
  if (answer.status == 200) {
    tally.downloadMs.push_back(ms);
  } else if (answer.status >= 0 || timing.endedBeforeKill) {
    ++tally.errors;
  }
}

// One client: mostly signed uploads, every few requests a download of the total.
ClientTally runClient(int port, const std::string& secret, unsigned seed, LoadSignals& signals) {
  httplib::Client client = makeClient(port);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> countOf(0, largestCount);
  std::uniform_int_distribution<int> kindOf(0, downloadOneIn - 1);
  ClientTally tally;
  for (long i = 0; i < maxRequestsPerClient && !signals.stop; ++i) {
    const bool download = kindOf(random) == 0;
    const int count = countOf(random);
    const std::string target = download ? "/vrazdy.php" : uploadTarget(count, secret);
    const bool sentWhileAlive = !signals.serverGone;
    const auto start = Clock::now();
    const Answer answer = get(client, target);
    const double ms = millisecondsSince(start);
    const Timing timing{sentWhileAlive, !signals.killing};
    if (download) {
      recordDownload(tally, answer, ms, timing);
    } else {
      recordUpload(tally, count, answer, ms, timing);
    }
  }
  return tally;
}

struct LoadResult {
  ClientTally all;
  double seconds = 0;      // from the start until the end of the run or the kill
  double stopSeconds = 0;  // from then until every client had stopped
};

ClientTally merge(const std::vector<ClientTally>& tallies) {
  ClientTally all;
  for (const ClientTally& t : tallies) {
    all.uploadMs.insert(all.uploadMs.end(), t.uploadMs.begin(), t.uploadMs.end());
    all.downloadMs.insert(all.downloadMs.end(), t.downloadMs.begin(), t.downloadMs.end());
    all.errors += t.errors;
    all.acceptedSum += t.acceptedSum;
    all.unansweredSum += t.unansweredSum;
    all.unansweredUploads += t.unansweredUploads;
  }
  return all;
}

// Runs the clients for `seconds`; `midway`, if given, runs on this thread after half
// that time, while the clients keep going.
LoadResult runLoad(int port, const std::string& secret, const Settings& settings, LoadSignals& signals,
                   const std::function<void()>& midway = nullptr) {
  std::vector<ClientTally> tallies(static_cast<std::size_t>(settings.threads));
  std::vector<std::thread> clients;
  std::random_device entropy;
  const auto start = Clock::now();
  const auto length = std::chrono::duration<double>(settings.seconds);
  for (int t = 0; t < settings.threads; ++t) {
    const unsigned seed = entropy();
    clients.emplace_back([&, t, seed] { tallies[static_cast<std::size_t>(t)] = runClient(port, secret, seed, signals); });
  }
  LoadResult result;
  std::this_thread::sleep_for(midway ? length / 2 : length);
  // Rates are over the time the server was up: requests after a kill only fail.
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (midway) midway();
  signals.stop = true;
  for (auto& client : clients) client.join();
  result.all = merge(tallies);
  result.stopSeconds = std::chrono::duration<double>(Clock::now() - start).count() - result.seconds;
  return result;
}

// ---------------------------------------------------------------- figures

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void printRates(const LoadResult& result) {
  const ClientTally& all = result.all;
  std::printf("  uploads:   %8zu answered, %9.0f /s, p50 %7.2f ms, p99 %7.2f ms\n", all.uploadMs.size(),
              static_cast<double>(all.uploadMs.size()) / result.seconds, percentile(all.uploadMs, 0.50),
              percentile(all.uploadMs, 0.99));
  std::printf("  downloads: %8zu answered, %9.0f /s, p50 %7.2f ms, p99 %7.2f ms\n", all.downloadMs.size(),
              static_cast<double>(all.downloadMs.size()) / result.seconds, percentile(all.downloadMs, 0.50),
              percentile(all.downloadMs, 0.99));
}

std::optional<long long> downloadTotal(int port) {
  httplib::Client client = makeClient(port);
  const Answer answer = get(client, "/vrazdy.php");
  if (answer.status != 200) return std::nullopt;
  try {
    return std::stoll(answer.body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---------------------------------------------------------------- the two runs

bool steadyLoad(const Settings& settings, const TempFolder& folder, const std::string& secret) {
  std::printf("\nSteady load: %d clients for %.1f s on a fresh database\n", settings.threads, settings.seconds);
  std::optional<ServerChild> server;
  const int port = startServer(server, settings, folder, folder.path("steady.sqlite"), "steady.log");
  LoadSignals signals;
  const LoadResult result = runLoad(port, secret, settings, signals);
  const std::optional<long long> total = downloadTotal(port);
  server->stopCleanly();

  printRates(result);
  std::printf("  errors: %ld\n", result.all.errors);
  std::printf("  total as downloaded:     %s\n", total ? std::to_string(*total).c_str() : "(no answer)");
  std::printf("  sum of accepted uploads: %lld\n", result.all.acceptedSum);
  const bool equal = total && *total == result.all.acceptedSum;
  std::printf("  %s\n", equal ? "equal: no increment lost" : "NOT EQUAL: increments lost or counted twice");
  return equal;
}

bool crashLoad(const Settings& settings, const TempFolder& folder, const std::string& secret) {
  std::printf("\nCrash: the same load, the server killed with SIGKILL after %.1f s, then restarted\n",
              settings.seconds / 2);
  const fs::path db = folder.path("crash.sqlite");
  std::optional<ServerChild> server;
  const int port = startServer(server, settings, folder, db, "crash.log");
  LoadSignals signals;
  const LoadResult result = runLoad(port, secret, settings, signals, [&] {
    signals.killing = true;
    server->killNow();
    signals.serverGone = true;
  });
  server.reset();

  const int again = startServer(server, settings, folder, db, "crash-restart.log");
  const std::optional<long long> total = downloadTotal(again);
  server->stopCleanly();

  const ClientTally& all = result.all;
  const long long lowest = all.acceptedSum;
  const long long highest = all.acceptedSum + all.unansweredSum;
  printRates(result);
  std::printf("  the kill and the clients' stop took %.0f ms\n", result.stopSeconds * 1000);
  std::printf("  errors before the kill: %ld\n", all.errors);
  std::printf("  uploads left unanswered (in flight at the kill): %ld, their counts summing to %lld\n",
              all.unansweredUploads, all.unansweredSum);
  std::printf("  total after the restart: %s\n", total ? std::to_string(*total).c_str() : "(no answer)");
  std::printf("  sum of answered uploads: %lld, plus the unanswered: %lld\n", lowest, highest);
  const bool held = total && *total >= lowest && *total <= highest;
  std::printf("  %s\n", held ? "holds: every answered upload survived, nothing counted that was never sent"
                             : "FAILS: the total is outside those bounds");
  return held;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Settings> settings = parseArgs(argc, argv);
  if (!settings) {
    printUsage();
    return 1;
  }
  // A request that meets the killed server must fail, not end this program.
  signal(SIGPIPE, SIG_IGN);
  try {
    TempFolder folder;
    const std::string secret = randomSecret();
    writeFile(folder.path("secret.txt"), secret + "\n");
    std::printf("dravenka-server load on 127.0.0.1: %s\n", settings->server.c_str());
    std::printf("one connection per request as the game makes them; 1 in %d is a download, uploads count 0..%d\n",
                downloadOneIn, largestCount);
    std::printf("rate limit opened wide (--burst %s --rate %s) so it does not throttle the clients\n", openBurst,
                openRate);
    std::printf("databases in %s\n", folder.path("").c_str());
    std::fflush(stdout);
    const bool steady = steadyLoad(*settings, folder, secret);
    std::fflush(stdout);
    const bool crash = crashLoad(*settings, folder, secret);
    std::printf("\n%s\n", steady && crash ? "all checks hold" : "A CHECK FAILED");
    return steady && crash ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "dravenka_server_load: %s\n", failure.what());
    return 1;
  }
}
