/*
 * Gives the server tests temporary folders, databases on either backend, HTTP and raw TCP clients,
 * and servers run on a thread or as a child program. A test typically makes a database, hands its
 * URI to a server, talks to that server over loopback and checks the stored data with a direct
 * query. Cleanup sits in destructors, so objects must be declared in order of dependence: the
 * database before the server that uses it, the folder before the process that writes into it.
 * Waiting for sockets, pipes and exits is bounded by deadlines on the steady clock. Cluster
 * details are looked up once per process and shared under a mutex.
 */
#include "test_support.h"

#include "upload_check.h"

#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

// POSIX leaves it to the program to declare this; child programs get their environment from it.
extern char** environ;

namespace dravenka::server::test {

using namespace std::chrono_literals;

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place with a unique suffix, so the pattern has to
  // be a writable string, and it holds the real path only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "dravenka-server-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test program.
  std::filesystem::remove_all(root_, ignored);
}

// A file that cannot be opened reads as an empty string, not as an error; testCluster relies on
// this to detect a cluster that is not there.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// ---------------------------------------------------------------- databases

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::sqlite ? "sqlite" : "postgres";
}

namespace {

// Strips white space at the end only, such as the newline closing a one-line file. The cast
// matters because isspace is undefined for negative char values.
std::string trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Runs a program with `args` and waits for it; its exit status, -1 when it did not exit.
int runProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which therefore must not change until the
  // program has been spawned.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument has to be a path to the program.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct ConnectionEnd {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};

// One statement through a connection of its own; the first column of the first row.
std::string runSql(const std::string& uri, const std::string& sql) {
  // libpq returns a connection object even when connecting fails, and it must be finished too;
  // owning it before the status check covers both cases.
  const std::unique_ptr<PGconn, ConnectionEnd> connection(PQconnectdb(uri.c_str()));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error("cannot reach the test cluster: " + std::string(PQerrorMessage(connection.get())));
  }
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
  }
  // A statement without rows, such as CREATE DATABASE, gives "", and so does an SQL NULL, for
  // which libpq returns an empty string. The text is copied into the result before PQclear frees
  // it.
  return PQntuples(result.get()) > 0 && PQnfields(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0) : "";
}

std::string sqliteQuery(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it has to be closed; closing
    // a null one does nothing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path.string());
  }
  std::string first;
  char* error = nullptr;
  const int done = sqlite3_exec(
      db, sql.c_str(),
      [](void* out, int columns, char** values, char**) {
        auto& text = *static_cast<std::string*>(out);
        // The callback runs for each row, and once a non-empty value is taken later rows leave it
        // alone. SQL NULL arrives as a null pointer and is skipped. Returning 0 lets the statement
        // run to its end; any other value would abort it.
        if (text.empty() && columns > 0 && values[0]) text = values[0];
        return 0;
      },
      &first, &error);
  // The message belongs to SQLite, so it is copied before being freed. The handle is closed before
  // the throw below so that a failing statement does not leak it.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (done != SQLITE_OK) throw std::runtime_error(sql + ": " + message);
  return first;
}

}  // namespace

std::string TestCluster::uri(const std::string& database, bool withPassword) const {
  return "postgresql://dravenka" + (withPassword ? ":" + password : std::string()) + "@/" + database +
         "?host=" + folder;
}

const TestCluster& testCluster(const char* name) {
  static std::mutex mutex;
  // References to map elements stay valid as others are added, so callers may keep the returned
  // one, as TestDatabase does. Failures throw before anything is stored, so the next call looks
  // again.
  static std::map<std::string, TestCluster> known;
  std::lock_guard lock(mutex);
  if (const auto found = known.find(name); found != known.end()) return found->second;
  const char* folder = std::getenv("DRAVENKA_TEST_POSTGRES");
  if (folder == nullptr || *folder == '\0') {
    throw std::runtime_error(
        "DRAVENKA_TEST_POSTGRES is not set: run the server tests through ctest, which starts "
        "PostgreSQL clusters for them with tools/pg_cluster.sh");
  }
  const std::string link = std::string(folder) + "/postgres-" + name + "-cluster";
  // The link file's text is the cluster's folder. A missing or empty link leaves the folder empty,
  // the password is then not looked for, and the check on the password catches that case together
  // with a missing password file.
  TestCluster cluster{link, trimmed(readFile(link)), ""};
  if (!cluster.folder.empty()) cluster.password = trimmed(readFile(cluster.folder + "/password"));
  if (cluster.password.empty()) throw std::runtime_error("no test cluster running: " + link + " names none");
  return known.emplace(name, std::move(cluster)).first->second;
}

