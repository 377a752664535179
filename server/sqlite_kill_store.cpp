#include "sqlite_kill_store.h"

#include "rate_limiter.h"
#include "server_peers.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace dravenka::server {

namespace {

constexpr std::chrono::milliseconds busyTimeout{5000};

// After a commit the next upload often follows within one round trip of its client;
// watching for it that long saves this thread a sleep and a wake-up, which together
// cost about as much as the commit itself.
constexpr std::chrono::microseconds lingerTime{200};

constexpr SchemaStep schema[] = {
    // The first step keeps a file made before the schema had a version.
    {1,
     "CREATE TABLE IF NOT EXISTS kill_total ("
     " id INTEGER PRIMARY KEY CHECK (id = 1),"
     " total INTEGER NOT NULL CHECK (total >= 0));"
     "INSERT OR IGNORE INTO kill_total (id, total) VALUES (1, 0);"},
};

// No row comes back when the count would take the total past the largest 64-bit count.
constexpr const char* addCount =
    "UPDATE kill_total SET total = total + ?1"
    " WHERE id = 1 AND total <= 9223372036854775807 - ?1 RETURNING total";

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

void execute(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw StoreError("database: " + message);
  }
}

// Rolls back unless committed, so a failed step never leaves a transaction open.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    // IMMEDIATE takes the write lock up front, so nothing inside can meet a busy file.
    execute(db_, "BEGIN IMMEDIATE");
  }
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    execute(db_, "COMMIT");
    open_ = false;
  }

 private:
  sqlite3* db_;
  bool open_ = true;
};

class SqliteKillStore final : public KillStore {
 public:
  SqliteKillStore(const std::string& path, const StoreSettings& settings);
  ~SqliteKillStore() override;
  SqliteKillStore(const SqliteKillStore&) = delete;
  SqliteKillStore& operator=(const SqliteKillStore&) = delete;

  std::optional<std::int64_t> knownTotal() const override;
  void fetchTotal(Done done) override { enqueue({std::nullopt, std::move(done)}); }
  void add(std::string client, std::int64_t count, Done done) override;
  void charge(std::string client, Done done) override;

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
  std::optional<std::int64_t> addOne(sqlite3_stmt* add, std::int64_t count);
  std::int64_t readBack();
  void publish(std::int64_t total, std::uint64_t commitsSeen);
  void createSchema();
  std::int64_t readTotal();

  RateLimiter limiter_;
  StoreNotes notes_;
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

SqliteKillStore::SqliteKillStore(const std::string& path, const StoreSettings& settings)
    : limiter_(settings.burst, settings.rate), notes_(settings.notes) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw StoreError("cannot open database " + path + ": " + message);
  }
  try {
    // Before the first statement: a server starting beside a busy one must wait, not fail.
    sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
    peers_ = std::make_unique<ServerPeers>(path);
    createSchema();
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
  committer_ = std::thread([this] { serveQueue(); });
}

SqliteKillStore::~SqliteKillStore() {
  {
    std::lock_guard lock(queueMutex_);
    closing_ = true;
  }
  queued_.notify_one();
  committer_.join();
  sqlite3_close(db_);
}

void SqliteKillStore::createSchema() {
  WriteTurn turn(*peers_, busyTimeout);
  auto mode = prepare(db_, "PRAGMA journal_mode=WAL");
  expectStep(db_, mode.get(), SQLITE_ROW);
  if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0))) != "wal") {
    throw StoreError(std::string("database ") + sqlite3_db_filename(db_, "main") + " cannot use the WAL journal");
  }
  mode.reset();
  // With the turn held no other server commits, so the count and the total agree.
  const std::uint64_t commits = peers_->commits();
  Transaction transaction(db_);
  execute(
      db_,
      "CREATE TABLE IF NOT EXISTS schema_version (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL)");
  auto version = prepare(db_, "SELECT coalesce(max(version), 0) FROM schema_version");
  expectStep(db_, version.get(), SQLITE_ROW);
  const auto steps = stepsAfter(sqlite3_column_int(version.get(), 0), schema);
  version.reset();
  for (const SchemaStep& step : steps) execute(db_, step.sql);
  if (!steps.empty()) {
    auto record = prepare(db_, "INSERT OR REPLACE INTO schema_version (id, version) VALUES (1, ?1)");
    sqlite3_bind_int(record.get(), 1, steps.back().version);
    expectStep(db_, record.get(), SQLITE_DONE);
  }
  const std::int64_t total = readTotal();
  transaction.commit();
  publish(total, commits);
}

