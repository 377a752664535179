// Puts the real dravenka-server under load on loopback. First next to what the machine
// can do: SQLite's commit rate on the same disk, Debian's nginx serving the same body
// under wrk, and what held connections cost. Then it checks that no upload is lost
// under load, and kills the server mid-load to check that every answered upload
// survived.
//   build/server/bench/dravenka_server_load [--threads N] [--seconds S] [--wrk-seconds S]
//                                            [--rounds N] [--held N] [--server PATH]

#include "bench_support.h"
#include "side_by_side.h"

#include <httplib.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef DRAVENKA_SERVER_BINARY
#define DRAVENKA_SERVER_BINARY "dravenka-server"
#endif

namespace {

using bench::Clock;
using bench::TempFolder;
using bench::uploadTarget;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Wide enough that the per-address limits never refuse: every client here is 127.0.0.1.
constexpr const char* openBurst = "1000000000";
constexpr const char* openRate = "1000000000";
constexpr const char* openConnections = "1000000";
constexpr int largestCount = 20;
constexpr int downloadOneIn = 4;
// Keeps a client bounded in count as well as in time.
constexpr long maxRequestsPerClient = 2'000'000;

struct Settings {
  int threads = 32;
  double seconds = 5.0;
  bench::SideBySideSettings sideBySide{DRAVENKA_SERVER_BINARY};
};

// ---------------------------------------------------------------- command line

void printUsage() {
  std::cout << "Usage: dravenka_server_load [--threads N] [--seconds S] [--wrk-seconds S] [--rounds N]\n"
               "                            [--held N] [--server PATH]\n"
               "  --threads N      clients of the loss and crash runs, 1 to 512 (default 32)\n"
               "  --seconds S      length of the loss and crash runs, 0.2 to 120 (default 5)\n"
               "  --wrk-seconds S  length of one wrk run next to nginx, 1 to 60 (default 3)\n"
               "  --rounds N       wrk runs per case and server, the median shown, 1 to 9 (default 3)\n"
               "  --held N         idle connections held to measure their cost, 1 to 100000 (default 2000)\n"
               "  --server PATH    the dravenka-server program (default: the one built with this)\n";
}

struct NumberFlag {
  const char* name;
  double low;
  double high;
  std::function<void(Settings&, double)> set;
};

std::optional<Settings> parseArgs(int argc, char** argv) {
  const std::vector<NumberFlag> numbers = {
      {"--threads", 1, 512, [](Settings& s, double v) { s.threads = static_cast<int>(v); }},
      {"--seconds", 0.2, 120, [](Settings& s, double v) { s.seconds = v; }},
      {"--wrk-seconds", 1, 60, [](Settings& s, double v) { s.sideBySide.seconds = v; }},
      {"--rounds", 1, 9, [](Settings& s, double v) { s.sideBySide.rounds = static_cast<int>(v); }},
      {"--held", 1, 100000, [](Settings& s, double v) { s.sideBySide.heldConnections = static_cast<int>(v); }},
  };
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help") {
      printUsage();
      std::exit(0);
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (flag == "--server") {
      settings.sideBySide.server = value;
      continue;
    }
    const auto number = std::find_if(numbers.begin(), numbers.end(), [&](const NumberFlag& n) { return flag == n.name; });
    if (number == numbers.end()) return std::nullopt;
    try {
      const double parsed = std::stod(value);
      if (!(parsed >= number->low && parsed <= number->high)) return std::nullopt;
      number->set(settings, parsed);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return settings;
}

// ---------------------------------------------------------------- the server process

std::vector<std::string> serverArgs(const fs::path& db, const fs::path& secretFile) {
  return {"--port", "0", "--address", "127.0.0.1", "--db", db.string(), "--secret-file", secretFile.string(),
          "--burst", openBurst, "--rate", openRate, "--connections-per-address", openConnections};
}

// Starts the server and waits for its port; throws with the end of its log if it fails.
int startServer(std::optional<bench::Child>& child, const Settings& settings, const TempFolder& folder,
                const fs::path& db, const std::string& logName) {
  child.emplace(settings.sideBySide.server, serverArgs(db, folder.path("secret.txt")), folder.path(logName));
  const auto line = child->firstLine(10s);
  const std::string prefix = "listening on http://";
  if (!line || line->rfind(prefix, 0) != 0) throw std::runtime_error("the server did not start: " + child->stderrTail());
  return std::stoi(line->substr(line->rfind(':') + 1));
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
  std::optional<bench::Child> server;
  const int port = startServer(server, settings, folder, folder.path("steady.sqlite"), "steady.log");
  LoadSignals signals;
  const LoadResult result = runLoad(port, secret, settings, signals);
  const std::optional<long long> total = downloadTotal(port);
  server->stop(SIGTERM, 10s);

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
  std::optional<bench::Child> server;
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
  server->stop(SIGTERM, 10s);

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
  bench::allowManyFiles();
  try {
    TempFolder folder;
    const std::string secret = bench::randomSecret();
    bench::writeFile(folder.path("secret.txt"), secret + "\n");
    std::printf("dravenka-server load on 127.0.0.1: %s\n", settings->sideBySide.server.c_str());
    std::printf("limits per client address opened wide (--burst %s --rate %s --connections-per-address %s)\n",
                openBurst, openRate, openConnections);
    std::printf("databases and logs in %s\n", folder.path("").c_str());
    const double commits = bench::commitRate(folder, 2s);
    std::printf("SQLite alone on this disk: %.0f commits/s\n", commits);
    std::fflush(stdout);
    const bool compared = bench::compareWithNginx(settings->sideBySide, folder, secret, commits);
    std::fflush(stdout);
    const bool held = bench::measureHeldConnections(settings->sideBySide, folder);
    std::printf("\nLoss and crash runs: one connection per request as the game makes them;\n"
                "1 in %d is a download, uploads count 0..%d\n",
                downloadOneIn, largestCount);
    std::fflush(stdout);
    const bool steady = steadyLoad(*settings, folder, secret);
    std::fflush(stdout);
    const bool crash = crashLoad(*settings, folder, secret);
    const bool all = compared && held && steady && crash;
    std::printf("\n%s\n", all ? "all runs made, all checks hold" : "A RUN OR A CHECK FAILED");
    return all ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "dravenka_server_load: %s\n", failure.what());
    return 1;
  }
}
