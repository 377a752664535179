/*
 * Measures the server under load and at rest, and prints the figures. The comparison starts our
 * server and an nginx as child processes on loopback, sends wrk at each in turn, reads the figures
 * from wrk's text output and sets the medians side by side. The commit rate is measured apart, and
 * its result is handed to the comparison as a yardstick for uploads. The held-connection test
 * starts a server of its own and opens plain sockets instead of using wrk. Databases, logs and
 * configuration lie in the caller's temporary folder, under names that the start and log-emptying
 * helpers share.
 */
#include "side_by_side.h"

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Wide enough that no limit of ours throttles the load: every client here is 127.0.0.1.
const std::vector<std::string> openLimits = {"--burst", "1000000000", "--rate", "1000000000",
                                             "--connections-per-address", "1000000"};

// One wrk run. The percentiles and the error count stay zero when wrk's output has no line for
// them; only the rate is required.
struct WrkResult {
  double perSecond = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  long errors = 0;  // socket errors and answers other than 2xx or 3xx
};

// Brings wrk's units to one scale: 250us becomes 0.25 and 1.5s becomes 1500. The caller's pattern
// lets only four units through, which is why the last return needs no test.
double milliseconds(const std::string& number, const std::string& unit) {
  const double value = std::stod(number);
  if (unit == "us") return value / 1000;
  if (unit == "ms") return value;
  if (unit == "s") return value * 1000;
  return value * 60000;  // "m"
}

std::optional<WrkResult> parseWrk(const std::string& output) {
  std::smatch match;
  WrkResult result;
  // The rate line decides whether the run counts: without it there are no figures at all.
  if (!std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) return std::nullopt;
  result.perSecond = std::stod(match[1]);
  // The white space in front keeps the 99% inside a figure such as 68.99% from matching. The
  // closing \b makes the whole unit match, so 1.20ms is never read as 1.20 minutes.
  const std::regex percentile(R"(\s(50|99)%\s+([0-9.]+)(us|ms|s|m)\b)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), percentile); it != std::sregex_iterator(); ++it) {
    ((*it)[1] == "50" ? result.p50Ms : result.p99Ms) = milliseconds((*it)[2], (*it)[3]);
  }
  if (std::regex_search(output, match,
                        std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))"))) {
    // Connect, read, write and timeout errors are summed. With 0, 3, 0 and 2 here and 12 bad
    // answers below, the run has 17 errors.
    for (int i = 1; i <= 4; ++i) result.errors += std::stol(match[i]);
  }
  if (std::regex_search(output, match, std::regex(R"(Non-2xx or 3xx responses: (\d+))"))) {
    result.errors += std::stol(match[1]);
  }
  return result;
}

// Loads one port of this machine and returns what wrk measured, or nullopt when its output holds
// no rate.
std::optional<WrkResult> runWrk(const std::string& wrk, const SideBySideSettings& settings, int connections,
                                int port, const std::string& target, const TempFolder& folder) {
  // wrk refuses to run with fewer connections than threads, so a case with one connection gets one
  // thread.
  const int threads = std::min(connections, settings.wrkThreads);
  // wrk takes whole seconds: 2.5 is rounded to 3, and 0.2 is raised to 1.
  const std::string seconds = std::to_string(std::max(1, static_cast<int>(settings.seconds + 0.5)));
  Child run(wrk,
            {"-t", std::to_string(threads), "-c", std::to_string(connections), "-d", seconds + "s", "--latency",
             "--timeout", "2s", "http://127.0.0.1:" + std::to_string(port) + target},
            folder.path("wrk.err"));
  // A run of 3 s gets 23 s before it is given up; the margin also covers the rounding above.
  const auto bound = std::chrono::milliseconds(static_cast<long>(settings.seconds * 1000)) + 20s;
  const std::string output = run.allOutput(bound);
  run.waitForExit(5s);
  const auto result = parseWrk(output);
  if (!result) std::fprintf(stderr, "wrk gave no figures: %s%s\n", output.c_str(), run.stderrTail().c_str());
  return result;
}

std::optional<int> portFromListeningLine(const std::optional<std::string>& line) {
  if (!line || line->rfind("listening on http://", 0) != 0) return std::nullopt;
  return std::stoi(line->substr(line->rfind(':') + 1));
}

// Both fields are filled by startOurs; the port stays -1 until the server has announced it.
struct OurServer {
  std::optional<Child> process;
  int port = -1;
};