std::int64_t SqliteKillStore::readTotal() {
  auto select = prepare(db_, "SELECT total FROM kill_total WHERE id = 1");
  expectStep(db_, select.get(), SQLITE_ROW);
  return sqlite3_column_int64(select.get(), 0);
}

void SqliteKillStore::publish(std::int64_t total, std::uint64_t commitsSeen) {
  // The total first: a reader that sees the new count must find the new total.
  cachedTotal_.store(total, std::memory_order_release);
  syncedCommits_.store(commitsSeen, std::memory_order_release);
}

std::optional<std::int64_t> SqliteKillStore::knownTotal() const {
  const std::uint64_t commits = peers_->commits();
  if (commits != syncedCommits_.load(std::memory_order_acquire)) return std::nullopt;
  return cachedTotal_.load(std::memory_order_acquire);
}

void SqliteKillStore::add(std::string client, std::int64_t count, Done done) {
  if (count < 0) throw std::invalid_argument("a kill count cannot be negative");
  if (!limiter_.allow(client)) return done({Outcome::limited, std::nullopt});
  enqueue({count, std::move(done)});
}

void SqliteKillStore::charge(std::string client, Done done) {
  done({limiter_.allow(client) ? Outcome::done : Outcome::limited, std::nullopt});
}

void SqliteKillStore::enqueue(Pending pending) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(pending));
    anyQueued_.store(true, std::memory_order_release);
  }
  queued_.notify_one();
}

void SqliteKillStore::lingerForWork() const {
  const auto until = std::chrono::steady_clock::now() + lingerTime;
  while (!anyQueued_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

void SqliteKillStore::serveQueue() {
  std::vector<Pending> batch;
  for (;;) {
    lingerForWork();
    {
      std::unique_lock lock(queueMutex_);
      queued_.wait(lock, [&] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      batch.swap(queue_);
      anyQueued_.store(false, std::memory_order_relaxed);
    }
    const std::vector<StoreAnswer> answers = serve(batch);
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(answers[i]);
    batch.clear();
  }
}

std::vector<StoreAnswer> SqliteKillStore::serve(const std::vector<Pending>& batch) {
  try {
    const bool writes = std::any_of(batch.begin(), batch.end(), [](const Pending& p) { return p.count.has_value(); });
    if (writes) return commit(batch);
    return std::vector<StoreAnswer>(batch.size(), StoreAnswer{Outcome::done, readBack()});
  } catch (const std::exception& failure) {
    if (notes_) notes_(failure.what());
    return std::vector<StoreAnswer>(batch.size(), StoreAnswer{Outcome::unavailable, std::nullopt});
  }
}

std::int64_t SqliteKillStore::readBack() {
  // Counted before reading: every commit counted by then is in what is read.
  const std::uint64_t commits = peers_->commits();
  const std::int64_t total = readTotal();
  publish(total, commits);
  return total;
}

std::optional<std::int64_t> SqliteKillStore::addOne(sqlite3_stmt* add, std::int64_t count) {
  sqlite3_reset(add);
  sqlite3_bind_int64(add, 1, count);
  const int step = sqlite3_step(add);
  if (step == SQLITE_DONE) return std::nullopt;
  if (step != SQLITE_ROW) fail(db_);
  const std::int64_t total = sqlite3_column_int64(add, 0);
  expectStep(db_, add, SQLITE_DONE);
  return total;
}

// One transaction for the whole batch, in the order the uploads arrived, so each is
// answered the total it would have had alone.
std::vector<StoreAnswer> SqliteKillStore::commit(const std::vector<Pending>& batch) {
  WriteTurn turn(*peers_, busyTimeout);
  Transaction transaction(db_);
  auto add = prepare(db_, addCount);
  std::optional<std::int64_t> last;
  std::vector<StoreAnswer> answers(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!batch[i].count) continue;
    const auto total = addOne(add.get(), *batch[i].count);
    answers[i] = {total ? Outcome::done : Outcome::tooLarge, total};
    if (total) last = total;
  }
  add.reset();
  const std::int64_t total = last ? *last : readTotal();
  transaction.commit();
  // Counted while the turn is held, so commits are counted in the order they were made
  // and the total read above holds every commit counted before this one.
  publish(total, last ? peers_->countCommit() + 1 : peers_->commits());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!batch[i].count) answers[i] = {Outcome::done, total};
  }
  return answers;
}

}  // namespace

std::unique_ptr<KillStore> openSqliteKillStore(const std::string& path, const StoreSettings& settings) {
  return std::make_unique<SqliteKillStore>(path, settings);
}

}  // namespace dravenka::server
