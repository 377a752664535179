#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace dravenka::server {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The world-wide kill total in an SQLite file (WAL journal, busy timeout), so several
// server processes may share one file. Safe to call from many threads.
class KillStore {
 public:
  // Opens or creates the database; throws StoreError when it cannot.
  explicit KillStore(const std::string& path);
  ~KillStore();
  KillStore(const KillStore&) = delete;
  KillStore& operator=(const KillStore&) = delete;

  std::int64_t total();

  // Adds `count` (>= 0) in one transaction and returns the new total; nullopt, with
  // nothing changed, when the total would pass the largest 64-bit count.
  std::optional<std::int64_t> add(std::int64_t count);

 private:
  void execute(const char* sql);
  std::int64_t readTotal();

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace dravenka::server