// Port 0 lets the system pick a free port, which is then read from the server's first line of
// output. `name` keeps the database and the log of each test apart, while the secret file is the
// same for both.
bool startOurs(OurServer& ours, const SideBySideSettings& settings, const TempFolder& folder,
               const std::string& name) {
  std::vector<std::string> args = {"--port", "0", "--address", "127.0.0.1", "--db",
                                   folder.path(name + ".sqlite").string(), "--secret-file",
                                   folder.path("secret.txt").string()};
  args.insert(args.end(), openLimits.begin(), openLimits.end());
  // The log's name matters elsewhere: emptyLogs expects side.log, which comes from the name
  // "side".
  ours.process.emplace(settings.server, args, folder.path(name + ".log"));
  const auto port = portFromListeningLine(ours.process->firstLine(10s));
  if (!port) {
    std::fprintf(stderr, "our server did not start: %s\n", ours.process->stderrTail().c_str());
    return false;
  }
  ours.port = *port;
  return true;
}

// Debian's nginx on its own loopback port, with its files in a folder of ours: a
// static file with the body a fresh total has, and an access log like our request log.
std::string nginxConfig(const fs::path& root, int port) {
  const std::string r = root.string();
  std::ostringstream config;
  // "daemon off" keeps nginx's master process as our direct child, so that the SIGTERM at the end
  // reaches it. The pid file, logs and temporary folders are set explicitly, because the built-in
  // paths belong to the system's installation.
  config << "worker_processes auto;\n"
         << "pid " << r << "/nginx.pid;\n"
         << "error_log " << r << "/error.log;\n"
         << "daemon off;\n"
         << "events { worker_connections 8192; }\n"
         << "http {\n"
         << "  access_log " << r << "/access.log;\n"
         << "  client_body_temp_path " << r << "/body;\n"
         << "  proxy_temp_path " << r << "/proxy;\n"
         << "  fastcgi_temp_path " << r << "/fastcgi;\n"
         << "  uwsgi_temp_path " << r << "/uwsgi;\n"
         << "  scgi_temp_path " << r << "/scgi;\n"
         << "  keepalive_requests 1000000;\n"  // ours keeps a connection for any number
         << "  keepalive_timeout 2s;\n"        // and closes it after as long idle
         << "  default_type text/plain;\n"
         << "  server { listen 127.0.0.1:" << port << "; root " << r << "/www; }\n"
         << "}\n";
  return config.str();
}

bool startNginx(std::optional<Child>& child, const std::string& nginx, const TempFolder& folder, int port) {
  const fs::path root = folder.path("nginx");
  fs::create_directories(root / "www");
  // The same path as our server's total, so one wrk target fits both servers.
  writeFile(root / "www" / "vrazdy.php", "0");
  writeFile(root / "nginx.conf", nginxConfig(root, port));
  // Its workers drop root for an unprivileged user, which must still reach the files.
  fs::permissions(folder.path(""), fs::perms::others_exec, fs::perm_options::add);
  for (const fs::path& path : {root, root / "www", root / "www" / "vrazdy.php"}) {
    fs::permissions(path, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  // The -e option is needed besides error_log in the configuration: nginx opens an error log
  // before it has read that file, and would otherwise use its built-in path.
  child.emplace(nginx,
                std::vector<std::string>{"-p", root.string(), "-c", (root / "nginx.conf").string(), "-e",
                                         (root / "error.log").string()},
                root / "stderr.txt");
  // nginx prints no line with its port, so the start is judged by whether the port given to it
  // accepts connections.
  if (!waitUntilListening(port, 5s)) {
    std::fprintf(stderr, "nginx did not start: %s%s\n", child->stderrTail().c_str(),
                 readTail(root / "error.log", 400).c_str());
    return false;
  }
  return true;
}

// One row of the table: its label, the path with any query, and the number of connections wrk
// keeps open.
struct Case {
  const char* what;
  std::string target;
  int connections;
};

// Picks a whole run by its rate, so the percentiles shown belong to the same run as the rate.
// Needs at least one result. Three runs give the middle one; four give the faster of the middle
// two.
WrkResult median(std::vector<WrkResult> results) {
  std::sort(results.begin(), results.end(),
            [](const WrkResult& a, const WrkResult& b) { return a.perSecond < b.perSecond; });
  return results[results.size() / 2];
}

// The logs would grow by gigabytes over the runs; both are appended to, so emptying
// them between runs is safe.
void emptyLogs(const TempFolder& folder) {
  // A log that cannot be emptied only takes up room, so errors are dropped and the measurement
  // goes on.
  std::error_code ignored;
  fs::resize_file(folder.path("side.log"), 0, ignored);
  fs::resize_file(folder.path("nginx") / "access.log", 0, ignored);
}

}  // namespace

double commitRate(const TempFolder& folder, std::chrono::milliseconds length) {
  sqlite3* db = nullptr;
  const std::string path = folder.path("commit-rate.sqlite").string();
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must still be closed;
    // closing a null one does nothing.
    sqlite3_close(db);
    return 0;
  }
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL;"
               "CREATE TABLE kill_total (id INTEGER PRIMARY KEY, total INTEGER NOT NULL);"
               "INSERT INTO kill_total VALUES (1, 0);",
               nullptr, nullptr, nullptr);
  long commits = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < length) {
    // Each pass is a complete transaction that takes the write lock at its beginning, so the count
    // is of commits, not of statements.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE kill_total SET total = total + 1 WHERE id = 1; COMMIT;", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
      break;
    }
    ++commits;
  }
  // The last commit may end after `length`, so the rate uses the time really spent: 3000 commits
  // in 2.5 s give 1200 a second.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_close(db);
  return static_cast<double>(commits) / seconds;
}

