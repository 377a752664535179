/*
 * Picks the database backend from the form of the `db` string and works out which schema steps a
 * database still needs.
 */
#include "kill_store.h"

#include "postgres_kill_store.h"
#include "sqlite_kill_store.h"

#include <algorithm>

namespace dravenka::server {

bool isPostgresUri(std::string_view db) { return db.starts_with("postgresql://") || db.starts_with("postgres://"); }

std::unique_ptr<KillStore> openKillStore(const std::string& db, const StoreSettings& settings) {
  if (isPostgresUri(db)) return openPostgresKillStore(db, settings);
  return openSqliteKillStore(db, settings);
}

// Relies on `steps` being sorted by rising version. With versions 1, 2 and 3, a `current` of 1
// gives the part holding 2 and 3, and 3 gives an empty one. The result refers to the caller's
// array.
std::span<const SchemaStep> stepsAfter(int current, std::span<const SchemaStep> steps) {
  const int latest = steps.empty() ? 0 : steps.back().version;
  if (current > latest) {
    throw StoreError("the database's schema is version " + std::to_string(current) + ", newer than this server's " +
                     std::to_string(latest) + ": run a newer server");
  }
  const auto next =
      std::find_if(steps.begin(), steps.end(), [&](const SchemaStep& step) { return step.version > current; });
  return steps.subspan(static_cast<std::size_t>(next - steps.begin()));
}

}  // namespace dravenka::server
