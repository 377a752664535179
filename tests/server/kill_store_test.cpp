// The SQLite store of the kill total.

#include "kill_store.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <thread>

namespace dravenka::server::test {
namespace {

TEST(KillStore, StartsAtZeroAddsAndKeepsTheTotalOnDisk) {
  TempDir dir;
  const std::string path = dir.path("kills.sqlite").string();
  {
    KillStore store(path);
    EXPECT_EQ(store.total(), 0);
    EXPECT_EQ(store.add(3), 3);
    EXPECT_EQ(store.add(0), 3);
    EXPECT_EQ(store.add(39), 42);
  }
  KillStore reopened(path);
  EXPECT_EQ(reopened.total(), 42);
}

TEST(KillStore, RefusesToPassTheLargestCount) {
  TempDir dir;
  KillStore store(dir.path("kills.sqlite").string());
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  ASSERT_EQ(store.add(max - 1), max - 1);
  EXPECT_EQ(store.add(2), std::nullopt);
  EXPECT_EQ(store.total(), max - 1);
  EXPECT_EQ(store.add(1), max);
  EXPECT_EQ(store.add(max), std::nullopt);
  EXPECT_EQ(store.add(0), max);
}

TEST(KillStore, UnusablePathIsAnError) {
  TempDir dir;
  EXPECT_THROW(KillStore(dir.path("missing-folder/kills.sqlite").string()), StoreError);
}

// Two connections on one file, as two server processes would have: the WAL journal and
// the busy timeout let every writer wait its turn instead of failing or losing counts.
TEST(KillStore, TwoConnectionsOnOneFileLoseNothing) {
  TempDir dir;
  const std::string path = dir.path("kills.sqlite").string();
  KillStore first(path);
  KillStore second(path);
  std::vector<std::thread> writers;
  for (KillStore* store : {&first, &second, &first, &second}) {
    writers.emplace_back([store] {
      for (int i = 0; i < 150; ++i) store->add(1);
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(first.total(), 600);
  EXPECT_EQ(second.total(), 600);

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* mode = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
  sqlite3_finalize(mode);
  sqlite3_close(raw);
}

}  // namespace
}  // namespace dravenka::server::test