// Both servers stay up through all cases. A failed run ends the cases early but still leads to the
// stops at the end, and the result needs both complete runs and a clean stop of our server.
bool compareWithNginx(const SideBySideSettings& settings, const TempFolder& folder, const std::string& secret,
                      double commitsPerSecond) {
  const auto wrk = findProgram("wrk");
  const auto nginx = findProgram("nginx");
  if (!wrk || !nginx) {
    std::fprintf(stderr, "the comparison needs wrk and nginx (tools/install-deps.sh installs them)\n");
    return false;
  }
  OurServer ours;
  if (!startOurs(ours, settings, folder, "side")) return false;
  // nginx needs a fixed number in its configuration, so a free port is looked up first.
  const int nginxPort = freeLoopbackPort();
  std::optional<Child> theirs;
  if (!startNginx(theirs, *nginx, folder, nginxPort)) return false;

  std::printf("\nSide by side with nginx (%s, worker_processes auto, access log on), wrk keep-alive,\n", nginx->c_str());
  std::printf("%d runs of %.0f s per case taking turns, the median shown; %u cores\n", settings.rounds, settings.seconds,
              std::max(1u, std::thread::hardware_concurrency()));
  std::printf("%-22s %5s | %10s %8s %8s | %10s %8s %8s | %6s\n", "", "conns", "ours /s", "p50 ms", "p99 ms",
              "nginx /s", "p50 ms", "p99 ms", "ratio");
  // The same signed target is used for every upload request, each adding 1 to our total. nginx
  // ignores the query when it looks up the file, so it serves its static body in these cases too.
  const std::string upload = uploadTarget(1, secret);
  const std::vector<Case> cases = {
      {"GET /vrazdy.php", "/vrazdy.php", 1},
      {"GET /vrazdy.php", "/vrazdy.php", 64},
      {"GET /vrazdy.php", "/vrazdy.php", 256},
      {"upload (vrazd=1)", upload, 1},
      {"upload (vrazd=1)", upload, 64},
  };
  bool ran = true;
  bool gets64 = false;
  bool uploads64 = false;
  for (const Case& c : cases) {
    std::vector<WrkResult> oursRuns;
    std::vector<WrkResult> nginxRuns;
    for (int round = 0; round < settings.rounds && ran; ++round) {
      // Taking turns within each round spreads a change in the machine's speed over both servers.
      const auto a = runWrk(*wrk, settings, c.connections, ours.port, c.target, folder);
      const auto b = runWrk(*wrk, settings, c.connections, nginxPort, c.target, folder);
      emptyLogs(folder);
      ran = a && b;
      if (ran) {
        oursRuns.push_back(*a);
        nginxRuns.push_back(*b);
      }
    }
    // Leaves before median, which cannot take the empty or partial lists of a failed case.
    if (!ran) break;
    const WrkResult a = median(oursRuns);
    const WrkResult b = median(nginxRuns);
    std::printf("%-22s %5d | %10.0f %8.3f %8.3f | %10.0f %8.3f %8.3f | %6.3f\n", c.what, c.connections, a.perSecond,
                a.p50Ms, a.p99Ms, b.perSecond, b.p50Ms, b.p99Ms, a.perSecond / b.perSecond);
    // These are the errors of the two median runs, not the sum over all rounds.
    if (a.errors + b.errors > 0) std::printf("%28s errors: ours %ld, nginx %ld\n", "", a.errors, b.errors);
    // Shows each row as soon as it is ready, even when the output goes to a pipe or file.
    std::fflush(stdout);
    // The first case's target is the download, so at 64 connections the other branch can only be
    // the upload.
    if (c.connections == 64 && c.target == cases.front().target) {
      // With nginx at 100000 a second, 60000 and a p99 of 4.2 ms meet the aim; 60000 with 6 ms do
      // not.
      gets64 = a.perSecond / b.perSecond >= 0.5 && a.p99Ms < 5;
    } else if (c.connections == 64) {
      uploads64 = a.perSecond >= commitsPerSecond;
    }
  }
  std::printf("SQLite alone on the same disk: %.0f commits/s (one write transaction each, WAL)\n", commitsPerSecond);
  if (ran) {
    std::printf("aim, downloads at 64 connections: at least half of nginx's rate, p99 under 5 ms: %s\n",
                gets64 ? "met" : "NOT MET");
    std::printf("aim, uploads at 64 connections: at least SQLite's commit rate alone: %s\n",
                uploads64 ? "met" : "NOT MET");
  }
  const bool stopped = ours.process->stop(SIGTERM, 10s);
  theirs->stop(SIGTERM, 10s);
  if (!stopped) std::fprintf(stderr, "our server did not stop cleanly: %s\n", ours.process->stderrTail().c_str());
  return ran && stopped;
}

