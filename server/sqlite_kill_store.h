#pragma once

#include "kill_store.h"

namespace dravenka::server {

// The total in an SQLite file (WAL journal, busy timeout), so several server processes
// on one machine may share it. One thread owns the connection and commits what queued
// while it worked in one transaction. The total is kept in memory and read back only
// when another server has committed since. Uploads are limited per address in this
// server's memory. Throws StoreError when the file cannot be opened.
std::unique_ptr<KillStore> openSqliteKillStore(const std::string& path, const StoreSettings& settings);

}  // namespace dravenka::server
