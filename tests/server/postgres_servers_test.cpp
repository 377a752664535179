// Several servers on one PostgreSQL database: one limit per address across them, a
// database out of reach or restarting, and the password kept out of sight.

#include "test_support.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

namespace dravenka::server::test {
namespace {

using namespace std::chrono_literals;

const std::string forged = "/vrazdy.php?vrazd=1&hash=" + std::string(40, 'a');

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

// One client address turning to one server and then the other gets the burst once,
// refused attempts included, and regains uploads at the rate, whichever server it asks.
TEST(PostgresServers, OneAddressAlternatingBetweenServersGetsOnlyTheBurst) {
  TestDatabase database(Backend::postgres);
  ServiceSettings limited = unlimitedSettings();
  limited.burst = 4;
  limited.rate = 0.5;
  RunningServer a(database.uri(), limited);
  RunningServer b(database.uri(), limited);
  struct Step {
    const RunningServer& server;
    std::string target;
    int status;
  };
  const std::vector<Step> steps = {
      {a, forged, 403},
      {b, forged, 403},
      {a, uploadTarget("2"), 200},
      {b, uploadTarget("3"), 200},
      {a, uploadTarget("1"), 429},
      {b, uploadTarget("1"), 429},
      {a, forged, 429},
      {b, "/vrazdy.php", 200},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].server.get(steps[i].target).status, steps[i].status) << "step " << i;
  }
  EXPECT_EQ(a.total(), "5");

  std::this_thread::sleep_for(2100ms);
  EXPECT_EQ(b.get(uploadTarget("1")).status, 200);
  EXPECT_EQ(a.get(uploadTarget("1")).status, 429);
  EXPECT_EQ(b.total(), "6");
}

// Many uploads from one address at once, at both servers: exactly the burst gets in.
TEST(PostgresServers, ConcurrentUploadsFromOneAddressAtBothServersGetOnlyTheBurst) {
  TestDatabase database(Backend::postgres);
  ServiceSettings limited = unlimitedSettings();
  limited.burst = 5;
  limited.rate = 0.001;
  RunningServer a(database.uri(), limited);
  RunningServer b(database.uri(), limited);
  std::atomic<int> accepted{0};
  std::atomic<int> limitedOnes{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 16; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        const int status = ((t + i) % 2 == 0 ? a : b).get(uploadTarget("1")).status;
        if (status == 200) ++accepted;
        if (status == 429) ++limitedOnes;
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(accepted, 5);
  EXPECT_EQ(limitedOnes, 16 * 4 - 5);
  EXPECT_EQ(a.total(), "5");
}

// Connections that the database cuts are made again unseen. While the database cannot
// be reached, uploads and the total answer 503 and nothing changes; once it can be,
// the server goes on where it was.
TEST(PostgresServers, DatabaseOutOfReachAnswers503AndChangesNothing) {
  TestDatabase database(Backend::postgres);
  RunningServer server(database.uri(), unlimitedSettings());
  ASSERT_EQ(server.get(uploadTarget("3")).body, "3");
  const std::string ours = "FROM pg_stat_activity WHERE datname = '" + database.name() + "'";
  const auto cutConnections = [&] {
    database.administer("SELECT pg_terminate_backend(pid) " + ours);
    for (int i = 0; i < 200 && database.administer("SELECT count(*) " + ours) != "0"; ++i) {
      std::this_thread::sleep_for(10ms);
    }
  };

  cutConnections();
  EXPECT_EQ(server.get(uploadTarget("1")).body, "4");
  EXPECT_EQ(server.total(), "4");

  database.administer("ALTER DATABASE " + database.name() + " ALLOW_CONNECTIONS false");
  cutConnections();
  for (const std::string& target : {std::string("/vrazdy.php"), uploadTarget("5"), uploadTarget("5")}) {
    SCOPED_TRACE(target);
    const Reply reply = server.get(target);
    EXPECT_EQ(reply.status, 503);
    EXPECT_FALSE(reply.body.empty());
  }

  database.administer("ALTER DATABASE " + database.name() + " ALLOW_CONNECTIONS true");
  Reply back;
  for (int i = 0; i < 100 && back.status != 200; ++i) {
    back = server.get("/vrazdy.php");
    if (back.status != 200) std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(back.body, "4");
  EXPECT_EQ(server.get(uploadTarget("1")).body, "5");
}

class PostgresProgram : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir.path("secret.txt"), std::string(testSecret) + "\n"); }

  std::vector<std::string> args(const std::string& db, int port = 0) const {
    std::vector<std::string> all = {
        "--port", std::to_string(port), "--secret-file", dir.path("secret.txt").string(), "--db", db};
    const std::vector<std::string> limits = openLimits();
    all.insert(all.end(), limits.begin(), limits.end());
    return all;
  }

  TempDir dir;
};

