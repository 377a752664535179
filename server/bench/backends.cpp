/*
 * Measures the server under load on SQLite and PostgreSQL, and checks that the download total
 * agrees with what the clients were told. Each run starts its servers on a database of its own,
 * lets runLoad drive them, then asks the first server for the total while it is still up.
 * Undisturbed runs must match the sum of accepted uploads exactly. Runs with a killed server or a
 * restarted PostgreSQL only have to land between two bounds, because an upload cut off without an
 * answer may or may not have been stored.
 */
#include "backends.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace bench {

namespace {

using namespace std::chrono_literals;

struct Setup {
  const char* what;
  bool postgres;
  int servers;
};

constexpr Setup setups[] = {
    {"SQLite, one server", false, 1},
    {"PostgreSQL, one server", true, 1},
    {"PostgreSQL, two servers", true, 2},
};

// Servers started on one database, stopped when this goes out of scope.
struct Servers {
  std::string db;
  // Sized once in the constructor and not resized afterwards, as startServer fills the slots in
  // place. Slot i listens on ports[i].
  std::vector<std::optional<Child>> processes;
  std::vector<int> ports;

  Servers(int count, const LoadSettings& settings, const TempFolder& folder, std::string database,
          const std::string& name)
      : db(std::move(database)), processes(static_cast<std::size_t>(count)) {
    for (std::size_t i = 0; i < processes.size(); ++i) {
      ports.push_back(startServer(processes[i], settings, folder, db, name + "-" + std::to_string(i) + ".log"));
    }
  }
  ~Servers() {
    for (auto& process : processes) {
      // A slot may be empty or its process already dead, so both are checked before asking it to
      // end and allowing it 10 seconds.
      if (process && process->running()) process->stop(SIGTERM, 10s);
    }
  }
};

struct Run {
  double uploadsPerSecond = 0;
  double uploadP50 = 0;
  double uploadP99 = 0;
  double downloadsPerSecond = 0;
  double downloadP99 = 0;
  long errors = 0;
  bool lostNothing = false;
};

std::string databaseFor(const Setup& setup, const std::string& name, const TempFolder& folder,
                        PostgresCluster& cluster) {
  return setup.postgres ? cluster.createDatabase(name) : folder.path(name + ".sqlite").string();
}

// The servers live until this returns, so they are stopped before the next setup is measured and
// do not compete with it.
Run measure(const Setup& setup, const std::string& name, const LoadSettings& settings, const TempFolder& folder,
            const std::string& secret, PostgresCluster& cluster) {
  Servers servers(setup.servers, settings, folder, databaseFor(setup, name, folder, cluster), name);
  LoadSignals signals;
  const LoadResult result = runLoad(servers.ports, secret, settings, signals);
  const std::optional<long long> total = downloadTotal(servers.ports.front());
  const ClientTally& all = result.all;
  // Filled by position, so the order has to follow the fields of Run. Refused uploads count as
  // errors here, and a total that could not be fetched counts as a loss.
  return {static_cast<double>(all.uploadMs.size()) / result.seconds,
          percentile(all.uploadMs, 0.50),
          percentile(all.uploadMs, 0.99),
          static_cast<double>(all.downloadMs.size()) / result.seconds,
          percentile(all.downloadMs, 0.99),
          all.errors + all.unavailable,
          total && *total == all.acceptedSum};
}

// Takes its own copy to sort, and returns one whole run chosen by upload rate, so the latencies
// shown belong to that same run. Three runs give index 1, four give index 2, the faster of the
// middle pair. There must be at least one run.
Run median(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.uploadsPerSecond < b.uploadsPerSecond; });
  return runs[runs.size() / 2];
}

