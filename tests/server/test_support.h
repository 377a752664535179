#pragma once

#include "game_server.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace dravenka::server::test {

// The secret every test server uses.
inline constexpr const char* testSecret = "Qzx7Wv";

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path(const std::string& name) const { return root_ / name; }

 private:
  std::filesystem::path root_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

// ---------------------------------------------------------------- databases

enum class Backend { sqlite, postgres };

inline const auto bothBackends = ::testing::Values(Backend::sqlite, Backend::postgres);
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

// The PostgreSQL clusters that ctest starts for these tests with tools/pg_cluster.sh:
// one shared by every test, and one that a single test restarts under load. The folder
// that DRAVENKA_TEST_POSTGRES names holds the files naming theirs.
inline constexpr const char* sharedCluster = "shared";
inline constexpr const char* restartableCluster = "restartable";

struct TestCluster {
  std::string link;      // the file that names its folder
  std::string folder;    // its socket is in here
  std::string password;  // of the role "dravenka", a superuser

  // A URI of `database` on it, as --db takes it.
  std::string uri(const std::string& database, bool withPassword = true) const;
  std::string passwordFile() const { return folder + "/pgpass"; }
};

// Throws, saying how to get one, when there is no such cluster running.
const TestCluster& testCluster(const char* name);

// Restarts that cluster: "fast" (clients are told) or "immediate" (as after a crash).
void restartTestCluster(const char* name, const std::string& mode);

// A fresh, empty database for one test, gone at its end: an SQLite file in a temporary
// folder, or a database of its own on a test cluster.
class TestDatabase {
 public:
  explicit TestDatabase(Backend backend, const char* cluster = sharedCluster);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  Backend backend() const { return backend_; }
  // What --db takes; for PostgreSQL with the password in it.
  const std::string& uri() const { return uri_; }
  // The PostgreSQL database's name.
  const std::string& name() const { return name_; }
  const TestCluster& cluster() const { return *cluster_; }

  // One statement run on the database directly, behind the servers' backs; the first
  // column of the first row, or "" when it gives none. Throws when it fails.
  std::string query(const std::string& sql) const;
  // The same on the cluster's own database, for what concerns this one from outside.
  std::string administer(const std::string& sql) const;

 private:
  Backend backend_;
  const TestCluster* cluster_ = nullptr;
  std::optional<TempDir> dir_;
  std::string name_;
  std::string uri_;
};

// ---------------------------------------------------------------- HTTP

struct Reply {
  int status = -1;  // -1 when no answer came
  std::string body;
  std::string contentType;
  bool connected = false;  // a connection was made, so the request may have reached the server
};

// GET (or HEAD) on 127.0.0.1:port, bounded to a few seconds; the target is sent as is.
Reply fetch(int port, const std::string& target, const std::string& method = "GET");

// The query of a well-formed upload of `count` signed with `secret`.
std::string uploadTarget(const std::string& count, const std::string& secret = testSecret);

// A plain TCP client on loopback, from a chosen source address (any of 127.0.0.0/8),
// for what an HTTP client library hides: slow senders, pipelining, raw bytes.
class RawClient {
 public:
  RawClient(const std::string& fromAddress, int port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(std::string_view bytes);
  // Waits up to `timeout` for `count` whole responses; `heads[i]` marks a reply to a
  // HEAD, which has no body whatever its Content-Length says. Fewer when the server
  // closed the connection or the time ran out.
  std::vector<Reply> replies(std::size_t count, std::chrono::milliseconds timeout, std::vector<bool> heads = {});
  // True once the server has closed the connection (end of stream or reset), waiting
  // at most `timeout`; bytes it sent before are skipped.
  bool closedByServer(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  std::string received_;
};

// A GameServer serving on a free loopback port on its own thread.
class RunningServer {
 public:
  RunningServer(const std::string& db, ServiceSettings settings);
  ~RunningServer();
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  Reply get(const std::string& target) const { return fetch(port_, target); }
  std::string total() const { return get("/vrazdy.php").body; }
  int port() const { return port_; }

 private:
  GameServer server_;
  int port_;
  std::thread thread_;
};

// Settings with the test secret and no practical rate limit.
ServiceSettings unlimitedSettings();

// ---------------------------------------------------------------- the program

// The server program started with `args` and `environment` added to the test's own,
// its standard output on a pipe and its standard error in a file in `dir`. Killed at
// the end of the test if still running.
class ServerProcess {
 public:
  ServerProcess(const TempDir& dir, const std::vector<std::string>& args,
                const std::vector<std::string>& environment = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Everything written to standard output until it closes or `timeout` passes.
  std::string readStdout(std::chrono::milliseconds timeout, bool stopAtNewline);
  // The port of its "listening on" line, or -1 when none came in time.
  int waitForPort();
  // The exit status once the program has ended, or nullopt if it runs past `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);

  void signal(int number);
  std::string stderrText() const { return readFile(stderrPath_); }

 private:
  std::filesystem::path stderrPath_;
  pid_t pid_ = -1;
  int stdout_ = -1;
  std::optional<int> exitStatus_;
};

// Runs the program to its end and gives its exit code and what it printed.
struct Finished {
  std::optional<int> code;
  std::string out;
  std::string err;
};
Finished runToExit(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});

// Uploads from a few clients, each on its own connection as the game makes them, each
// going to the next of `ports` in turn, until told to stop; what the servers answered
// is summed up.
class UploadLoad {
 public:
  explicit UploadLoad(std::vector<int> ports, int clients = 8);
  ~UploadLoad() { finish(); }
  UploadLoad(const UploadLoad&) = delete;
  UploadLoad& operator=(const UploadLoad&) = delete;

  // Waits until `more` uploads beyond those answered so far have been answered.
  bool waitForMoreAnswers(long more, std::chrono::seconds timeout) const;
  void finish();
  // The counts of the uploads answered with a new total.
  long long answered() const { return answered_; }
  // The counts of the uploads that may have reached a server but were never answered.
  long long unanswered() const { return unanswered_; }
  long unavailable() const { return unavailable_; }  // answered 503
  long refused() const { return refused_; }          // any other answer

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long long> answered_{0};
  std::atomic<long long> unanswered_{0};
  std::atomic<long> answeredUploads_{0};
  std::atomic<long> unavailable_{0};
  std::atomic<long> refused_{0};
  std::vector<std::thread> clients_;
};

// The limits opened wide on the server program's command line.
std::vector<std::string> openLimits();

}  // namespace dravenka::server::test
