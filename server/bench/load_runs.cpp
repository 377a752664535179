/*
 * Starts servers, drives them with client threads and adds up what the clients saw, so that a
 * server's total can be checked against it. Each thread fills its own ClientTally, and the tallies
 * are merged only after every thread has joined, so they need no lock. LoadSignals is the changing
 * state the threads share: it ends a run and tells a server's own failures from those a disruption
 * causes. The tallies give two bounds for a total that began at zero: acceptedSum below,
 * acceptedSum plus unansweredSum above.
 */
#include "load_runs.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <thread>

namespace bench {

namespace {

using namespace std::chrono_literals;

// Keeps a client bounded in count as well as in time.
constexpr long maxRequestsPerClient = 2'000'000;

struct Answer {
  int status = -1;  // -1 when no answer came
  std::string body;
  bool sent = true;  // false when not even the connection was made
};

Answer get(httplib::Client& client, const std::string& target) {
  const auto result = client.Get(target.c_str());
  // Only a failed connect proves that nothing was sent; after a read timeout, for example, the
  // server may still have handled the request.
  if (!result) return {-1, "", result.error() != httplib::Error::Connection};
  return {result->status, result->body, true};
}

// Loopback requests answer in well under a second; a slow one counts as an error.
std::unique_ptr<httplib::Client> makeClient(int port) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
  // The targets are sent exactly as built, and hold nothing that needs escaping.
  client->set_url_encode(false);
  client->set_connection_timeout(2s);
  client->set_read_timeout(5s);
  client->set_write_timeout(5s);
  return client;
}

// What a request saw of the servers: sent while the only one lived, and whether it
// ended before a disruption began (so that a failure is the server's fault, not the
// disruption's).
struct Timing {
  bool sentWhileAlive;
  bool endedBeforeKill;
};

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A 503 is counted apart at any time, and any other answer that is not 200 is an error at any
// time. A request without an answer is an error only if it ended before the disruption; later ones
// are expected and left out here.
void recordFailure(ClientTally& tally, const Answer& answer, Timing timing) {
  if (answer.status == 503) {
    ++tally.unavailable;
  } else if (answer.status >= 0 || timing.endedBeforeKill) {
    ++tally.errors;
  }
}

void recordUpload(ClientTally& tally, int count, const Answer& answer, double ms, Timing timing) {
  if (answer.status == 200) {
    tally.uploadMs.push_back(ms);
    tally.acceptedSum += count;
    return;
  }
  // Such an upload widens the range the total may fall in: with 7 and 12 accepted and a 5
  // unanswered, both 19 and 24 are right. A refused upload, a failed connect or a request begun
  // after the server's death cannot have counted, so those leave the range alone.
  if (answer.status < 0 && answer.sent && timing.sentWhileAlive) {
    // May or may not have reached the database before the server went away.
    tally.unansweredSum += count;
    ++tally.unansweredUploads;
  }
  // An unanswered upload comes here too, so one that ended before the disruption is both in
  // unansweredSum and an error.
  recordFailure(tally, answer, timing);
}

void recordDownload(ClientTally& tally, const Answer& answer, double ms, Timing timing) {
  if (answer.status == 200) {
    tally.downloadMs.push_back(ms);
  } else {
    recordFailure(tally, answer, timing);
  }
}

// One client: mostly signed uploads, every few requests a download of the total, each
// request to the next of the servers.
ClientTally runClient(const std::vector<int>& ports, const std::string& secret, unsigned seed, LoadSignals& signals) {
  std::vector<std::unique_ptr<httplib::Client>> servers;
  for (int port : ports) servers.push_back(makeClient(port));
  std::mt19937 random(seed);
  // Both ends are included, so a count of 0 occurs; it gives a latency sample but adds nothing to
  // the sums.
  std::uniform_int_distribution<int> countOf(0, largestCount);
  // With downloadOneIn at 4 this draws 0 to 3, and 0 means a download: about one request in four.
  std::uniform_int_distribution<int> kindOf(0, downloadOneIn - 1);
  ClientTally tally;
  // stop is looked at between requests only, so a request under way runs to its answer or timeout
  // first.
  for (long i = 0; i < maxRequestsPerClient && !signals.stop; ++i) {
    const bool download = kindOf(random) == 0;
    const int count = countOf(random);
    const std::string target = download ? "/vrazdy.php" : uploadTarget(count, secret);
    // Read before the request, while `killing` is read after it. As `killing` is set before the
    // kill and serverGone after it, a request that straddles the kill counts as sent to a live
    // server and its failure is not held against that server.
    const bool sentWhileAlive = !signals.serverGone;
    const auto start = Clock::now();
    // With two servers, requests 0, 2, 4 go to the first and 1, 3, 5 to the second.
    const Answer answer = get(*servers[static_cast<std::size_t>(i) % servers.size()], target);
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

ClientTally merge(const std::vector<ClientTally>& tallies) {
  ClientTally all;
  for (const ClientTally& t : tallies) {
    all.uploadMs.insert(all.uploadMs.end(), t.uploadMs.begin(), t.uploadMs.end());
    all.downloadMs.insert(all.downloadMs.end(), t.downloadMs.begin(), t.downloadMs.end());
    all.errors += t.errors;
    all.unavailable += t.unavailable;
    all.acceptedSum += t.acceptedSum;
    all.unansweredSum += t.unansweredSum;
    all.unansweredUploads += t.unansweredUploads;
  }
  return all;
}

std::vector<std::string> serverArgs(const std::string& db, const std::filesystem::path& secretFile, int port) {
  return {"--port",
          std::to_string(port),
          "--address",
          "127.0.0.1",
          "--db",
          db,
          "--secret-file",
          secretFile.string(),
          "--burst",
          openBurst,
          "--rate",
          openRate,
          "--connections-per-address",
          openConnections};
}

}  // namespace

int startServer(std::optional<Child>& child, const LoadSettings& settings, const TempFolder& folder,
                const std::string& db, const std::string& logName, int port) {
  // emplace first destroys a Child already held, which kills it if it still runs, so the same
  // optional can serve for a restart.
  child.emplace(settings.server, serverArgs(db, folder.path("secret.txt"), port), folder.path(logName));
  // An early exit closes the pipe, so a server that fails at once gives nullopt without using up
  // the 10 seconds.
  const auto line = child->firstLine(10s);
  const std::string prefix = "listening on http://";
  if (!line || line->rfind(prefix, 0) != 0)
    throw std::runtime_error("the server did not start: " + child->stderrTail());
  return std::stoi(line->substr(line->rfind(':') + 1));
}

LoadResult runLoad(const std::vector<int>& ports, const std::string& secret, const LoadSettings& settings,
                   LoadSignals& signals, const Midway* midway) {
  // Sized before any thread starts: each thread writes its own element, and growing the vector
  // would move them.
  std::vector<ClientTally> tallies(static_cast<std::size_t>(settings.threads));
  std::vector<std::thread> clients;
  std::random_device entropy;
  const auto start = Clock::now();
  const auto length = std::chrono::duration<double>(settings.seconds);
  for (int t = 0; t < settings.threads; ++t) {
    // Drawn on this thread, so the clients do not share the random_device, and handed over by
    // value because the loop variables change.
    const unsigned seed = entropy();
    clients.emplace_back(
        [&, t, seed] { tallies[static_cast<std::size_t>(t)] = runClient(ports, secret, seed, signals); });
  }
  LoadResult result;
  const auto secondsSoFar = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::this_thread::sleep_for(midway ? length / 2 : length);
  if (midway && midway->endsTheRun) {
    // Rates are over the time the server was up: requests after a kill only fail.
    result.seconds = secondsSoFar();
    midway->act();
  } else {
    if (midway) {
      midway->act();
      // The end is fixed from the start, so the time `act` takes is part of the run: in a 5 s run
      // with an act of 1 s at 2.5 s, 1.5 s remain. If act overruns, this returns at once.
      std::this_thread::sleep_until(start + length);
    }
    result.seconds = secondsSoFar();
  }
  signals.stop = true;
  // The tallies may be read only after these joins.
  for (auto& client : clients) client.join();
  result.all = merge(tallies);
  // When act ends the run, this includes the time act itself took, since seconds was read before
  // it.
  result.stopSeconds = secondsSoFar() - result.seconds;
  return result;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank, so the result is a measured value: of 10 values, p 0.99 gives ceil(9.9) = 10,
  // the largest, and p 0.50 the fifth. The clamp turns rank 0, from p 0, into 1.
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void printRates(const LoadResult& result) {
  // The lists hold only requests answered with 200, so failures lower the rate but do not show in
  // the latencies.
  const ClientTally& all = result.all;
  std::printf("  uploads:   %8zu answered, %9.0f /s, p50 %7.2f ms, p99 %7.2f ms\n", all.uploadMs.size(),
              static_cast<double>(all.uploadMs.size()) / result.seconds, percentile(all.uploadMs, 0.50),
              percentile(all.uploadMs, 0.99));
  std::printf("  downloads: %8zu answered, %9.0f /s, p50 %7.2f ms, p99 %7.2f ms\n", all.downloadMs.size(),
              static_cast<double>(all.downloadMs.size()) / result.seconds, percentile(all.downloadMs, 0.50),
              percentile(all.downloadMs, 0.99));
}

// One value for the caller to test: nullopt stands for no answer, a status other than 200, and a
// body that is no number or too large for one.
std::optional<long long> downloadTotal(int port) {
  const auto client = makeClient(port);
  const Answer answer = get(*client, "/vrazdy.php");
  if (answer.status != 200) return std::nullopt;
  try {
    return std::stoll(answer.body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace bench
