// Puts the real dravenka-server under load on loopback. First next to what the machine
// can do: SQLite's commit rate on the same disk, Debian's nginx serving the same body
// under wrk, and what held connections cost. Then the two stores side by side under
// the game's kind of load: SQLite with one server, PostgreSQL with one and with two,
// each run checked to have lost nothing. Then it kills a server mid-load, on SQLite and
// on PostgreSQL, and restarts PostgreSQL mid-load, to check that every answered upload
// survived.
//   build/server/bench/dravenka_server_load [--threads N] [--seconds S] [--wrk-seconds S]
//                                            [--rounds N] [--held N] [--server PATH]

#include "backends.h"
#include "bench_support.h"
#include "load_runs.h"
#include "side_by_side.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef DRAVENKA_SERVER_BINARY
// Used when the build names no path. Child starts programs without searching PATH, so a bare name
// is looked for in the working directory.
#define DRAVENKA_SERVER_BINARY "dravenka-server"
#endif
#ifndef DRAVENKA_PG_CLUSTER_SCRIPT
// This one too is relative to the working directory, here the one that holds tools/.
#define DRAVENKA_PG_CLUSTER_SCRIPT "tools/pg_cluster.sh"
#endif

namespace {

using bench::ClientTally;
using bench::LoadResult;
using bench::LoadSignals;
using bench::TempFolder;
using namespace std::chrono_literals;

// The two parts each carry a server path, so --server has to set both. The braces fill only the
// first member; in `load`, threads and seconds keep their defaults.
struct Settings {
  bench::LoadSettings load{DRAVENKA_SERVER_BINARY};
  bench::SideBySideSettings sideBySide{DRAVENKA_SERVER_BINARY};
};

// ---------------------------------------------------------------- command line

void printUsage() {
  std::cout << "Usage: dravenka_server_load [--threads N] [--seconds S] [--wrk-seconds S] [--rounds N]\n"
               "                            [--held N] [--server PATH]\n"
               "  --threads N      clients of the store and crash runs, 1 to 512 (default 32)\n"
               "  --seconds S      length of the store and crash runs, 0.2 to 120 (default 5)\n"
               "  --wrk-seconds S  length of one wrk run next to nginx, 1 to 60 (default 3)\n"
               "  --rounds N       runs per case and server or store, the median shown, 1 to 9 (default 3)\n"
               "  --held N         idle connections held to measure their cost, 1 to 100000 (default 2000)\n"
               "  --server PATH    the dravenka-server program (default: the one built with this)\n"
               "PostgreSQL runs in a throwaway cluster of its own (tools/pg_cluster.sh).\n";
}

// A flag that takes a number, with both limits allowed. `set` gets a value already within them;
// where the field is an int the fraction is cut, so --threads 2.7 gives 2.
struct NumberFlag {
  const char* name;
  double low;
  double high;
  std::function<void(Settings&, double)> set;
};

// Any mistake gives nullopt, on which main prints the usage and returns 1 before a folder or a
// server exists.
std::optional<Settings> parseArgs(int argc, char** argv) {
  const std::vector<NumberFlag> numbers = {
      {"--threads", 1, 512, [](Settings& s, double v) { s.load.threads = static_cast<int>(v); }},
      {"--seconds", 0.2, 120, [](Settings& s, double v) { s.load.seconds = v; }},
      {"--wrk-seconds", 1, 60, [](Settings& s, double v) { s.sideBySide.seconds = v; }},
      {"--rounds", 1, 9, [](Settings& s, double v) { s.sideBySide.rounds = static_cast<int>(v); }},
      {"--held", 1, 100000, [](Settings& s, double v) { s.sideBySide.heldConnections = static_cast<int>(v); }},
  };
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help") {
      printUsage();
      // Leaves without running the destructors of local objects, which is harmless here because no
      // child or temporary folder has been made yet.
      std::exit(0);
    }
    // Every flag but --help takes a value, so one standing last is refused, known or not.
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (flag == "--server") {
      settings.sideBySide.server = value;
      settings.load.server = value;
      continue;
    }
    const auto number = std::find_if(numbers.begin(), numbers.end(), [&](const NumberFlag& n) { return flag == n.name; });
    if (number == numbers.end()) return std::nullopt;
    try {
      const double parsed = std::stod(value);
      // Written as a negated "inside" test so that "nan", which stod accepts, is refused: it fails
      // both comparisons, while a test for "below or above" would let it through.
      if (!(parsed >= number->low && parsed <= number->high)) return std::nullopt;
      number->set(settings, parsed);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return settings;
}

// Both servers open the same database file, the second after the first was killed, so the total
// read at the end is what reached the file. The clients' sums give the range it must lie in.
bool crashLoad(const Settings& settings, const TempFolder& folder, const std::string& secret) {
  std::printf("\nCrash: the game's load on one server on SQLite, killed with SIGKILL after %.1f s, then restarted\n",
              settings.load.seconds / 2);
  const std::string db = folder.path("crash.sqlite").string();
  std::optional<bench::Child> server;
  const int port = bench::startServer(server, settings.load, folder, db, "crash.log");
  LoadSignals signals;
  // The order inside matters to the clients' accounting. `killing` comes first, so that no failure
  // caused by the kill counts as an error; serverGone comes last, once killNow has seen the
  // process end, so that uploads under way at the kill still count as possibly stored. The `true`
  // stops the run here, as no server is left to answer.
  const bench::Midway kill{[&] {
                             signals.killing = true;
                             server->killNow();
                             signals.serverGone = true;
                           },
                           true};
  const LoadResult result = bench::runLoad({port}, secret, settings.load, signals, &kill);
  // The process is already reaped; this closes the pipe to it.
  server.reset();

  // A log name of its own keeps the killed server's log from being emptied by the restart.
  const int again = bench::startServer(server, settings.load, folder, db, "crash-restart.log");
  const std::optional<long long> total = bench::downloadTotal(again);
  // The total is already in hand, so how this server exits does not affect the check.
  server->stop(SIGTERM, 10s);

  const ClientTally& all = result.all;
  // The database is new in this run's folder, so its total is taken to begin at zero and the sums
  // are compared with it directly.
  const long long lowest = all.acceptedSum;
  // With 1000 accepted and 40 unanswered, 1000 to 1040 passes; 999 means an answered upload was
  // lost, 1041 that something was counted which no client sent.
  const long long highest = all.acceptedSum + all.unansweredSum;
  bench::printRates(result);
  std::printf("  the kill and the clients' stop took %.0f ms\n", result.stopSeconds * 1000);
  // These are printed for the reader and have no part in the verdict below.
  std::printf("  errors before the kill: %ld\n", all.errors + all.unavailable);
  std::printf("  uploads left unanswered (in flight at the kill): %ld, their counts summing to %lld\n",
              all.unansweredUploads, all.unansweredSum);
  std::printf("  total after the restart: %s\n", total ? std::to_string(*total).c_str() : "(no answer)");
  std::printf("  sum of answered uploads: %lld, plus the unanswered: %lld\n", lowest, highest);
  // The test of `total` comes first, so a restarted server that gives no number fails the check
  // and is not dereferenced.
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
  // Has to come before any child starts, as the servers inherit the limit and held connections
  // take a descriptor each.
  bench::allowManyFiles();
  try {
    // Declared before the cluster and so destroyed after it: the cluster's stop command still
    // needs its link in this folder.
    TempFolder folder;
    const std::string secret = bench::randomSecret();
    // startServer points every server at this file, so it is written before the first start. The
    // clients sign with the string itself, without the newline.
    bench::writeFile(folder.path("secret.txt"), secret + "\n");
    std::printf("dravenka-server load on 127.0.0.1: %s\n", settings->sideBySide.server.c_str());
    std::printf("limits per client address opened wide (--burst %s --rate %s --connections-per-address %s)\n",
                bench::openBurst, bench::openRate, bench::openConnections);
    std::printf("databases and logs in %s\n", folder.path("").c_str());
    // Measured before any server or cluster is started here, so that nothing of this program
    // competes for the disk.
    const double commits = bench::commitRate(folder, 2s);
    std::printf("SQLite alone on this disk: %.0f commits/s\n", commits);
    // Output to a pipe or file is held back in a buffer; flushing after each part shows the
    // results while the next long part runs, and keeps them if that one dies.
    std::fflush(stdout);
    const bool compared = bench::compareWithNginx(settings->sideBySide, folder, secret, commits);
    std::fflush(stdout);
    const bool held = bench::measureHeldConnections(settings->sideBySide, folder);
    std::fflush(stdout);
    // Made only now, so the runs above do not share the machine with this PostgreSQL. If it cannot
    // be made, the exception ends the program with 1 and the remaining runs are skipped.
    bench::PostgresCluster cluster(DRAVENKA_PG_CLUSTER_SCRIPT, folder);
    const bool stores = bench::compareBackends(settings->load, settings->sideBySide.rounds, folder, secret, cluster);
    std::fflush(stdout);
    const bool crash = crashLoad(*settings, folder, secret);
    std::fflush(stdout);
    const bool disrupted = bench::disruptPostgres(settings->load, folder, secret, cluster);
    // Combined only here, so a failed check does not keep the later runs from being made; an
    // exception does.
    const bool all = compared && held && stores && crash && disrupted;
    std::printf("\n%s\n", all ? "all runs made, all checks hold" : "A RUN OR A CHECK FAILED");
    return all ? 0 : 1;
  } catch (const std::exception& failure) {
    // By now unwinding has removed the temporary folder and the logs in it, which is why
    // startServer and PostgresCluster put the end of the log into the message.
    std::fprintf(stderr, "dravenka_server_load: %s\n", failure.what());
    return 1;
  }
}
