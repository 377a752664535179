#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace dravenka::server {

// What the servers sharing one database file tell each other, through a small file
// beside it ("<db>-peers"): how many commits they have made in all, in a shared page,
// and whose turn it is to write, as a lock that the kernel drops if its holder dies.
// SQLite's own busy wait polls and loses against a writer that never pauses; the turn
// lets a waiting server in between two of another's transactions.
class ServerPeers {
 public:
  // Opens or creates the file; throws StoreError when it cannot.
  explicit ServerPeers(const std::string& dbPath);
  ~ServerPeers();
  ServerPeers(const ServerPeers&) = delete;
  ServerPeers& operator=(const ServerPeers&) = delete;

  // Commits made by every server on the file since it was created.
  std::uint64_t commits() const { return std::atomic_ref(*commits_).load(std::memory_order_acquire); }

  // Counts one commit of this server; returns the count before it.
  std::uint64_t countCommit() { return std::atomic_ref(*commits_).fetch_add(1, std::memory_order_acq_rel); }

  // Waits at most `timeout` for the turn to write; false when it did not come.
  bool takeWriteTurn(std::chrono::milliseconds timeout);

  // Ends the turn; when another server waits for it, gives it a moment to take it.
  void endWriteTurn();

 private:
  bool othersHold(long byte) const;

  int fd_ = -1;
  void* page_ = nullptr;
  std::uint64_t* commits_ = nullptr;  // in the shared page
};

// Holds the write turn for one scope.
class WriteTurn {
 public:
  WriteTurn(ServerPeers& peers, std::chrono::milliseconds timeout);
  ~WriteTurn() { peers_.endWriteTurn(); }
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;

 private:
  ServerPeers& peers_;
};

}  // namespace dravenka::server