// Compares the server's size before and after opening many connections. True when the wanted
// number was reached and the server stopped cleanly.
bool measureHeldConnections(const SideBySideSettings& settings, const TempFolder& folder) {
  OurServer ours;
  if (!startOurs(ours, settings, folder, "held")) return false;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Leaves 64 descriptors for the bench's other files: a limit of 1024 allows 960 connections,
  // while 4096 allows the full default of 2000.
  const int wanted = std::min<long>(settings.heldConnections, static_cast<long>(files.rlim_cur) - 64);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(ours.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // HTTP/1.1 keeps a connection open unless told otherwise, so no Connection header is needed.
  const std::string request = "GET /vrazdy.php HTTP/1.1\r\nHost: bench\r\n\r\n";
  // Answers one request on a new connection, which then stays open and idle, as a
  // keep-alive client's would; -1 when that failed.
  const auto openAnswered = [&] {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    char reply[512];
    pollfd ready{fd, POLLIN, 0};
    // The steps run in this order and stop at the first failure. MSG_NOSIGNAL turns a closed
    // connection into an error instead of a SIGPIPE that would end the bench, and poll limits the
    // wait for an answer to 2 s. Any bytes count as an answer; the status is not read.
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
        poll(&ready, 1, 2000) != 1 || recv(fd, reply, sizeof reply, 0) <= 0) {
      if (fd >= 0) close(fd);
      return -1;
    }
    return fd;
  };
  // One answer first, so that every thread of the server has started.
  if (const int first = openAnswered(); first >= 0) close(first);
  const ProcessSize before = sizeOf(ours.process->pid());
  std::vector<int> held;
  const auto start = Clock::now();
  // The count is tested first, so no connection is opened beyond `wanted`. The first failure ends
  // the loop.
  for (int fd = 0; static_cast<int>(held.size()) < wanted && (fd = openAnswered()) >= 0;) held.push_back(fd);
  const double openingMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // Must be taken while the connections are still open, or their cost would not show.
  const ProcessSize after = sizeOf(ours.process->pid());
  const int opened = static_cast<int>(held.size());
  for (int fd : held) close(fd);
  const bool stopped = ours.process->stop(SIGTERM, 10s);

  std::printf("\nHeld connections: %d keep-alive connections opened in %.0f ms, each answered once, then idle\n",
              opened, openingMs);
  // Growth from 10240 to 18240 KiB over 2000 connections is 4.0 KiB each; with none opened, 0.0
  // avoids a division by zero.
  std::printf("  server resident memory %.1f MiB -> %.1f MiB (%.1f KiB a connection), threads %d -> %d\n",
              static_cast<double>(before.residentKb) / 1024, static_cast<double>(after.residentKb) / 1024,
              opened > 0 ? static_cast<double>(after.residentKb - before.residentKb) / opened : 0.0, before.threads,
              after.threads);
  return opened == wanted && stopped;
}

}  // namespace bench