// One disrupted run on two servers; true when the total after it is within the bounds.
bool disruptedRun(const char* what, const std::string& name, const LoadSettings& settings, const TempFolder& folder,
                  const std::string& secret, PostgresCluster& cluster,
                  const std::function<void(Servers&, LoadSignals&)>& disrupt) {
  std::printf("\n%s\n", what);
  Servers servers(2, settings, folder, cluster.createDatabase(name), name);
  LoadSignals signals;
  // The disruption is called from within runLoad, so servers and signals have to outlive that
  // call; both are declared before it.
  const Midway midway{[&] { disrupt(servers, signals); }, false};
  const LoadResult result = runLoad(servers.ports, secret, settings, signals, &midway);
  const std::optional<long long> total = downloadTotal(servers.ports.front());

  const ClientTally& all = result.all;
  const long long lowest = all.acceptedSum;
  // With 1000 in answered uploads and 30 in unanswered ones, any total from 1000 to 1030 is
  // accepted: 999 means a confirmed upload was lost, 1031 that something was counted twice or
  // never sent.
  const long long highest = all.acceptedSum + all.unansweredSum;
  printRates(result);
  std::printf("  errors before the disruption: %ld; answered 503 (nothing changed): %ld\n", all.errors,
              all.unavailable);
  std::printf("  uploads left unanswered: %ld, their counts summing to %lld\n", all.unansweredUploads,
              all.unansweredSum);
  std::printf("  total afterwards: %s\n", total ? std::to_string(*total).c_str() : "(no answer)");
  std::printf("  sum of answered uploads: %lld, plus the unanswered: %lld\n", lowest, highest);
  const bool held = total && *total >= lowest && *total <= highest && all.errors == 0;
  std::printf("  %s\n", held ? "holds: no answered upload lost, none counted twice, nothing counted that was never sent"
                             : "FAILS: errors, or the total is outside those bounds");
  return held;
}

}  // namespace

bool compareBackends(const LoadSettings& settings, int rounds, const TempFolder& folder, const std::string& secret,
                     PostgresCluster& cluster) {
  std::printf(
      "\nThe stores side by side: %d clients for %.1f s, one connection per request as the game makes them,\n"
      "1 in %d a download, uploads count 0..%d; %d runs of each taking turns, the median shown\n",
      settings.threads, settings.seconds, downloadOneIn, largestCount, rounds);
  std::printf("PostgreSQL: %s (fsync on)\n", cluster.where().c_str());
  std::vector<std::vector<Run>> runs(std::size(setups));
  for (int round = 0; round < rounds; ++round) {
    // The setups take turns within a round instead of running in blocks, so a slow spell of the
    // machine does not fall on one of them alone. Round 1, setup 2 is named backends_1_2, which
    // keeps databases and logs apart.
    for (std::size_t i = 0; i < std::size(setups); ++i) {
      const std::string name = "backends_" + std::to_string(round) + "_" + std::to_string(i);
      runs[i].push_back(measure(setups[i], name, settings, folder, secret, cluster));
    }
  }
  std::printf("%-24s | %10s %8s %8s | %12s %8s | %6s | %s\n", "", "uploads /s", "p50 ms", "p99 ms", "downloads /s",
              "p99 ms", "errors", "total = sum of answered uploads");
  bool all = true;
  for (std::size_t i = 0; i < std::size(setups); ++i) {
    // Asked of every run and not just the median one, since a single wrong total is a failure
    // however typical the other runs are.
    const bool lostNothing = std::all_of(runs[i].begin(), runs[i].end(), [](const Run& r) { return r.lostNothing; });
    const Run m = median(runs[i]);
    std::printf("%-24s | %10.0f %8.2f %8.2f | %12.0f %8.2f | %6ld | %s\n", setups[i].what, m.uploadsPerSecond,
                m.uploadP50, m.uploadP99, m.downloadsPerSecond, m.downloadP99, m.errors,
                lostNothing ? "in every run" : "NOT IN EVERY RUN");
    all = all && lostNothing && m.errors == 0;
  }
  return all;
}

bool disruptPostgres(const LoadSettings& settings, const TempFolder& folder, const std::string& secret,
                     PostgresCluster& cluster) {
  const bool killed = disruptedRun(
      "Two servers on PostgreSQL, one killed with SIGKILL halfway and started again on its port", "kill_one", settings,
      folder, secret, cluster, [&](Servers& servers, LoadSignals& signals) {
        signals.killing = true;
        // Only the second server is killed, because disruptedRun asks the first one for the total.
        // The flag is raised beforehand, so no request can fail from the kill while it is still
        // unset.
        servers.processes[1]->killNow();
        // The old port is reused because the load was given its ports at the start. Reusing the
        // slot as well lets the destructor of Servers stop the new process.
        startServer(servers.processes[1], settings, folder, servers.db, "kill_one-again.log", servers.ports[1]);
      });
  std::fflush(stdout);
  bool restarted = false;
  const bool held = disruptedRun("Two servers on PostgreSQL, PostgreSQL restarted (fast) halfway", "restart", settings,
                                 folder, secret, cluster, [&](Servers&, LoadSignals& signals) {
                                   signals.killing = true;
                                   // Written during the load and read once disruptedRun has
                                   // returned; it stays false if the restart is never reached.
                                   restarted = cluster.restart("fast");
                                 });
  if (!restarted) std::printf("  PostgreSQL DID NOT COME BACK\n");
  return killed && held && restarted;
}

}  // namespace bench