// Two server programs, every client turning to one and then the other, while the
// database is restarted twice under them, cleanly and as after a crash. Each upload is
// answered with a total or 503; every answered one is in the final total and nothing
// more than was sent. The servers say when they lose and regain the database, never
// with the password.
TEST_F(PostgresProgram, TwoServersLoseNothingWhileTheDatabaseRestarts) {
  TestDatabase database(Backend::postgres, restartableCluster);
  TempDir firstLogs;
  TempDir secondLogs;
  ServerProcess first(firstLogs, args(database.uri()));
  ServerProcess second(secondLogs, args(database.uri()));
  const int firstPort = first.waitForPort();
  const int secondPort = second.waitForPort();
  ASSERT_GT(firstPort, 0) << first.stderrText();
  ASSERT_GT(secondPort, 0) << second.stderrText();

  UploadLoad load({firstPort, secondPort}, 16);
  ASSERT_TRUE(load.waitForMoreAnswers(300, 20s));
  for (const char* mode : {"fast", "immediate"}) {
    SCOPED_TRACE(mode);
    restartTestCluster(restartableCluster, mode);
    ASSERT_TRUE(load.waitForMoreAnswers(300, 30s));
  }
  load.finish();

  EXPECT_EQ(load.refused(), 0);
  for (int port : {firstPort, secondPort}) {
    const long long total = std::stoll(fetch(port, "/vrazdy.php").body);
    EXPECT_GE(total, load.answered());
    EXPECT_LE(total, load.answered() + load.unanswered());
  }
  for (ServerProcess* server : {&first, &second}) {
    server->signal(SIGTERM);
    EXPECT_EQ(server->waitForExit(20s), 0);
    const std::string log = server->stderrText();
    EXPECT_EQ(log.find(database.cluster().password), std::string::npos);
    EXPECT_EQ(occurrences(log, "database: out of reach"), occurrences(log, "database: reached again")) << log;
  }
  std::printf("answered uploads summing to %lld, %ld answered 503, unanswered ones summing to %lld\n", load.answered(),
              load.unavailable(), load.unanswered());
}

// The password may come from the URI, from PGPASSWORD or from a password file; it is
// never in what the program prints.
TEST_F(PostgresProgram, PasswordFromTheUriTheEnvironmentOrAFileIsNeverShown) {
  TestDatabase database(Backend::postgres);
  const TestCluster& cluster = database.cluster();
  const std::string bare = cluster.uri(database.name(), false);
  struct Case {
    const char* what;
    std::string db;
    std::vector<std::string> environment;
  };
  const std::vector<Case> cases = {
      {"in the URI", database.uri(), {}},
      {"PGPASSWORD", bare, {"PGPASSWORD=" + cluster.password}},
      {"PGPASSFILE", bare, {"PGPASSFILE=" + cluster.passwordFile()}},
  };
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir logs;
    ServerProcess server(logs, args(c.db), c.environment);
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.stderrText();
    expected += 2;
    EXPECT_EQ(fetch(port, uploadTarget("2")).body, std::to_string(expected));
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(10s), 0);
    EXPECT_EQ(server.stderrText().find(cluster.password), std::string::npos);
  }

  const Finished help = runToExit({"--db", database.uri(), "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.find(cluster.password), std::string::npos) << help.out;

  const std::string wrong = "Wr0ng" + cluster.password.substr(0, 6);
  const Finished refused =
      runToExit(args("postgresql://dravenka:" + wrong + "@/" + database.name() + "?host=" + cluster.folder));
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_NE(refused.err.find("password authentication failed"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find(wrong), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out.find("listening"), std::string::npos);
}

}  // namespace
}  // namespace dravenka::server::test
