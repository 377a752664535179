// The stores of the kill total: an SQLite file and a PostgreSQL database.

#include "kill_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace dravenka::server::test {
namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

StoreSettings unlimited() { return {1000000000, 1e9, 2, {}}; }

StoreAnswer waitFor(const std::function<void(KillStore::Done)>& start) {
  std::promise<StoreAnswer> promise;
  std::future<StoreAnswer> answer = promise.get_future();
  start([&promise](const StoreAnswer& a) { promise.set_value(a); });
  return answer.get();
}

StoreAnswer added(KillStore& store, std::int64_t count, const std::string& client = "127.0.0.1") {
  return waitFor([&](KillStore::Done done) { store.add(client, count, std::move(done)); });
}

StoreAnswer charged(KillStore& store, const std::string& client) {
  return waitFor([&](KillStore::Done done) { store.charge(client, std::move(done)); });
}

// The total as a download gets it: from memory when the store may, else read.
std::optional<std::int64_t> total(KillStore& store) {
  if (const auto known = store.knownTotal()) return known;
  const StoreAnswer answer = waitFor([&](KillStore::Done done) { store.fetchTotal(std::move(done)); });
  EXPECT_EQ(answer.outcome, Outcome::done);
  return answer.total;
}

class Stores : public ::testing::TestWithParam<Backend> {
 protected:
  std::unique_ptr<KillStore> open(const StoreSettings& settings = unlimited()) {
    return openKillStore(database.uri(), settings);
  }