void restartTestCluster(const char* name, const std::string& mode) {
  // The remembered folder and password stay in use after the restart, so the script has to keep
  // both unchanged.
  const TestCluster& cluster = testCluster(name);
  if (runProgram({"/bin/sh", DRAVENKA_PG_CLUSTER_SCRIPT, "restart", cluster.link, mode}) != 0) {
    throw std::runtime_error("the test cluster did not restart");
  }
}

TestDatabase::TestDatabase(Backend backend, const char* cluster) : backend_(backend) {
  if (backend_ == Backend::sqlite) {
    // For SQLite only the folder is made here; SQLite creates the file when it is first opened for
    // writing. `cluster_` stays null, so cluster() and administer() may be called for PostgreSQL
    // only.
    dir_.emplace();
    uri_ = dir_->path("kills.sqlite").string();
    return;
  }
  static std::atomic<int> made{0};
  cluster_ = &testCluster(cluster);
  // Tests run in parallel processes, each with its own databases.
  name_ = "test_" + std::to_string(getpid()) + "_" + std::to_string(made++);
  administer("CREATE DATABASE " + name_);
  uri_ = cluster_->uri(name_);
}

TestDatabase::~TestDatabase() {
  if (backend_ != Backend::postgres) return;
  try {
    // FORCE ends sessions still open on the database; without it one lingering connection would
    // make the drop fail.
    administer("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception& failure) {
    // An exception leaving a destructor would terminate the program, so the failure is recorded
    // against the running test instead.
    ADD_FAILURE() << failure.what();
  }
}

std::string TestDatabase::query(const std::string& sql) const {
  return backend_ == Backend::sqlite ? sqliteQuery(uri_, sql) : runSql(uri_, sql);
}

// Connects to the "dravenka" database and not to the test's own, because PostgreSQL refuses to
// drop the database a session is connected to.
std::string TestDatabase::administer(const std::string& sql) const { return runSql(cluster_->uri("dravenka"), sql); }

// ---------------------------------------------------------------- HTTP

Reply fetch(int port, const std::string& target, const std::string& method) {
  httplib::Client client("127.0.0.1", port);
  client.set_url_encode(false);
  client.set_connection_timeout(std::chrono::seconds(3));
  client.set_read_timeout(std::chrono::seconds(5));
  client.set_write_timeout(std::chrono::seconds(5));
  const auto result = method == "HEAD" ? client.Head(target.c_str()) : client.Get(target.c_str());
  if (!result) {
    // Only a failure to connect proves that the server never saw the request. After any other
    // error, such as a read timeout, it may have been processed, and UploadLoad counts it as
    // unanswered.
    const bool refused =
        result.error() == httplib::Error::Connection || result.error() == httplib::Error::ConnectionTimeout;
    return {-1, "", "", !refused};
  }
  return {result->status, result->body, result->get_header_value("Content-Type"), true};
}

std::string uploadTarget(const std::string& count, const std::string& secret) {
  // The digest covers the same count text that goes into the query, and fetch sends the target
  // without encoding it.
  return "/vrazdy.php?vrazd=" + count + "&hash=" + uploadDigest(count, secret);
}

namespace {

sockaddr_in loopbackAddress(const std::string& address, int port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1) throw std::invalid_argument(address);
  return socketAddress;
}

// `name` must be given in lower case, since it is looked up in a lowered copy of the head. The
// line break in the key ties the match to the start of a line, so "length:" does not match inside
// "content-length:". Lowering keeps every offset, so the value is cut from the original with its
// case intact.
std::string headerValue(std::string_view head, std::string_view name) {
  std::string lowered(head);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string key = "\r\n" + std::string(name) + ":";
  const auto at = lowered.find(key);
  if (at == std::string::npos) return "";
  const auto start = head.find_first_not_of(' ', at + key.size());
  return std::string(head.substr(start, head.find("\r\n", start) - start));
}

// One whole response from the front of `received`, taken out of it; none while it is
// still incomplete.
std::optional<Reply> takeReply(std::string& received, bool head) {
  const auto headEnd = received.find("\r\n\r\n");
  if (headEnd == std::string::npos) return std::nullopt;
  // The head keeps the first line break of the blank line, so the last header also ends in one, as
  // headerValue needs.
  const std::string_view headText(received.data(), headEnd + 2);
  const std::string length = headerValue(headText, "content-length");
  const std::size_t bodySize = head || length.empty() ? 0 : std::stoul(length);
  // For "HTTP/1.1 200 OK", "Content-Length: 2" and the body "hi", the head ends at 34, the body
  // starts at 38, and 40 bytes are needed. With fewer, nothing is removed and the caller reads on.
  if (received.size() < headEnd + 4 + bodySize) return std::nullopt;
  Reply reply;
  reply.status = std::stoi(received.substr(received.find(' ') + 1, 3));
  reply.contentType = headerValue(headText, "content-type");
  reply.body = received.substr(headEnd + 4, bodySize);
  received.erase(0, headEnd + 4 + bodySize);
  return reply;
}

}  // namespace

