#pragma once

// The load of the loss, crash and backend runs: clients that make one connection per
// request, as the game does, mostly signed uploads and now and then a download of the
// total, spread over one or more servers.

#include "bench_support.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

constexpr int largestCount = 20;
constexpr int downloadOneIn = 4;

// Wide enough that the per-address limits never refuse: every client here is 127.0.0.1.
constexpr const char* openBurst = "1000000000";
constexpr const char* openRate = "1000000000";
constexpr const char* openConnections = "1000000";

struct LoadSettings {
  std::string server;  // the dravenka-server program
  int threads = 32;
  double seconds = 5.0;
};

// Starts the server on `db` (a file or a URI) and waits for its port; `port` 0 picks
// one. Throws with the end of its log if it fails.
int startServer(std::optional<Child>& child, const LoadSettings& settings, const TempFolder& folder,
                const std::string& db, const std::string& logName, int port = 0);

struct ClientTally {
  std::vector<double> uploadMs;
  std::vector<double> downloadMs;
  long errors = 0;              // refused or failed while the servers were up
  long unavailable = 0;         // answered 503: the database out of reach, nothing changed
  long long acceptedSum = 0;    // counts of uploads answered 200 with a new total
  long long unansweredSum = 0;  // counts of uploads sent to a live server but never answered
  long unansweredUploads = 0;
};

struct LoadSignals {
  std::atomic<bool> stop{false};
  std::atomic<bool> killing{false};     // set just before a server is killed or the database restarted
  std::atomic<bool> serverGone{false};  // set once the only server is dead: later requests cannot reach it
};

struct LoadResult {
  ClientTally all;
  double seconds = 0;      // from the start until the end of the run or the kill
  double stopSeconds = 0;  // from then until every client had stopped
};

// What happens halfway through a run, on the caller's thread, while the clients go on.
struct Midway {
  std::function<void()> act;
  bool endsTheRun;  // the server is gone: the run ends as soon as `act` is done
};

// Runs the clients for `seconds`, each client's requests taking `ports` in turn.
LoadResult runLoad(const std::vector<int>& ports, const std::string& secret, const LoadSettings& settings,
                   LoadSignals& signals, const Midway* midway = nullptr);

double percentile(std::vector<double> values, double p);
void printRates(const LoadResult& result);
std::optional<long long> downloadTotal(int port);

}  // namespace bench
