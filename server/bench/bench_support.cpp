/*
 * Gives the benchmark's runs their surroundings: scratch files, signed upload targets, loopback
 * ports and child programs whose output is read through a pipe. PostgresCluster builds on Child:
 * each of its script commands is a short-lived Child, and the files the script leaves are read
 * back afterwards. A timed wait turns its timeout into one steady-clock deadline at the start, so
 * repeated polls share a single budget. Failing to set something up throws, while a wait that runs
 * out returns false, nullopt or what was read so far. The cluster keeps its link and log in a
 * TempFolder, so that folder has to outlive it.
 */
#include "bench_support.h"

#include <libpq-fe.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X's in the string it gets, so the pattern has to be a writable copy
  // that then holds the real name.
  std::string pattern = (fs::temp_directory_path() / "dravenka-load-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  root_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload reports a failed removal instead of throwing it; an exception leaving
  // a destructor would end the program.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  // A failed open puts the stream in a failed state too and turns the write into nothing, so this
  // check after the write reports both.
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, not an error; sizeOf and readTail rely on
// that for processes and logs that are gone.
std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string readTail(const fs::path& path, std::size_t length) {
  const std::string all = readFile(path);
  // With `length` 400, a file of 1000 bytes gives bytes 600 to 999; a shorter one comes back
  // whole.
  return all.size() > length ? all.substr(all.size() - length) : all;
}

std::string randomSecret() {
  std::random_device entropy;
  std::uniform_int_distribution<int> letter(0, 25);
  std::string secret;
  for (int i = 0; i < 6; ++i) secret += static_cast<char>('a' + letter(entropy));
  return secret;
}

namespace {

std::string sha1Hex(const std::string& text) {
  // EVP_MAX_MD_SIZE has room for any digest; SHA-1 fills 20 bytes of it, which become 40 hex
  // digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 failed");
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first: the byte 0x3f becomes "3f".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xf];
  }
  return out;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, because poll takes a negative timeout as waiting without end.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::string uploadTarget(int count, const std::string& secret) {
  const std::string digits = std::to_string(count);
  // The digest covers the digits followed directly by the secret: count 7 with the secret "abcdef"
  // hashes "7abcdef". Digits and hex need no URL encoding.
  return "/vrazdy.php?vrazd=" + digits + "&hash=" + sha1Hex(digits + secret);
}

std::optional<std::string> findProgram(const std::string& name) {
  std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
  folders += ":/usr/sbin:/usr/bin";
  std::istringstream list(folders);
  for (std::string folder; std::getline(list, folder, ':');) {
    // An empty entry, as the leading colon leaves when PATH is unset, would make the candidate
    // relative to the working directory.
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  // Binding to port 0 lets the kernel pick; only getsockname, after the bind, tells which port it
  // was. The socket is then closed so that the caller's program can bind it.
  const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  if (fd >= 0) close(fd);
  if (!bound) throw std::runtime_error("no free loopback port");
  return ntohs(address.sin_port);
}

bool waitUntilListening(int port, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const sockaddr_in address = loopback(port);
  while (Clock::now() < deadline) {
    // Each try takes a new socket, since the state of one whose connect failed is not specified.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (accepted) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

Child::Child(const std::string& program, const std::vector<std::string>& args, const fs::path& stderrPath)
    : stderrPath_(stderrPath) {
  int out[2];
  // Close-on-exec keeps both ends out of every program started later; a stray copy of the write
  // end would hold back the end of file. The dup2 below makes a standard output without that flag.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // O_TRUNC empties the file at each start, so a log name used twice keeps only the later child's
  // text.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  // argv points into these strings, so the list must be complete before the pointers are taken and
  // must live until the spawn returns.
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end, reads from stdout_ would never see the end of file
  // after the child's exit.
  close(out[1]);
  stdout_ = out[0];
  if (failed != 0) {
    // A failed spawn leaves the pid unspecified, and a constructor that throws gets no destructor
    // call, so the pipe is closed here.
    pid_ = -1;
    close(stdout_);
    throw std::runtime_error("cannot start " + program);
  }
}

Child::~Child() {
  // pid_ stays positive until a wait has collected the child, so one that has already ended by
  // itself is reaped here as well.
  if (running()) killNow();
  close(stdout_);
}

std::optional<std::string> Child::firstLine(std::chrono::milliseconds timeout) {
  std::string text;
  const auto deadline = Clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    pollfd ready{stdout_, POLLIN, 0};
    if (poll(&ready, 1, millisecondsUntil(deadline)) <= 0) return std::nullopt;
    char buffer[256];
    const ssize_t got = read(stdout_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  // Whatever arrived behind the newline in the same read is dropped, so a later allOutput does not
  // return it.
  return text.substr(0, text.find('\n'));
}

std::string Child::allOutput(std::chrono::milliseconds timeout) {
  std::string text;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd ready{stdout_, POLLIN, 0};
    // Running out of time and reaching the end of the output look alike to the caller: both return
    // the text so far.
    if (poll(&ready, 1, millisecondsUntil(deadline)) <= 0) return text;
    char buffer[4096];
    const ssize_t got = read(stdout_, buffer, sizeof buffer);
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

void Child::killNow() {
  kill(pid_, SIGKILL);
  // Blocks until the kernel has ended the process, so on return its files and sockets are closed
  // and a successor can start on the same database.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool Child::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Death by a signal counts as false, like an exit code other than 0.
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

bool Child::stop(int signal, std::chrono::milliseconds timeout) {
  kill(pid_, signal);
  if (waitForExit(timeout)) return true;
  // false from waitForExit has two causes: a bad exit, where the child is already reaped and pid_
  // is -1, or the time ran out. Only the second leaves something to kill.
  if (running()) killNow();
  return false;
}

ProcessSize sizeOf(pid_t pid) {
  std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
  ProcessSize size;
  for (std::string line; std::getline(status, line);) {
    // stol skips the blanks and stops at the unit: "VmRSS:   5120 kB" gives 5120. A process that
    // is gone leaves both fields 0.
    if (line.rfind("VmRSS:", 0) == 0) size.residentKb = std::stol(line.substr(6));
    if (line.rfind("Threads:", 0) == 0) size.threads = std::stoi(line.substr(8));
  }
  return size;
}

void allowManyFiles() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  // Child programs inherit this limit, so it helps only those started after the call.
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

PostgresCluster::PostgresCluster(const std::string& script, const TempFolder& folder)
    : script_(script), link_(folder.path("postgres-cluster")), log_(folder.path("postgres-cluster.log")) {
  if (!runScript({"start", "--durable", link_.string()}, 120s)) {
    throw std::runtime_error("the PostgreSQL cluster did not start: " + readTail(log_, 400));
  }
  // The link file's text names the cluster's folder, and the password lies in that folder, so both
  // reads need a finished start and this order.
  folder_ = trimmed(readFile(link_));
  password_ = trimmed(readFile(folder_ + "/password"));
}

PostgresCluster::~PostgresCluster() { runScript({"stop", link_.string()}, 60s); }

bool PostgresCluster::runScript(const std::vector<std::string>& args, std::chrono::seconds timeout) {
  std::vector<std::string> all = {script_};
  all.insert(all.end(), args.begin(), args.end());
  // The script goes to the shell as an argument, so it needs no execute permission. Past the
  // timeout the Child's destructor kills the shell on return.
  Child run("/bin/sh", all, log_);
  return run.waitForExit(timeout);
}

std::string PostgresCluster::createDatabase(const std::string& name) {
  // libpq takes a host that begins with a slash as the folder of a Unix socket, so this connection
  // uses no TCP port.
  const std::string admin = "postgresql://dravenka:" + password_ + "@/dravenka?host=" + folder_;
  const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(admin.c_str()), &PQfinish);
  // `name` goes into the SQL and the URI unquoted, so it has to be a plain lower-case identifier.
  // A failed connection needs no check of its own: the statement then fails too and the message
  // below carries the reason.
  const std::unique_ptr<PGresult, decltype(&PQclear)> made(
      PQexec(connection.get(), ("CREATE DATABASE " + name).c_str()), &PQclear);
  if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
    throw std::runtime_error("cannot create the database " + name + ": " + PQerrorMessage(connection.get()));
  }
  return "postgresql://dravenka:" + password_ + "@/" + name + "?host=" + folder_;
}

bool PostgresCluster::restart(const std::string& mode) { return runScript({"restart", link_.string(), mode}, 60s); }

}  // namespace bench
