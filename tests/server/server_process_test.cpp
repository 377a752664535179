// The dravenka-server program itself: command line, start-up errors, log, signals.

#include "test_support.h"
#include "upload_check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

extern char** environ;

namespace dravenka::server::test {
namespace {

using namespace std::chrono_literals;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The server program started with `args`, its standard output on a pipe and its
// standard error in a file. Killed at the end of the test if still running.
class ServerProcess {
 public:
  ServerProcess(const TempDir& dir, const std::vector<std::string>& args) : stderrPath_(dir.path("stderr.txt")) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {DRAVENKA_SERVER_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = out[0];
    if (failed != 0) throw std::runtime_error("cannot start the server program");
  }

  ~ServerProcess() {
    if (pid_ > 0 && !exitStatus_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(stdout_);
  }

  // Everything written to standard output until it closes or `timeout` passes.
  std::string readStdout(std::chrono::milliseconds timeout, bool stopAtNewline) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!(stopAtNewline && text.find('\n') != std::string::npos)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{stdout_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[512];
      const ssize_t got = read(stdout_, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

  // The exit status once the program has ended, or nullopt if it runs past `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exitStatus_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitStatus_ = status;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    if (!exitStatus_ || !WIFEXITED(*exitStatus_)) return std::nullopt;
    return WEXITSTATUS(*exitStatus_);
  }

  void signal(int number) { kill(pid_, number); }
  std::string stderrText() const { return readFile(stderrPath_); }

 private:
  std::filesystem::path stderrPath_;
  pid_t pid_ = -1;
  int stdout_ = -1;
  std::optional<int> exitStatus_;
};

// Runs the program to its end and gives its exit code and standard output.
struct Finished {
  std::optional<int> code;
  std::string out;
  std::string err;
};

Finished runToExit(const std::vector<std::string>& args) {
  TempDir dir;
  ServerProcess process(dir, args);
  Finished finished;
  finished.out = process.readStdout(10s, false);
  finished.code = process.waitForExit(10s);
  finished.err = process.stderrText();
  return finished;
}

int portFromListeningLine(const std::string& line) {
  const std::string prefix = "listening on http://127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) return -1;
  return std::stoi(line.substr(prefix.size()));
}

TEST(ServerProgram, HelpListsEveryFlag) {
  const Finished help = runToExit({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* flag : {"--db", "--port", "--address", "--secret-file", "--cap", "--burst", "--rate",
                           "--latest-version", "--help"}) {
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
    const std::string line = process->readStdout(10s, true);
    port = portFromListeningLine(line);
    ASSERT_GT(port, 0) << line;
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

// Uploads from a few clients, each on its own connection as the game makes them, until
// told to stop; what the server answered is summed up.
class UploadLoad {
 public:
  explicit UploadLoad(int port) {
    for (int t = 0; t < 8; ++t) {
      clients_.emplace_back([this, port, t] {
        for (int i = 0; i < 20000 && !stop_; ++i) {
          const int count = 1 + (t + i) % 9;
          const Reply reply = fetch(port, uploadTarget(std::to_string(count)));
          if (reply.status == 200) {
            answered_ += count;
            ++answeredUploads_;
          } else if (reply.status < 0) {
            unanswered_ += count;
          } else {
            ++refused_;
          }
        }
      });
    }
  }
  ~UploadLoad() { finish(); }

  bool waitForAnswers(long uploads, std::chrono::seconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (answeredUploads_ < uploads && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return answeredUploads_ >= uploads;
  }
  void finish() {
    stop_ = true;
    for (auto& client : clients_) {
      if (client.joinable()) client.join();
    }
  }
  long long answered() const { return answered_; }
  long long unanswered() const { return unanswered_; }
  long refused() const { return refused_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long long> answered_{0};
  std::atomic<long long> unanswered_{0};
  std::atomic<long> answeredUploads_{0};
  std::atomic<long> refused_{0};
  std::vector<std::thread> clients_;
};

class SharedDatabase : public ::testing::Test {
 protected:
  void SetUp() override { writeFile(dir.path("secret.txt"), std::string(testSecret) + "\n"); }

  // A server program on the shared file; its log goes to its own folder.
  std::unique_ptr<ServerProcess> startServer(const TempDir& logs, int& port) {
    auto process = std::make_unique<ServerProcess>(
        logs, std::vector<std::string>{"--port", "0", "--secret-file", dir.path("secret.txt").string(), "--db",
                                       dir.path("kills.sqlite").string(), "--burst", "1000000000", "--rate",
                                       "1000000000"});
    port = portFromListeningLine(process->readStdout(10s, true));
    return process;
  }

  TempDir dir;
};

// A second server on a file that another keeps busy with uploads starts every time, and
// the two together count every upload that either answered.
TEST_F(SharedDatabase, SecondServerStartsBesideABusyOneAndBothCountEveryUpload) {
  TempDir busyLogs;
  int busyPort = -1;
  const auto busy = startServer(busyLogs, busyPort);
  ASSERT_GT(busyPort, 0) << busy->stderrText();
  UploadLoad load(busyPort);
  ASSERT_TRUE(load.waitForAnswers(20, 10s));

  long long secondAnswered = 0;
  for (int start = 0; start < 5; ++start) {
    SCOPED_TRACE(start);
    TempDir logs;
    int port = -1;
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
  EXPECT_EQ(load.unanswered(), 0);
  EXPECT_EQ(fetch(busyPort, "/vrazdy.php").body, std::to_string(load.answered() + secondAnswered));
  busy->signal(SIGTERM);
  EXPECT_EQ(busy->waitForExit(10s), 0);
}

// Killed in the middle of uploads, the server has lost none that it answered, and the
// total holds nothing that was never sent.
TEST_F(SharedDatabase, ServerKilledMidLoadKeepsEveryAnsweredUpload) {
  TempDir logs;
  int port = -1;
  const auto server = startServer(logs, port);
  ASSERT_GT(port, 0) << server->stderrText();
  UploadLoad load(port);
  ASSERT_TRUE(load.waitForAnswers(200, 10s));
  server->signal(SIGKILL);
  server->waitForExit(10s);
  load.finish();

  EXPECT_EQ(load.refused(), 0);
  RunningServer restarted(dir.path("kills.sqlite"), unlimitedSettings());
  const long long total = std::stoll(restarted.total());
  EXPECT_GE(total, load.answered());
  EXPECT_LE(total, load.answered() + load.unanswered());
}

}  // namespace
}  // namespace dravenka::server::test
