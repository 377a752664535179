#include "kill_store.h"

#include "server_peers.h"

#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <limits>

namespace dravenka::server {

namespace {

constexpr std::chrono::milliseconds busyTimeout{5000};

// After a commit the next upload often follows within one round trip of its client;
// watching for it that long saves this thread a sleep and a wake-up, which together
// cost about as much as the commit itself.
constexpr std::chrono::microseconds lingerTime{200};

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

}  // namespace

KillStore::KillStore(const std::string& path) {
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

KillStore::~KillStore() {
  {
    std::lock_guard lock(queueMutex_);
    closing_ = true;
  }
  queued_.notify_one();
  committer_.join();
  sqlite3_close(db_);
}

void KillStore::createSchema() {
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
  execute(db_,
          "CREATE TABLE IF NOT EXISTS kill_total ("
          " id INTEGER PRIMARY KEY CHECK (id = 1),"
          " total INTEGER NOT NULL CHECK (total >= 0));"
          "INSERT OR IGNORE INTO kill_total (id, total) VALUES (1, 0);");
  const std::int64_t total = readTotal();
  transaction.commit();
  publish(total, commits);
}

std::int64_t KillStore::readTotal() {
  auto select = prepare(db_, "SELECT total FROM kill_total WHERE id = 1");
  expectStep(db_, select.get(), SQLITE_ROW);
  return sqlite3_column_int64(select.get(), 0);
}

void KillStore::publish(std::int64_t total, std::uint64_t commitsSeen) {
  // The total first: a reader that sees the new count must find the new total.
  cachedTotal_.store(total, std::memory_order_release);
  syncedCommits_.store(commitsSeen, std::memory_order_release);
}

std::optional<std::int64_t> KillStore::knownTotal() const {
  const std::uint64_t commits = peers_->commits();
  if (commits != syncedCommits_.load(std::memory_order_acquire)) return std::nullopt;
  return cachedTotal_.load(std::memory_order_acquire);
}

void KillStore::fetchTotal(Done done) { enqueue({std::nullopt, std::move(done)}); }

void KillStore::add(std::int64_t count, Done done) {
  if (count < 0) throw std::invalid_argument("a kill count cannot be negative");
  enqueue({count, std::move(done)});
}

void KillStore::enqueue(Pending pending) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(pending));
    anyQueued_.store(true, std::memory_order_release);
  }
  queued_.notify_one();
}

void KillStore::lingerForWork() const {
  const auto until = std::chrono::steady_clock::now() + lingerTime;
  while (!anyQueued_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

void KillStore::serveQueue() {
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

std::vector<StoreAnswer> KillStore::serve(const std::vector<Pending>& batch) {
  try {
    const bool writes = std::any_of(batch.begin(), batch.end(), [](const Pending& p) { return p.count.has_value(); });
    if (writes) return commit(batch);
    return std::vector<StoreAnswer>(batch.size(), StoreAnswer{readBack(), ""});
  } catch (const std::exception& failure) {
    return std::vector<StoreAnswer>(batch.size(), StoreAnswer{std::nullopt, failure.what()});
  }
}

std::int64_t KillStore::readBack() {
  // Counted before reading: every commit counted by then is in what is read.
  const std::uint64_t commits = peers_->commits();
  const std::int64_t total = readTotal();
  publish(total, commits);
  return total;
}

// One transaction for the whole batch, in the order the uploads arrived, so each is
// answered the total it would have had alone.
std::vector<StoreAnswer> KillStore::commit(const std::vector<Pending>& batch) {
  WriteTurn turn(*peers_, busyTimeout);
  Transaction transaction(db_);
  const std::int64_t before = readTotal();
  std::int64_t total = before;
  std::vector<StoreAnswer> answers(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const auto& count = batch[i].count;
    if (!count || *count > std::numeric_limits<std::int64_t>::max() - total) continue;
    total += *count;
    answers[i].total = total;
  }
  if (total != before) {
    auto update = prepare(db_, "UPDATE kill_total SET total = ?1 WHERE id = 1");
    sqlite3_bind_int64(update.get(), 1, total);
    expectStep(db_, update.get(), SQLITE_DONE);
  }
  transaction.commit();
  // Counted while the turn is held, so commits are counted in the order they were made
  // and the total read above holds every commit counted before this one.
  publish(total, total != before ? peers_->countCommit() + 1 : peers_->commits());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!batch[i].count) answers[i].total = total;
  }
  return answers;
}

StoreAnswer KillStore::wait(const std::function<void(Done)>& start) {
  std::promise<StoreAnswer> promise;
  std::future<StoreAnswer> answer = promise.get_future();
  start([&promise](const StoreAnswer& a) { promise.set_value(a); });
  return answer.get();
}

std::int64_t KillStore::total() {
  if (const auto known = knownTotal()) return *known;
  const StoreAnswer answer = wait([this](Done done) { fetchTotal(std::move(done)); });
  if (!answer.failure.empty()) throw StoreError(answer.failure);
  return *answer.total;
}

std::optional<std::int64_t> KillStore::add(std::int64_t count) {
  if (count < 0) throw std::invalid_argument("a kill count cannot be negative");
  const StoreAnswer answer = wait([this, count](Done done) { add(count, std::move(done)); });
  if (!answer.failure.empty()) throw StoreError(answer.failure);
  return answer.total;
}

}  // namespace dravenka::server
