#pragma once

// The server next to what the machine can do: SQLite's own commit rate on the same
// disk, Debian's nginx serving the same body under wrk, and the cost of held connections.

#include "bench_support.h"

#include <chrono>
#include <string>

namespace bench {

struct SideBySideSettings {
  std::string server;     // the dravenka-server program
  double seconds = 3;     // length of one wrk run
  int rounds = 3;         // runs of each case, ours and nginx's taking turns; the median counts
  int wrkThreads = 4;     // at most; never more than connections
  int heldConnections = 2000;
};

// One write transaction after another on a fresh WAL file in `folder`, as the server
// makes them; commits per second.
double commitRate(const TempFolder& folder, std::chrono::milliseconds length);

// Prints requests per second and p50/p99 of the total's download and of valid uploads
// for ours and for nginx, and their ratio. False when wrk or nginx is missing or a run
// could not be made; the figures themselves decide nothing.
bool compareWithNginx(const SideBySideSettings& settings, const TempFolder& folder, const std::string& secret,
                      double commitsPerSecond);

// Prints what many idle keep-alive connections cost the server in memory and threads.
bool measureHeldConnections(const SideBySideSettings& settings, const TempFolder& folder);

}  // namespace bench
