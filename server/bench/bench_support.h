#pragma once

// What the load benchmark's parts share: a temporary folder, child processes, digests.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::filesystem::path path(const std::string& name) const { return root_ / name; }

 private:
  std::filesystem::path root_;
};

void writeFile(const std::filesystem::path& path, const std::string& text);
std::string readFile(const std::filesystem::path& path);
std::string readTail(const std::filesystem::path& path, std::size_t length);

std::string randomSecret();
std::string uploadTarget(int count, const std::string& secret);

// The program `name` as found on PATH or in /usr/sbin and /usr/bin, or nullopt.
std::optional<std::string> findProgram(const std::string& name);

// A loopback port that was free a moment ago.
int freeLoopbackPort();

// True once 127.0.0.1:port accepts a connection, waiting at most `timeout`.
bool waitUntilListening(int port, std::chrono::milliseconds timeout);

// A child program with its standard output on a pipe and its standard error appended
// to a file. Killed with SIGKILL when it goes out of scope while still running.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& stderrPath);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Standard output up to its first newline, or nullopt if none came in time.
  std::optional<std::string> firstLine(std::chrono::milliseconds timeout);
  // Standard output until it closes, at most `timeout`.
  std::string allOutput(std::chrono::milliseconds timeout);

  // SIGKILL: no handler runs, nothing is flushed or closed by the child itself.
  void killNow();
  // Sends `signal` and waits at most `timeout` for the exit; true when it exited
  // with 0. Past the time it is killed.
  bool stop(int signal, std::chrono::milliseconds timeout);
  // Waits at most `timeout` for the child to end by itself; true when it exited with 0.
  bool waitForExit(std::chrono::milliseconds timeout);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string stderrTail() const { return readTail(stderrPath_, 400); }

 private:
  std::filesystem::path stderrPath_;
  pid_t pid_ = -1;
  int stdout_ = -1;
};

// Resident memory (kB) and thread count of a running process, from /proc.
struct ProcessSize {
  long residentKb = 0;
  int threads = 0;
};
ProcessSize sizeOf(pid_t pid);

// Opens the soft limit of file descriptors as far as the hard limit allows.
void allowManyFiles();

// A throwaway PostgreSQL cluster made by tools/pg_cluster.sh: durable, so it syncs every
// commit to disk as SQLite does; stopped and removed when this goes out of scope.
class PostgresCluster {
 public:
  // Throws when the cluster cannot be made.
  PostgresCluster(const std::string& script, const TempFolder& folder);
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // A fresh database on it, as --db takes it (the password in it). Throws when it fails.
  std::string createDatabase(const std::string& name);
  // "fast" or "immediate"; false when the cluster did not come back.
  bool restart(const std::string& mode);
  std::string where() const { return folder_; }

 private:
  bool runScript(const std::vector<std::string>& args, std::chrono::seconds timeout);

  std::string script_;
  std::filesystem::path link_;
  std::filesystem::path log_;
  std::string folder_;
  std::string password_;
};

}  // namespace bench