RawClient::RawClient(const std::string& fromAddress, int port) {
  const sockaddr_in from = loopbackAddress(fromAddress, 0);
  const sockaddr_in to = loopbackAddress("127.0.0.1", port);
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Binding to port 0 fixes the source address and leaves the port to the system. On failure the
  // descriptor goes back to -1, so connected() reports it and the destructor closes nothing.
  if (fd_ >= 0 && (::bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
                   connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)) {
    close(fd_);
    fd_ = -1;
  }
}

RawClient::~RawClient() {
  if (fd_ >= 0) close(fd_);
}

bool RawClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
    // kill the test program. The kernel may take only part of the bytes, hence the loop.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::vector<Reply> RawClient::replies(std::size_t count, std::chrono::milliseconds timeout, std::vector<bool> heads) {
  heads.resize(count, false);
  std::vector<Reply> got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    // Buffered bytes are used up before waiting, so pipelined responses that came in one read are
    // split here, and any surplus stays in `received_` for the next call.
    if (auto reply = takeReply(received_, heads[got.size()])) {
      got.push_back(std::move(*reply));
      continue;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t bytes = recv(fd_, buffer, sizeof buffer, 0);
    if (bytes <= 0) break;
    received_.append(buffer, static_cast<std::size_t>(bytes));
  }
  return got;
}

bool RawClient::closedByServer(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    // A negative timeout would make poll wait forever, so it is clamped to 0, which still checks
    // once for a close that has already happened.
    if (poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) return false;
    char buffer[4096];
    const ssize_t bytes = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero bytes mean end of stream, and an error other than a retryable one, such as a reset,
    // also counts as closed. Data read here is dropped and will not show up in replies().
    if (bytes == 0 || (bytes < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

RunningServer::RunningServer(const std::string& db, ServiceSettings settings)
    : server_(db, std::move(settings), nullptr), port_(server_.bind("127.0.0.1", 0)) {
  // Port 0 asks for any free port. The check comes before the thread starts, because throwing with
  // a running thread as a member would terminate the program.
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] { server_.run(); });
}

RunningServer::~RunningServer() {
  // The stop must come first: join waits for run() to return.
  server_.stop();
  thread_.join();
}

ServiceSettings unlimitedSettings() {
  ServiceSettings settings;
  settings.secret = testSecret;
  settings.burst = 1000000;
  return settings;
}

// ---------------------------------------------------------------- the program

ServerProcess::ServerProcess(const TempDir& dir, const std::vector<std::string>& args,
                             const std::vector<std::string>& environment)
    : stderrPath_(dir.path("stderr.txt")) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Standard error goes to a file, so nobody has to drain it while the program runs. Processes
  // given the same folder share that file, and a later one empties it.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all = {DRAVENKA_SERVER_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The added variables come before the inherited ones, so a lookup that takes the first match, as
  // getenv commonly does, finds the test's value.
  std::vector<std::string> variables = environment;
  for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its copy of the write end, or readStdout would never see end of file
  // after the program exits.
  close(out[1]);
  stdout_ = out[0];
  if (failed != 0) throw std::runtime_error("cannot start the server program");
}

