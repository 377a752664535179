#include "postgres_kill_store.h"

#include "database_uri.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace dravenka::server {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A commit cut off by a lost connection is looked up for this long before it is
// answered as failed; a restarting database is back well within it.
constexpr auto settleTime = 10s;
constexpr auto settleRetry = 50ms;
constexpr std::size_t largestBatch = 256;
// Buckets that have filled up again are dropped once in so many commits of this server.
constexpr std::uint64_t sweepEvery = 256;
// Every server takes this lock to look at and change the schema, so that two starting
// together do not both create it.
constexpr const char* schemaLock = "SELECT pg_advisory_xact_lock(1147237718)";

constexpr SchemaStep schema[] = {
    {1,
     "CREATE TABLE kill_total ("
     " id integer PRIMARY KEY CHECK (id = 1),"
     " total bigint NOT NULL CHECK (total >= 0));"
     "INSERT INTO kill_total (id, total) VALUES (1, 0);"
     "CREATE TABLE upload_bucket ("
     " client text PRIMARY KEY,"
     " tokens double precision NOT NULL,"
     " updated timestamptz NOT NULL);"},
};

// The uploads a bucket holds now: what it held, refilled since it was last touched by
// the database's clock, the one clock every server shares.
std::string refilled(std::string_view burst, std::string_view rate) {
  return "LEAST(" + std::string(burst) +
         "::float8, b.tokens + GREATEST(0, EXTRACT(EPOCH FROM now() - b.updated)::float8) * " + std::string(rate) +
         "::float8)";
}

// $1 the client's address, $2 the burst, $3 the uploads regained per second. The
// client's bucket gives up one upload; `taken` has no row when less than one is left.
std::string takeUpload() {
  return "WITH taken AS ("
         " INSERT INTO upload_bucket AS b (client, tokens, updated) VALUES ($1, $2::float8 - 1, now())"
         " ON CONFLICT (client) DO UPDATE SET tokens = " +
         refilled("$2", "$3") +
         " - 1,"
         " updated = GREATEST(b.updated, now())"
         " WHERE " +
         refilled("$2", "$3") +
         " >= 1"
         " RETURNING 1)";
}

struct Prepared {
  const char* name;
  std::string sql;
  int parameters;
};

const std::vector<Prepared>& statements() {
  static const std::vector<Prepared> table = {
      // One statement: the upload is counted only if the bucket gave one up, and only
      // while the total stays within the largest 64-bit count ($4 is the count).
      {"upload",
       takeUpload() + ", added AS (UPDATE kill_total SET total = total + $4::bigint"
                      " WHERE id = 1 AND EXISTS (SELECT FROM taken) AND total <= 9223372036854775807 - $4::bigint"
                      " RETURNING total)"
                      " SELECT EXISTS (SELECT FROM taken), (SELECT total FROM added)",
       4},
      {"charge", takeUpload() + " SELECT EXISTS (SELECT FROM taken)", 3},
      {"read", "SELECT total FROM kill_total WHERE id = 1", 0},
      // Every writing transaction takes the total's row first, so that uploads take bucket
      // rows only while holding it and no two of them can wait for each other; the sweep
      // skips rows that are taken rather than wait.
      {"lock", "SELECT FROM kill_total WHERE id = 1 FOR UPDATE", 0},
      {"xid", "SELECT pg_current_xact_id()::text", 0},
      {"status", "SELECT pg_xact_status($1::xid8)", 1},
      {"sweep",
       "DELETE FROM upload_bucket WHERE client IN (SELECT client FROM upload_bucket b WHERE " + refilled("$1", "$2") +
           " >= $1::float8 FOR UPDATE SKIP LOCKED)",
       2},
  };
  return table;
}

