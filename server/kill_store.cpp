#include "kill_store.h"

#include <sqlite3.h>

#include <limits>
#include <memory>

namespace dravenka::server {

namespace {

constexpr int busyTimeoutMs = 5000;

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

[[noreturn]] void fail(sqlite3* db) { throw StoreError(std::string("database: ") + sqlite3_errmsg(db)); }

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    fail(db);
  }
  return Statement(statement, &sqlite3_finalize);
}

void expectStep(sqlite3* db, sqlite3_stmt* statement, int expected) {
  if (sqlite3_step(statement) != expected) fail(db);
}

// Rolls back unless committed, so a failed step never leaves a transaction open.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    // IMMEDIATE takes the write lock up front; with the busy timeout a second writer waits.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail(db_);
    }
  }
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail(db_);
    }
    open_ = false;
  }

 private:
  sqlite3* db_;
  bool open_ = true;
};

}  // namespace

KillStore::KillStore(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw StoreError("cannot open database " + path + ": " + message);
  }
  try {
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    auto mode = prepare(db_, "PRAGMA journal_mode=WAL");
    expectStep(db_, mode.get(), SQLITE_ROW);
    if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0))) != "wal") {
      throw StoreError("database " + path + " cannot use the WAL journal");
    }
    execute(
        "CREATE TABLE IF NOT EXISTS kill_total ("
        " id INTEGER PRIMARY KEY CHECK (id = 1),"
        " total INTEGER NOT NULL CHECK (total >= 0));"
        "INSERT OR IGNORE INTO kill_total (id, total) VALUES (1, 0);");
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

KillStore::~KillStore() { sqlite3_close(db_); }

void KillStore::execute(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw StoreError("database: " + message);
  }
}

std::int64_t KillStore::readTotal() {
  auto select = prepare(db_, "SELECT total FROM kill_total WHERE id = 1");
  expectStep(db_, select.get(), SQLITE_ROW);
  return sqlite3_column_int64(select.get(), 0);
}

std::int64_t KillStore::total() {
  std::lock_guard lock(mutex_);
  return readTotal();
}

std::optional<std::int64_t> KillStore::add(std::int64_t count) {
  if (count < 0) throw std::invalid_argument("a kill count cannot be negative");
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  // The guard in the WHERE clause refuses an overflow inside the same transaction.
  auto update = prepare(db_, "UPDATE kill_total SET total = total + ?1 WHERE id = 1 AND total <= ?2");
  sqlite3_bind_int64(update.get(), 1, count);
  sqlite3_bind_int64(update.get(), 2, std::numeric_limits<std::int64_t>::max() - count);
  expectStep(db_, update.get(), SQLITE_DONE);
  if (sqlite3_changes(db_) != 1) return std::nullopt;
  const std::int64_t total = readTotal();
  transaction.commit();
  return total;
}

}  // namespace dravenka::server
