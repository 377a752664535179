// The dravenka-server program itself: command line, start-up errors, log, signals.

#include "test_support.h"
#include "upload_check.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace dravenka::server::test {
namespace {

using namespace std::chrono_literals;

TEST(ServerProgram, HelpListsEveryFlag) {
  const Finished help = runToExit({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* flag : {"--db", "--port", "--address", "--secret-file", "--cap", "--burst", "--rate",
                           "--latest-version", "--connections-per-address", "--db-connections", "--help"}) {
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  }
}

TEST(ServerProgram, CommandLineMistakesExitWithTwo) {
  const std::vector<std::vector<std::string>> mistakes = {
      {"--bogus"}, {"--port"}, {"--port", "http"}, {"--burst=0"}, {"stray"}, {"--db", "x", "--verbose"}};
  for (const auto& args : mistakes) {
    SCOPED_TRACE(args.front());
    const Finished run = runToExit(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(ServerProgram, MissingOrEmptySecretFileStopsTheStart) {
  TempDir dir;
  writeFile(dir.path("empty.txt"), " \n");
  for (const auto& secretFile : {dir.path("absent.txt"), dir.path("empty.txt")}) {
    SCOPED_TRACE(secretFile.string());
    const Finished run =
        runToExit({"--secret-file", secretFile.string(), "--db", dir.path("k.sqlite").string(), "--port", "0"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(secretFile.string()), std::string::npos);
    EXPECT_EQ(run.out.find("listening"), std::string::npos);
  }
}

class RunningProgram : public ::testing::Test {
 protected:
  void start() {
    writeFile(dir.path("secret.txt"), std::string(testSecret) + "\n");
    process.emplace(dir, std::vector<std::string>{"--port", "0", "--secret-file", dir.path("secret.txt").string(),
                                                  "--db", dir.path("kills.sqlite").string()});
    port = process->waitForPort();
    ASSERT_GT(port, 0) << process->stderrText();
  }

  TempDir dir;
  std::optional<ServerProcess> process;
  int port = -1;
};

TEST_F(RunningProgram, StopsCleanlyOnSigintAndSigterm) {
  for (int number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(number);
    start();
    EXPECT_EQ(fetch(port, uploadTarget("2")).status, 200);
    process->signal(number);
    EXPECT_EQ(process->waitForExit(10s), 0);
    process.reset();
  }
  // Both runs used the same file, so the second began where the first stopped.
  RunningServer check(dir.path("kills.sqlite"), unlimitedSettings());
  EXPECT_EQ(check.total(), "4");
}

TEST_F(RunningProgram, LogsEachRequestButNeverTheSecret) {
  start();
  const std::vector<std::pair<std::string, int>> requests = {
      {"/vrazdy.php", 200},
      {uploadTarget("3"), 200},  // signed with the file's secret, trailing newline trimmed
      {"/vrazdy.php?vrazd=3&hash=" + std::string(40, 'b'), 403},
      {std::string("/vrazdy.php?vrazd=3&hash=") + testSecret, 400},
      {std::string("/web/?") + testSecret, 200},
      {std::string("/") + testSecret + ".php", 404},
  };
  for (const auto& [target, status] : requests) EXPECT_EQ(fetch(port, target).status, status) << target;
  process->signal(SIGTERM);
  ASSERT_EQ(process->waitForExit(10s), 0);

  const std::string log = process->stderrText();
  EXPECT_EQ(log.find(testSecret), std::string::npos) << log;
  std::istringstream lines(log);
  std::vector<std::string> requestLines;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" 127.0.0.1 GET /") != std::string::npos) requestLines.push_back(line);
  }
  ASSERT_EQ(requestLines.size(), requests.size()) << log;
  // Workers log after answering, so lines of quick successive requests may swap places.
  std::multiset<std::string> loggedStatuses;
  std::multiset<std::string> sentStatuses;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    loggedStatuses.insert(requestLines[i].substr(requestLines[i].rfind(' ') + 1));
    sentStatuses.insert(std::to_string(requests[i].second));
  }
  EXPECT_EQ(loggedStatuses, sentStatuses);
  EXPECT_NE(log.find(" 127.0.0.1 GET " + uploadTarget("3") + " 200\n"), std::string::npos) << log;
}

class SharedDatabase : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { writeFile(dir.path("secret.txt"), std::string(testSecret) + "\n"); }

  // A server program on the shared database; its log goes to its own folder. `port` 0
  // picks a free one.
  std::unique_ptr<ServerProcess> startServer(const TempDir& logs, int& port) {
    std::vector<std::string> args = {"--port", std::to_string(std::max(port, 0)), "--secret-file",
                                     dir.path("secret.txt").string(), "--db", database.uri()};
    const std::vector<std::string> limits = openLimits();
    args.insert(args.end(), limits.begin(), limits.end());
    auto process = std::make_unique<ServerProcess>(logs, args);
    port = process->waitForPort();
    return process;
  }

  TempDir dir;
  TestDatabase database{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Backends, SharedDatabase, bothBackends, backendName);

// A second server on a database that another keeps busy with uploads starts every
// time, and the two together count every upload that either answered.
TEST_P(SharedDatabase, SecondServerStartsBesideABusyOneAndBothCountEveryUpload) {
  TempDir busyLogs;
  int busyPort = 0;
  const auto busy = startServer(busyLogs, busyPort);
  ASSERT_GT(busyPort, 0) << busy->stderrText();
  UploadLoad load({busyPort});
  ASSERT_TRUE(load.waitForMoreAnswers(20, 10s));

  long long secondAnswered = 0;
  for (int start = 0; start < 5; ++start) {
    SCOPED_TRACE(start);
    TempDir logs;
    int port = 0;
    const auto second = startServer(logs, port);
    ASSERT_GT(port, 0) << second->stderrText();
    for (int i = 0; i < 10; ++i) {
      const Reply reply = fetch(port, uploadTarget("5"));
      EXPECT_EQ(reply.status, 200) << reply.body;
      if (reply.status == 200) secondAnswered += 5;
    }
    second->signal(SIGTERM);
    EXPECT_EQ(second->waitForExit(10s), 0);
  }
  load.finish();

  EXPECT_EQ(load.refused(), 0);
  EXPECT_EQ(load.unavailable(), 0);
  EXPECT_EQ(load.unanswered(), 0);
  EXPECT_EQ(fetch(busyPort, "/vrazdy.php").body, std::to_string(load.answered() + secondAnswered));
  busy->signal(SIGTERM);
  EXPECT_EQ(busy->waitForExit(10s), 0);
}

// Killed in the middle of uploads, the server has lost none that it answered, and the
// total holds nothing that was never sent.
TEST_P(SharedDatabase, ServerKilledMidLoadKeepsEveryAnsweredUpload) {
  TempDir logs;
  int port = 0;
  const auto server = startServer(logs, port);
  ASSERT_GT(port, 0) << server->stderrText();
  UploadLoad load({port});
  ASSERT_TRUE(load.waitForMoreAnswers(200, 10s));
  server->signal(SIGKILL);
  server->waitForExit(10s);
  load.finish();

  EXPECT_EQ(load.refused(), 0);
  EXPECT_EQ(load.unavailable(), 0);
  RunningServer restarted(database.uri(), unlimitedSettings());
  const long long total = std::stoll(restarted.total());
  EXPECT_GE(total, load.answered());
  EXPECT_LE(total, load.answered() + load.unanswered());
}

// Two servers on one database, each client turning to one and then the other; one of
// them is killed mid-load and started again on its port. Every answered upload is in
// the total, and nothing is in it that was not sent.
TEST_P(SharedDatabase, TwoServersLoseNothingWhileOneIsKilledAndStartedAgain) {
  TempDir firstLogs;
  TempDir secondLogs;
  int firstPort = 0;
  int secondPort = 0;
  const auto first = startServer(firstLogs, firstPort);
  auto second = startServer(secondLogs, secondPort);
  ASSERT_GT(firstPort, 0) << first->stderrText();
  ASSERT_GT(secondPort, 0) << second->stderrText();
  UploadLoad load({firstPort, secondPort}, 16);
  ASSERT_TRUE(load.waitForMoreAnswers(300, 20s));
  second->signal(SIGKILL);
  second->waitForExit(10s);
  ASSERT_TRUE(load.waitForMoreAnswers(100, 20s));
  TempDir againLogs;
  int againPort = secondPort;
  second = startServer(againLogs, againPort);
  ASSERT_EQ(againPort, secondPort) << second->stderrText();
  ASSERT_TRUE(load.waitForMoreAnswers(300, 20s));
  load.finish();

  EXPECT_EQ(load.refused(), 0);
  EXPECT_EQ(load.unavailable(), 0);
  for (int port : {firstPort, secondPort}) {
    const long long total = std::stoll(fetch(port, "/vrazdy.php").body);
    EXPECT_GE(total, load.answered());
    EXPECT_LE(total, load.answered() + load.unanswered());
  }
}

}  // namespace
}  // namespace dravenka::server::test