  TestDatabase database{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Backends, Stores, bothBackends, backendName);

TEST_P(Stores, StartAtZeroAddAndKeepTheTotal) {
  {
    const auto store = open();
    EXPECT_EQ(total(*store), 0);
    EXPECT_EQ(added(*store, 3).total, 3);
    EXPECT_EQ(added(*store, 0).total, 3);
    EXPECT_EQ(added(*store, 39).total, 42);
  }
  EXPECT_EQ(total(*open()), 42);
}

TEST_P(Stores, RefuseToPassTheLargestCount) {
  const auto store = open();
  ASSERT_EQ(added(*store, largest - 1).total, largest - 1);
  EXPECT_EQ(added(*store, 2).outcome, Outcome::tooLarge);
  EXPECT_EQ(total(*store), largest - 1);
  EXPECT_EQ(added(*store, 1).total, largest);
  EXPECT_EQ(added(*store, largest).outcome, Outcome::tooLarge);
  EXPECT_EQ(added(*store, 0).total, largest);
}

// Two stores on one database, as two server processes would have: every writer waits
// its turn instead of failing or losing counts.
TEST_P(Stores, TwoStoresOnOneDatabaseLoseNothing) {
  const auto first = open();
  const auto second = open();
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (KillStore* store : {first.get(), second.get(), first.get(), second.get()}) {
    writers.emplace_back([store, &failed] {
      for (int i = 0; i < 150; ++i) {
        if (added(*store, 1).outcome != Outcome::done) ++failed;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(total(*first), 600);
  EXPECT_EQ(total(*second), 600);
}

// Each store sees at once what another committed, even one that opened, added and
// closed between two of its reads.
TEST_P(Stores, TotalFollowsCommitsOfOtherStores) {
  const auto first = open();
  const auto second = open();
  EXPECT_EQ(added(*first, 3).total, 3);
  EXPECT_EQ(total(*second), 3);
  EXPECT_EQ(added(*second, 4).total, 7);
  EXPECT_EQ(total(*first), 7);
  EXPECT_EQ(added(*open(), 5).total, 12);
  EXPECT_EQ(total(*first), 12);
  EXPECT_EQ(total(*second), 12);
}

// Uploads queued together are each answered the total they would have had alone, in
// the order they came; one that would pass the largest count is refused on its own.
TEST_P(Stores, UploadsQueuedTogetherAreEachAnsweredTheirOwnTotal) {
  const auto store = open();
  ASSERT_EQ(added(*store, largest - 10).total, largest - 10);
  const std::vector<std::int64_t> counts = {4, 7, 6, 0, 1};
  const std::vector<StoreAnswer> expected = {{Outcome::done, largest - 6},
                                             {Outcome::tooLarge, std::nullopt},
                                             {Outcome::done, largest},
                                             {Outcome::done, largest},
                                             {Outcome::tooLarge, std::nullopt}};
  std::vector<StoreAnswer> answers(counts.size());
  std::latch answered(static_cast<std::ptrdiff_t>(counts.size()));
  for (std::size_t i = 0; i < counts.size(); ++i) {
    store->add("127.0.0.1", counts[i], [&, i](const StoreAnswer& answer) {
      answers[i] = answer;
      answered.count_down();
    });
  }
  answered.wait();
  for (std::size_t i = 0; i < counts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers[i].outcome, expected[i].outcome);
    EXPECT_EQ(answers[i].total, expected[i].total);
  }
  EXPECT_EQ(total(*store), largest);
}

// Uploads and refused attempts draw on one allowance per address; a limited upload
// changes nothing. Each SQLite server keeps its own allowances in memory, while the
// PostgreSQL stores on one database share theirs.
TEST_P(Stores, UploadsAreLimitedPerAddress) {
  const StoreSettings limited{3, 0.001, 2, {}};
  const auto first = open(limited);
  const auto second = open(limited);
  EXPECT_EQ(charged(*first, "10.0.0.1").outcome, Outcome::done);
  EXPECT_EQ(added(*first, 2, "10.0.0.1").total, 2);
  EXPECT_EQ(added(*first, 2, "10.0.0.1").total, 4);
  EXPECT_EQ(added(*first, 2, "10.0.0.1").outcome, Outcome::limited);
  EXPECT_EQ(charged(*first, "10.0.0.1").outcome, Outcome::limited);
  EXPECT_EQ(added(*first, 5, "10.0.0.2").total, 9);

  const bool shared = GetParam() == Backend::postgres;
  EXPECT_EQ(added(*second, 1, "10.0.0.1").outcome, shared ? Outcome::limited : Outcome::done);
  EXPECT_EQ(total(*first), shared ? 9 : 10);
}

TEST_P(Stores, SchemaHasAVersionAndANewerOneIsRefused) {
  open();
  EXPECT_EQ(database.query("SELECT version FROM schema_version"), "1");
  database.query("UPDATE schema_version SET version = 99");
  try {
    open();
    FAIL() << "a newer schema was taken";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("version 99"), std::string::npos) << error.what();
  }
}

TEST(SqliteStore, UnusablePathIsAnError) {
  TempDir dir;
  EXPECT_THROW(openKillStore(dir.path("missing-folder/kills.sqlite").string(), unlimited()), StoreError);
}

TEST(SqliteStore, FileUsesTheWalJournal) {
  TestDatabase database(Backend::sqlite);
  openKillStore(database.uri(), unlimited());
  EXPECT_EQ(database.query("PRAGMA journal_mode"), "wal");
}

// A file made before the schema had a version is taken up with its total.
TEST(SqliteStore, FileFromBeforeTheSchemaVersionKeepsItsTotal) {
  TestDatabase database(Backend::sqlite);
  database.query(
      "CREATE TABLE kill_total (id INTEGER PRIMARY KEY CHECK (id = 1), total INTEGER NOT NULL CHECK (total >= 0));"
      "INSERT INTO kill_total VALUES (1, 42)");
  const auto store = openKillStore(database.uri(), unlimited());
  EXPECT_EQ(total(*store), 42);
  EXPECT_EQ(added(*store, 1).total, 43);
  EXPECT_EQ(database.query("SELECT version FROM schema_version"), "1");
}

// The total is answered from memory until another store on the file commits.
TEST(SqliteStore, KnownTotalHoldsUntilAnotherStoreCommits) {
  TestDatabase database(Backend::sqlite);
  const auto first = openKillStore(database.uri(), unlimited());
  const auto second = openKillStore(database.uri(), unlimited());
  EXPECT_EQ(added(*first, 3).total, 3);
  EXPECT_EQ(first->knownTotal(), 3);
  EXPECT_EQ(added(*second, 4).total, 7);
  EXPECT_EQ(first->knownTotal(), std::nullopt);
  EXPECT_EQ(total(*first), 7);
  EXPECT_EQ(first->knownTotal(), 7);
}

// Whatever is wrong with the URI or the database, the store does not open, and the
// message says why in one line, without the password.
TEST(PostgresStore, UnusableDatabaseIsAnErrorThatHidesThePassword) {
  const TestCluster& cluster = testCluster(sharedCluster);
  const std::string password = "Pw4" + cluster.password.substr(0, 8);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"wrong password", "postgresql://dravenka:" + password + "@/dravenka?host=" + cluster.folder},
      {"no such database", "postgresql://dravenka:" + cluster.password + "@/nowhere?host=" + cluster.folder},
      {"no server there", "postgresql://dravenka:" + password + "@/dravenka?host=/nonexistent"},
      {"bad escape in the password", "postgresql://dravenka:" + password + "%zz@/dravenka?host=" + cluster.folder},
      {"unknown parameter", "postgresql://dravenka:" + password + "@/dravenka?bogus=1&host=" + cluster.folder},
      {"password as a parameter", "postgres:///dravenka?host=" + cluster.folder + "&password=" + password + "%zz"},
  };
  for (const auto& [what, uri] : cases) {
    SCOPED_TRACE(what);
    try {
      openKillStore(uri, unlimited());
      ADD_FAILURE() << "opened";
    } catch (const StoreError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.find(password.substr(0, 6)), std::string::npos) << message;
      EXPECT_EQ(message.find(cluster.password), std::string::npos) << message;
      EXPECT_NE(message.find("[hidden]"), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

// An address's row goes once its bucket has filled up again, never before: a bucket
// that never refills keeps its address limited however many others come and go.
TEST(PostgresStore, ForgetsOnlyAddressesWhoseBucketsRefilled) {
  struct Case {
    const char* what;
    double rate;
    bool forgotten;
  };
  for (const Case& c : {Case{"refilling at once", 1e9, true}, Case{"never refilling", 0.0, false}}) {
    SCOPED_TRACE(c.what);
    TestDatabase database(Backend::postgres);
    const auto store = openKillStore(database.uri(), {2, c.rate, 1, {}});
    ASSERT_EQ(charged(*store, "kept").outcome, Outcome::done);
    ASSERT_EQ(charged(*store, "kept").outcome, Outcome::done);
    // More commits than pass between two sweeps, each by a new address.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(charged(*store, "client" + std::to_string(i)).outcome, Outcome::done);
    const int rows = std::stoi(database.query("SELECT count(*) FROM upload_bucket"));
    if (c.forgotten) {
      EXPECT_LT(rows, 100);
    } else {
      EXPECT_EQ(rows, 301);
      EXPECT_EQ(charged(*store, "kept").outcome, Outcome::limited);
    }
  }
}

}  // namespace
}  // namespace dravenka::server::test
