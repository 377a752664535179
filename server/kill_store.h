#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace dravenka::server {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ServerPeers;

// What the store answers to an upload or a read.
struct StoreAnswer {
  std::optional<std::int64_t> total;  // empty when the upload would pass the largest count, or on failure
  std::string failure;                // why the database failed; empty when it did not
};

// The world-wide kill total in an SQLite file (WAL journal, busy timeout), so several
// server processes may share one file. One thread owns the connection: uploads that
// arrive while it commits are committed together in the next transaction, and each is
// answered only after that commit. The total is kept in memory and read back from the
// file only when another server has committed since. Safe to call from many threads.
class KillStore {
 public:
  // Called on the store's own thread, once.
  using Done = std::function<void(const StoreAnswer&)>;

  // Opens or creates the database; throws StoreError when it cannot.
  explicit KillStore(const std::string& path);
  // Answers everything still queued, then closes the database.
  ~KillStore();
  KillStore(const KillStore&) = delete;
  KillStore& operator=(const KillStore&) = delete;

  // The total from memory, or nullopt when another server has committed since this one
  // last read or wrote the file: then the total must be read back with fetchTotal.
  std::optional<std::int64_t> knownTotal() const;

  // Reads the total back from the file.
  void fetchTotal(Done done);

  // Adds `count` (>= 0) in the next commit and answers the new total; an empty total,
  // with nothing changed, when the total would pass the largest 64-bit count.
  void add(std::int64_t count, Done done);

  // Waiting forms of the two; a failure of the database throws StoreError.
  std::int64_t total();
  std::optional<std::int64_t> add(std::int64_t count);

 private:
  struct Pending {
    std::optional<std::int64_t> count;  // empty for a read
    Done done;
  };

  void enqueue(Pending pending);
  void lingerForWork() const;
  void serveQueue();
  std::vector<StoreAnswer> serve(const std::vector<Pending>& batch);
  std::vector<StoreAnswer> commit(const std::vector<Pending>& batch);
  std::int64_t readBack();
  void publish(std::int64_t total, std::uint64_t commitsSeen);
  void createSchema();
  std::int64_t readTotal();
  StoreAnswer wait(const std::function<void(Done)>& start);

  std::unique_ptr<ServerPeers> peers_;
  sqlite3* db_ = nullptr;

  // What this server knows: the total as of the moment all servers together had
  // counted `syncedCommits_` commits. Written only by the store's thread.
  std::atomic<std::int64_t> cachedTotal_{0};
  std::atomic<std::uint64_t> syncedCommits_{0};

  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::vector<Pending> queue_;
  std::atomic<bool> anyQueued_{false};  // watched without the lock while lingering
  bool closing_ = false;
  std::thread committer_;
};

}  // namespace dravenka::server
