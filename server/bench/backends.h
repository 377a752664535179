#pragma once

// The two stores side by side under the same load, and PostgreSQL's own failures.

#include "bench_support.h"
#include "load_runs.h"

namespace bench {

// SQLite with one server, PostgreSQL with one and with two, taking turns for `rounds`
// runs each; prints uploads per second and their latency, the median run of each, and
// checks after every run that the total is the sum of the answered uploads.
bool compareBackends(const LoadSettings& settings, int rounds, const TempFolder& folder, const std::string& secret,
                     PostgresCluster& cluster);

// Two servers on PostgreSQL under load: one of them killed with SIGKILL halfway and
// started again, then PostgreSQL itself restarted halfway. Checks that every answered
// upload is in the total and nothing that was never sent.
bool disruptPostgres(const LoadSettings& settings, const TempFolder& folder, const std::string& secret,
                     PostgresCluster& cluster);

}  // namespace bench