ServerProcess::~ServerProcess() {
  // Once the exit status has been collected the process id may belong to another process, so only
  // a program not yet waited for is killed.
  if (pid_ > 0 && !exitStatus_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(stdout_);
}

std::string ServerProcess::readStdout(std::chrono::milliseconds timeout, bool stopAtNewline) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Reads come in chunks of up to 512 bytes, so the text may run past the newline; that surplus is
  // returned here and not kept for a later call.
  while (!(stopAtNewline && text.find('\n') != std::string::npos)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{stdout_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    const ssize_t got = read(stdout_, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

int ServerProcess::waitForPort() {
  const std::string line = readStdout(10s, true);
  const std::string prefix = "listening on http://127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) return -1;
  return std::stoi(line.substr(prefix.size()));
}

std::optional<int> ServerProcess::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exitStatus_ && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A child can be waited for only once, so the raw status is kept for later calls and for the
      // destructor. A program ended by a signal also gives nullopt, as it has no exit code.
      exitStatus_ = status;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  if (!exitStatus_ || !WIFEXITED(*exitStatus_)) return std::nullopt;
  return WEXITSTATUS(*exitStatus_);
}

void ServerProcess::signal(int number) { kill(pid_, number); }

Finished runToExit(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
  TempDir dir;
  ServerProcess process(dir, args, environment);
  Finished finished;
  // Output is read to its end before waiting, since a program blocked on a full pipe would never
  // exit. Standard error is read last, when the file is complete.
  finished.out = process.readStdout(10s, false);
  finished.code = process.waitForExit(10s);
  finished.err = process.stderrText();
  return finished;
}

UploadLoad::UploadLoad(std::vector<int> ports, int clients) {
  for (int t = 0; t < clients; ++t) {
    clients_.emplace_back([this, ports, t] {
      for (int i = 0; i < 20000 && !stop_; ++i) {
        // Counts cycle through 1 to 9 and clients start at different points: with two ports,
        // client 3 on its request 7 sends 1 + 10 % 9 = 2 to port 10 % 2 = 0. `ports` must not be
        // empty.
        const int count = 1 + (t + i) % 9;
        const Reply reply =
            fetch(ports[static_cast<std::size_t>(t + i) % ports.size()], uploadTarget(std::to_string(count)));
        if (reply.status == 200) {
          // The sum grows before the number of uploads, so once waitForMoreAnswers sees an upload,
          // answered() includes its count.
          answered_ += count;
          ++answeredUploads_;
        } else if (reply.status == 503) {
          ++unavailable_;
        } else if (reply.status >= 0) {
          ++refused_;
        } else if (reply.connected) {
          unanswered_ += count;
        }
      }
    });
  }
}

bool UploadLoad::waitForMoreAnswers(long more, std::chrono::seconds timeout) const {
  // The goal is fixed at the time of the call. Each client stops after 20000 uploads, so a goal
  // beyond that ends in the timeout and false.
  const long uploads = answeredUploads_ + more;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (answeredUploads_ < uploads && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return answeredUploads_ >= uploads;
}

void UploadLoad::finish() {
  // Clients look at the flag between uploads, so each finishes the one under way, and the sums are
  // final when this returns. The joinable check lets the destructor call it again.
  stop_ = true;
  for (auto& client : clients_) {
    if (client.joinable()) client.join();
  }
}

std::vector<std::string> openLimits() { return {"--burst", "1000000000", "--rate", "1000000000"}; }

}  // namespace dravenka::server::test
