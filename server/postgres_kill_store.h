#pragma once

#include "kill_store.h"

namespace dravenka::server {

// The total in a PostgreSQL database, shared by any number of servers on any number of
// machines. A small pool of connections, each made again when it breaks, commits what
// queued while it worked in one transaction; a commit cut off by a lost connection is
// looked up afterwards, so it is answered as it ended. The per-address limit is a row per
// address, taken in the upload's own statement, so it holds across every server.
// Throws StoreError when the database cannot be reached at the start.
std::unique_ptr<KillStore> openPostgresKillStore(const std::string& uri, const StoreSettings& settings);

}  // namespace dravenka::server