struct ConnectionEnd {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionEnd>;

struct ResultEnd {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultEnd>;

// libpq's messages run over several lines; a log line or an error is one.
std::string oneLine(std::string_view text) {
  std::string line;
  for (char c : text) {
    const bool space = c == '\n' || c == '\t' || c == ' ';
    if (!space) {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string describe(PGconn* connection, const PGresult* result) {
  const char* message = result ? PQresultErrorMessage(result) : "";
  return oneLine(*message ? message : PQerrorMessage(connection));
}

bool succeeded(const Result& result, ExecStatusType expected) {
  return result && PQresultStatus(result.get()) == expected;
}

std::int64_t number(const PGresult* result, int column) {
  const char* text = PQgetvalue(result, 0, column);
  std::int64_t value = 0;
  std::from_chars(text, text + PQgetlength(result, 0, column), value);
  return value;
}

// Earlier keywords give way to what the URI itself says.
Connection connectTo(const std::string& uri, std::string& failure) {
  const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
  const char* values[] = {"5", "dravenka-server", uri.c_str(), nullptr};
  Connection connection(PQconnectdbParams(keywords, values, 1));
  if (!connection) {
    failure = "out of memory";
  } else if (PQstatus(connection.get()) != CONNECTION_OK) {
    failure = oneLine(PQerrorMessage(connection.get()));
    connection.reset();
  } else {
    // The server's notices ("already exists, skipping") would go to standard error.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
  }
  return connection;
}

bool prepareAll(PGconn* connection, std::string& failure) {
  for (const Prepared& statement : statements()) {
    const Result prepared(PQprepare(connection, statement.name, statement.sql.c_str(), statement.parameters, nullptr));
    if (!succeeded(prepared, PGRES_COMMAND_OK)) {
      failure = describe(connection, prepared.get());
      return false;
    }
  }
  return true;
}

void run(PGconn* connection, const char* sql, ExecStatusType expected = PGRES_COMMAND_OK) {
  const Result result(PQexec(connection, sql));
  if (!succeeded(result, expected)) throw StoreError("database: " + describe(connection, result.get()));
}

void createSchema(PGconn* connection) {
  run(connection, "BEGIN");
  try {
    run(connection, schemaLock, PGRES_TUPLES_OK);
    run(connection,
        "CREATE TABLE IF NOT EXISTS schema_version ("
        " id integer PRIMARY KEY CHECK (id = 1), version integer NOT NULL)");
    const Result version(PQexec(connection, "SELECT coalesce(max(version), 0) FROM schema_version"));
    if (!succeeded(version, PGRES_TUPLES_OK)) throw StoreError("database: " + describe(connection, version.get()));
    const auto steps = stepsAfter(static_cast<int>(number(version.get(), 0)), schema);
    for (const SchemaStep& step : steps) run(connection, step.sql);
    if (!steps.empty()) {
      const std::string reached = std::to_string(steps.back().version);
      const char* values[] = {reached.c_str()};
      const Result recorded(PQexecParams(connection,
                                         "INSERT INTO schema_version (id, version) VALUES (1, $1)"
                                         " ON CONFLICT (id) DO UPDATE SET version = EXCLUDED.version",
                                         1, nullptr, values, nullptr, nullptr, 0));
      if (!succeeded(recorded, PGRES_COMMAND_OK)) throw StoreError("database: " + describe(connection, recorded.get()));
    }
    run(connection, "COMMIT");
  } catch (...) {
    PQclear(PQexec(connection, "ROLLBACK"));
    throw;
  }
}

// One connection of the pool, made again whenever it is found broken.
class Session {
 public:
  explicit Session(const std::string& uri) : uri_(uri) {}

  // Takes a connection whose statements are still to be prepared.
  bool adopt(Connection connection, std::string& failure) {
    if (!prepareAll(connection.get(), failure)) return false;
    connection_ = std::move(connection);
    return true;
  }

  // Connected, with the statements prepared; false, with `failure` saying why, when the
  // database cannot be reached.
  bool open(std::string& failure) {
    if (!broken()) return true;
    connection_.reset();
    Connection connection = connectTo(uri_, failure);
    return connection && adopt(std::move(connection), failure);
  }

  bool broken() const { return !connection_ || PQstatus(connection_.get()) != CONNECTION_OK; }
  PGconn* get() const { return connection_.get(); }
  void drop() { connection_.reset(); }

 private:
  const std::string& uri_;
  Connection connection_;
};

bool sendCommand(PGconn* connection, const char* sql) {
  return PQsendQueryParams(connection, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
}

bool sendPrepared(PGconn* connection, const char* name, std::initializer_list<const char*> values) {
  return PQsendQueryPrepared(connection, name, static_cast<int>(values.size()), std::data(values), nullptr, nullptr,
                             0) == 1;
}

// The result of the next statement in the pipeline, with the end mark after it consumed.
Result nextResult(PGconn* connection) {
  Result result(PQgetResult(connection));
  if (result && PQresultStatus(result.get()) != PGRES_PIPELINE_SYNC) {
    while (PGresult* rest = PQgetResult(connection)) PQclear(rest);
  }
  return result;
}

std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

class PostgresKillStore final : public KillStore {
 public:
  PostgresKillStore(const std::string& uri, const StoreSettings& settings);
  ~PostgresKillStore() override;
  PostgresKillStore(const PostgresKillStore&) = delete;
  PostgresKillStore& operator=(const PostgresKillStore&) = delete;

  // Another server may have committed at any moment: the total is always read.
  std::optional<std::int64_t> knownTotal() const override { return std::nullopt; }
  void fetchTotal(Done done) override { enqueue({Kind::read, {}, 0, std::move(done)}); }
  void add(std::string client, std::int64_t count, Done done) override;
  void charge(std::string client, Done done) override {
    enqueue({Kind::charge, std::move(client), 0, std::move(done)});
  }

 private:
  enum class Kind { read, add, charge };
  struct Pending {
    Kind kind;
    std::string client;
    std::int64_t count;
    Done done;
  };
  // `again` when the connection was found gone before anything could have committed,
  // so the batch may be tried once more on a new one.
  struct Attempt {
    std::vector<StoreAnswer> answers;
    bool again = false;
  };

  void enqueue(Pending pending);
  bool takeBatch(std::vector<Pending>& batch, bool& writes);
  void work(Session& session);
  std::vector<StoreAnswer> serve(Session& session, const std::vector<Pending>& batch, bool writes);
  Attempt read(Session& session, const std::vector<Pending>& batch);
  Attempt write(Session& session, const std::vector<Pending>& batch);
  std::vector<StoreAnswer> committed(Session& session, std::vector<StoreAnswer> answers);
  std::vector<StoreAnswer> settle(Session& session, const std::string& xid, std::vector<StoreAnswer> answers);
  void note(const std::string& text) const;
  void markReachable(bool reachable, const std::string& why);

  const std::string uri_;
  const std::string burst_;
  const std::string rate_;
  const StoreNotes notes_;
  std::atomic<bool> reachable_{true};
  std::atomic<std::uint64_t> commits_{0};
  std::vector<std::unique_ptr<Session>> sessions_;

  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::vector<Pending> queue_;
  std::size_t queuedReads_ = 0;
  bool writerBusy_ = false;  // a connection is writing a batch
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

std::vector<StoreAnswer> failedFor(std::size_t count) {
  return std::vector<StoreAnswer>(count, StoreAnswer{Outcome::unavailable, std::nullopt});
}

PostgresKillStore::PostgresKillStore(const std::string& uri, const StoreSettings& settings)
    : uri_(uri), burst_(shown(settings.burst)), rate_(shown(settings.rate)), notes_(settings.notes) {
  const auto unreachable = [&](const std::string& why) {
    return StoreError(hidingPasswordOf(uri_, "cannot use the database " + withoutPassword(uri_) + ": " + why));
  };
  std::string failure;
  Connection first = connectTo(uri_, failure);
  if (!first) throw unreachable(failure);
  try {
    createSchema(first.get());
  } catch (const StoreError& error) {
    throw unreachable(error.what());
  }
  for (int i = 0; i < std::max(1, settings.connections); ++i) {
    auto session = std::make_unique<Session>(uri_);
    const bool opened = first ? session->adopt(std::move(first), failure) : session->open(failure);
    if (!opened) throw unreachable(failure);
    sessions_.push_back(std::move(session));
  }
  for (auto& session : sessions_) workers_.emplace_back([this, &mine = *session] { work(mine); });
}

PostgresKillStore::~PostgresKillStore() {
  {
    std::lock_guard lock(queueMutex_);
    closing_ = true;
  }
  queued_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void PostgresKillStore::add(std::string client, std::int64_t count, Done done) {
  if (count < 0) throw std::invalid_argument("a kill count cannot be negative");
  enqueue({Kind::add, std::move(client), count, std::move(done)});
}

void PostgresKillStore::enqueue(Pending pending) {
  {
    std::lock_guard lock(queueMutex_);
    if (pending.kind == Kind::read) ++queuedReads_;
    queue_.push_back(std::move(pending));
  }
  queued_.notify_one();
}

// What queued while the database worked goes into one batch, up to a size whose
// statements and results fit in the socket's buffers: the pipeline sends them all
// before it reads any result. One connection at a time writes, taking the uploads in
// the order they came; the others meanwhile answer reads.
bool PostgresKillStore::takeBatch(std::vector<Pending>& batch, bool& writes) {
  std::unique_lock lock(queueMutex_);
  queued_.wait(lock,
               [&] { return (!queue_.empty() && (!writerBusy_ || queuedReads_ > 0)) || (closing_ && queue_.empty()); });
  if (queue_.empty()) return false;
  const bool readsOnly = writerBusy_;
  auto left = queue_.begin();
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (batch.size() < largestBatch && (!readsOnly || it->kind == Kind::read)) {
      batch.push_back(std::move(*it));
    } else {
      if (left != it) *left = std::move(*it);
      ++left;
    }
  }
  queue_.erase(left, queue_.end());
  queuedReads_ -= static_cast<std::size_t>(
      std::count_if(batch.begin(), batch.end(), [](const Pending& p) { return p.kind == Kind::read; }));
  writes = std::any_of(batch.begin(), batch.end(), [](const Pending& p) { return p.kind != Kind::read; });
  writerBusy_ = writerBusy_ || writes;
  if (!queue_.empty()) queued_.notify_one();
  return true;
}

void PostgresKillStore::work(Session& session) {
  std::vector<Pending> batch;
  bool writes = false;
  while (takeBatch(batch, writes)) {
    const std::vector<StoreAnswer> answers = serve(session, batch, writes);
    if (writes) {
      {
        std::lock_guard lock(queueMutex_);
        writerBusy_ = false;
      }
      // Whoever waits for the turn to write may go on.
      queued_.notify_all();
    }
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(answers[i]);
    batch.clear();
  }
}

void PostgresKillStore::note(const std::string& text) const {
  if (notes_) notes_(hidingPasswordOf(uri_, "database: " + text));
}

// Said once when the database goes out of reach and once when it comes back, however
// many connections find it so.
void PostgresKillStore::markReachable(bool reachable, const std::string& why) {
  if (reachable_.exchange(reachable) != reachable) note(reachable ? "reached again" : "out of reach: " + why);
}

std::vector<StoreAnswer> PostgresKillStore::serve(Session& session, const std::vector<Pending>& batch, bool writes) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string failure;
    if (!session.open(failure)) {
      markReachable(false, failure);
      return failedFor(batch.size());
    }
    Attempt done = writes ? write(session, batch) : read(session, batch);
    if (!done.again) return std::move(done.answers);
  }
  markReachable(false, "the connection broke twice");
  return failedFor(batch.size());
}

PostgresKillStore::Attempt PostgresKillStore::read(Session& session, const std::vector<Pending>& batch) {
  const Result total(PQexecPrepared(session.get(), "read", 0, nullptr, nullptr, nullptr, 0));
  if (succeeded(total, PGRES_TUPLES_OK)) {
    markReachable(true, "");
    return {std::vector<StoreAnswer>(batch.size(), StoreAnswer{Outcome::done, number(total.get(), 0)}), false};
  }
  if (session.broken()) {
    session.drop();
    return {{}, true};
  }
  note(describe(session.get(), total.get()));
  return {failedFor(batch.size()), false};
}

// The batch in one transaction, every statement sent at once and read back in one
// round trip; then the commit in a second, so that only the commit itself can be cut
// off without knowing how it ended.
PostgresKillStore::Attempt PostgresKillStore::write(Session& session, const std::vector<Pending>& batch) {
  PGconn* connection = session.get();
  const bool reads = std::any_of(batch.begin(), batch.end(), [](const Pending& p) { return p.kind == Kind::read; });
  bool sent =
      PQenterPipelineMode(connection) == 1 && sendCommand(connection, "BEGIN") && sendPrepared(connection, "lock", {});
  for (const Pending& pending : batch) {
    const std::string count = std::to_string(pending.count);
    if (sent && pending.kind == Kind::add) {
      sent = sendPrepared(connection, "upload", {pending.client.c_str(), burst_.c_str(), rate_.c_str(), count.c_str()});
    } else if (sent && pending.kind == Kind::charge) {
      sent = sendPrepared(connection, "charge", {pending.client.c_str(), burst_.c_str(), rate_.c_str()});
    }
  }
  if (sent && reads) sent = sendPrepared(connection, "read", {});
  if (!(sent && sendPrepared(connection, "xid", {}) && PQpipelineSync(connection) == 1)) {
    session.drop();
    return {{}, true};
  }

  std::string failure;
  const auto take = [&](ExecStatusType expected) {
    Result result = nextResult(connection);
    if (succeeded(result, expected)) return result;
    if (failure.empty()) failure = describe(connection, result.get());
    return Result();
  };
  take(PGRES_COMMAND_OK);
  take(PGRES_TUPLES_OK);
  std::vector<StoreAnswer> answers(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch[i].kind == Kind::read) continue;
    const Result row = take(PGRES_TUPLES_OK);
    if (!row) continue;
    const bool allowed = *PQgetvalue(row.get(), 0, 0) == 't';
    if (!allowed) {
      answers[i] = {Outcome::limited, std::nullopt};
    } else if (batch[i].kind == Kind::charge) {
      answers[i] = {Outcome::done, std::nullopt};
    } else if (PQgetisnull(row.get(), 0, 1)) {
      answers[i] = {Outcome::tooLarge, std::nullopt};
    } else {
      answers[i] = {Outcome::done, number(row.get(), 1)};
    }
  }
  if (reads) {
    if (const Result total = take(PGRES_TUPLES_OK)) {
      for (std::size_t i = 0; i < batch.size(); ++i) {
        if (batch[i].kind == Kind::read) answers[i] = {Outcome::done, number(total.get(), 0)};
      }
    }
  }
  const Result xidRow = take(PGRES_TUPLES_OK);
  const std::string xid = xidRow ? PQgetvalue(xidRow.get(), 0, 0) : "";
  take(PGRES_PIPELINE_SYNC);
  // A connection lost in the middle of a pipeline may still say it is fine, but the
  // pipeline will not end. Either way nothing was committed.
  if (PQexitPipelineMode(connection) != 1 || session.broken()) {
    session.drop();
    return {{}, true};
  }
  if (!failure.empty()) {
    note(failure);
    PQclear(PQexec(connection, "ROLLBACK"));
    return {failedFor(batch.size()), false};
  }

  const Result commit(PQexec(connection, "COMMIT"));
  if (succeeded(commit, PGRES_COMMAND_OK) && std::string_view(PQcmdStatus(commit.get())) == "COMMIT") {
    return {committed(session, std::move(answers)), false};
  }
  if (session.broken()) return {settle(session, xid, std::move(answers)), false};
  note(describe(connection, commit.get()));
  return {failedFor(batch.size()), false};
}

std::vector<StoreAnswer> PostgresKillStore::committed(Session& session, std::vector<StoreAnswer> answers) {
  markReachable(true, "");
  if (commits_.fetch_add(1) % sweepEvery == sweepEvery - 1) {
    const char* values[] = {burst_.c_str(), rate_.c_str()};
    const Result swept(PQexecPrepared(session.get(), "sweep", 2, values, nullptr, nullptr, 0));
    if (!succeeded(swept, PGRES_COMMAND_OK))
      note("sweeping the upload buckets: " + describe(session.get(), swept.get()));
  }
  return answers;
}

// The connection broke while the commit was under way: it may or may not have been
// made. The database knows; ask it on a new connection until it answers.
std::vector<StoreAnswer> PostgresKillStore::settle(Session& session, const std::string& xid,
                                                   std::vector<StoreAnswer> answers) {
  const std::string what = "a commit of " + std::to_string(answers.size()) + " requests";
  note("the connection broke during " + what + "; asking how it ended");
  const auto deadline = Clock::now() + settleTime;
  for (;;) {
    std::string failure;
    if (session.open(failure)) {
      const char* values[] = {xid.c_str()};
      const Result status(PQexecPrepared(session.get(), "status", 1, values, nullptr, nullptr, 0));
      const std::string_view ended =
          succeeded(status, PGRES_TUPLES_OK) && !PQgetisnull(status.get(), 0, 0) ? PQgetvalue(status.get(), 0, 0) : "";
      if (ended == "committed") return committed(session, std::move(answers));
      if (ended == "aborted") return failedFor(answers.size());
      if (session.broken()) session.drop();
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(settleRetry);
  }
  note("could not learn how " + what + " ended; answered as failed");
  return failedFor(answers.size());
}

}  // namespace

std::unique_ptr<KillStore> openPostgresKillStore(const std::string& uri, const StoreSettings& settings) {
  return std::make_unique<PostgresKillStore>(uri, settings);
}

}  // namespace dravenka::server
