// The SQLite store of the kill total.

#include "kill_store.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <latch>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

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

// Each store answers the total from memory, yet sees at once what another store on the
// same file committed, even one that opened, added and closed between two of its reads.
TEST(KillStore, TotalFollowsCommitsOfOtherStoresOnTheFile) {
  TempDir dir;
  const std::string path = dir.path("kills.sqlite").string();
  KillStore first(path);
  KillStore second(path);
  EXPECT_EQ(first.add(3), 3);
  EXPECT_EQ(first.knownTotal(), 3);
  EXPECT_EQ(second.total(), 3);
  EXPECT_EQ(second.add(4), 7);
  EXPECT_EQ(first.total(), 7);
  {
    KillStore passing(path);
    EXPECT_EQ(passing.add(5), 12);
  }
  EXPECT_EQ(first.total(), 12);
  EXPECT_EQ(second.total(), 12);
  // Read back once, known again until someone else commits.
  EXPECT_EQ(first.knownTotal(), 12);
}

// Uploads queued together are each answered the total they would have had alone, in
// the order they came; one that would pass the largest count is refused on its own.
TEST(KillStore, UploadsQueuedTogetherAreEachAnsweredTheirOwnTotal) {
  TempDir dir;
  KillStore store(dir.path("kills.sqlite").string());
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  ASSERT_EQ(store.add(max - 10), max - 10);
  const std::vector<std::int64_t> counts = {4, 7, 6, 0, 1};
  const std::vector<std::optional<std::int64_t>> expected = {max - 6, std::nullopt, max, max, std::nullopt};
  std::vector<StoreAnswer> answers(counts.size());
  std::latch answered(static_cast<std::ptrdiff_t>(counts.size()));
  for (std::size_t i = 0; i < counts.size(); ++i) {
    store.add(counts[i], [&, i](const StoreAnswer& answer) {
      answers[i] = answer;
      answered.count_down();
    });
  }
  answered.wait();
  for (std::size_t i = 0; i < counts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers[i].total, expected[i]);
    EXPECT_EQ(answers[i].failure, "");
  }
  EXPECT_EQ(store.total(), max);
}

}  // namespace
}  // namespace dravenka::server::test
